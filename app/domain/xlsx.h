#pragma once

// A small Office Open XML workbook writer: one fixed subset of SpreadsheetML (shared strings,
// thirty fixed cell formats, frozen header rows, computed column widths) in a zip package.
// Pure and in memory: it reads nothing but the clock and writes no file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace domain {

/// How a column or a cell is typed and formatted. The order is part of the style indices.
enum class XlsxKind { text, integer, money, percent, minutes, decimal };

/// One column: its header text (also the starting width) and the kind of its cells.
struct XlsxColumn {
    QString heading;
    XlsxKind kind = XlsxKind::text;
};

/// A value that overrides the column's kind for one cell; for `money` the value is kuruş.
/// `isBold` is carried for callers but does not change the look of the cell.
struct XlsxCell {
    qint64 value = 0;
    XlsxKind kind = XlsxKind::text;
    bool isBold = false;
};

/// One value of a row: absent, a text, an integer, a real number or an `XlsxCell`.
class XlsxValue {
public:
    using Variant = std::variant<std::monostate, QString, qint64, double, XlsxCell>;

    XlsxValue() = default;
    XlsxValue(std::nullopt_t) { }
    XlsxValue(const QString& text)
        : m_value(text)
    {
    }
    XlsxValue(const char* text)
        : m_value(QString::fromUtf8(text))
    {
    }
    XlsxValue(int number)
        : m_value(qint64(number))
    {
    }
    XlsxValue(long number)
        : m_value(qint64(number))
    {
    }
    XlsxValue(long long number)
        : m_value(qint64(number))
    {
    }
    XlsxValue(double number)
        : m_value(number)
    {
    }
    XlsxValue(XlsxCell cell)
        : m_value(cell)
    {
    }

    [[nodiscard]] const Variant& variant() const { return m_value; }
    [[nodiscard]] bool isAbsent() const { return std::holds_alternative<std::monostate>(m_value); }

private:
    Variant m_value;
};

/// A row: the value at position i belongs to column i; values past the last column are text.
using XlsxRow = std::vector<XlsxValue>;

/// One sheet of the workbook. The name is cleaned and made unique when written.
struct XlsxSheet {
    QString name;
    std::vector<XlsxColumn> columns;
    std::vector<XlsxRow> dataRows;
    std::optional<XlsxRow> totals;
    QStringList titleLines;
};

/// The bytes of an .xlsx file holding `sheets` in tab order. Throws `std::invalid_argument`
/// with the message "En az bir sayfa gerekir." when `sheets` is empty.
[[nodiscard]] QByteArray buildXlsx(const std::vector<XlsxSheet>& sheets);

/// Column letters of a 0-based index: 0 "A", 25 "Z", 26 "AA", 701 "ZZ", 702 "AAA".
[[nodiscard]] QString xlsxColumnName(int index);

/// The text made safe for XML content and attribute values: characters XML 1.0 cannot carry
/// are dropped (lone surrogates included) and the five markup characters become entities.
[[nodiscard]] QString xmlText(const QString& text);

} // namespace domain
