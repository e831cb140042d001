#pragma once

// The device-independent content of every receipt: texts, two-column rows, rules, gaps and
// framed bands. Receipts are built as plain lists of these values and handed to the renderer.

#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace printing {

enum class ReceiptAlign { left, center };
/// Ordered from smallest to largest; the renderer maps the position to a type size.
enum class ReceiptSize { small, body, large, title };

/// One paragraph of text; wraps inside the content width.
struct ReceiptText {
    QString text;
    ReceiptAlign align = ReceiptAlign::left;
    ReceiptSize size = ReceiptSize::body;
    bool bold = false;
    double indentMm = 0;
    /// A page may not be cut directly above this line.
    bool keepWithPrevious = false;

    bool operator==(const ReceiptText&) const = default;
};

/// A label on the left and an already formatted amount flush right.
struct ReceiptRow {
    QString label;
    QString amount;
    ReceiptSize size = ReceiptSize::body;
    bool bold = false;
    double indentMm = 0;
    bool keepWithPrevious = false;

    bool operator==(const ReceiptRow&) const = default;
};

/// A rule across the content width: heavy and solid, or light and dashed.
struct ReceiptRule {
    bool solid = false;

    bool operator==(const ReceiptRule&) const = default;
};

struct ReceiptGap {
    double heightMm = 0;
    bool keepWithPrevious = false;

    bool operator==(const ReceiptGap&) const = default;
};

/// A framed box with large bold centred text (the payment status).
struct ReceiptBand {
    QString label;
    std::optional<QString> amount;

    [[nodiscard]] QString oneLine() const { return amount ? label + QStringLiteral(" · ") + *amount : label; }
    bool operator==(const ReceiptBand&) const = default;
};

using ReceiptLine = std::variant<ReceiptText, ReceiptRow, ReceiptRule, ReceiptGap, ReceiptBand>;
using ReceiptLines = std::vector<ReceiptLine>;

[[nodiscard]] QString enumText(ReceiptAlign align);
[[nodiscard]] QString enumText(ReceiptSize size);
/// A one-line description of a line for logs and test output.
[[nodiscard]] QString describe(const ReceiptLine& line);

} // namespace printing
