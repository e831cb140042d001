/*
 * Turns a list of sheets into the bytes of an .xlsx workbook, built in memory as XML parts and
 * packed into a zip archive. Sheet names are settled first, because the workbook and properties
 * parts both list them. Then a writer per sheet turns rows into cell markup, while text goes into
 * a string table shared by the whole workbook; the part holding that table is made last, after the
 * sheets have filled it. Cell looks are plain indexes into the styles part, so the row variants,
 * the value kinds and the style list must stay in the same order. Failures surface as exceptions,
 * not as partial output.
 */
#include "domain/xlsx.h"

#include "base/clock.h"
#include "domain/zip_calls.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace domain {

namespace {

// The stride of the style index. A new kind needs a new entry in the format table of stylesPart
// and a larger cellXfs count there; otherwise later row variants point at the wrong looks.
constexpr int kKindCount = 6;
// Excel's limit for a sheet name, measured here in UTF-16 units as QString sizes are.
constexpr int kMaxSheetName = 31;
// Column widths are in characters and are clamped to this range, so short columns stay readable
// and one long text cannot push the others off the screen.
constexpr int kMinWidth = 8;
constexpr int kMaxWidth = 60;

// Row looks; the position is part of the style index (variant × 6 + kind).
enum class RowVariant { body = 0, header = 1, total = 2, title = 3, bold = 4 };

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves both as the namespace of the r: prefix and as the start of relationship types, which are
// made by appending words such as "/worksheet".
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// The enum's numeric value is a position in the style table, so reordering the enum changes how
// cells look.
int kindIndex(XlsxKind kind)
{
    return static_cast<int>(kind);
}

// ---- text ------------------------------------------------------------------------------------

bool keptCodePoint(char32_t cp)
{
    // These are the characters XML 1.0 allows: tab, line feed, carriage return and what lies from
    // the space upward, without surrogates, U+FFFE and U+FFFF. One forbidden character would make
    // a whole part unreadable.
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Calls `fn` with every code point of `text`; a lone surrogate is passed as itself (and is then
// dropped by `keptCodePoint`, which rejects the surrogate range).
template <typename Fn>
void forEachCodePoint(const QString& text, Fn&& fn)
{
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i].unicode();
        // The bound is tested before the next unit is read, so a high surrogate at the very end of
        // the text counts as a lone one.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(data[i + 1].unicode())) {
            fn(static_cast<char32_t>(QChar::surrogateToUcs4(unit, data[i + 1].unicode())));
            // The pair took two units; without this step its low half would be passed again as a
            // lone surrogate.
            ++i;
        } else {
            fn(static_cast<char32_t>(unit));
        }
    }
}

// Encodes one code point in one to four bytes. U+20BA, for example, takes the three-byte branch
// and gives E2 82 BA. Nothing is checked here: appendEscaped has already dropped surrogates and
// values out of range.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

// `xmlText` straight into UTF-8 bytes.
void appendEscaped(std::string& out, const QString& text)
{
    forEachCodePoint(text, [&out](char32_t cp) {
        // Dropped without a substitute, so the written text can be shorter than the input.
        if (!keptCodePoint(cp))
            return;
        // Both quote characters are escaped too, because the same function fills attribute values,
        // such as sheet names in the workbook part.
        switch (cp) {
        case U'\'':
            out += "&apos;";
            break;
        case U'&':
            out += "&amp;";
            break;
        case U'"':
            out += "&quot;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            appendUtf8(out, cp);
        }
    });
}

// ASCII digits only; digits of other scripts do not form an escape run.
bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_x", one or more hexadecimal digits and "_" from `at` on. The format names four digits, but
// LibreOffice also reads shorter runs ("_x12_") as a character.
bool startsEscapeRun(const QString& text, qsizetype at)
{
    // The caller has already seen the underscore at this position. The shortest run, "_x1_", takes
    // four units, so the fourth must exist.
    if (at + 3 >= text.size() || text.at(at + 1) != u'x')
        return false;
    qsizetype i = at + 2;
    while (i < text.size() && isHexDigit(text.at(i)))
        ++i;
    // At least one digit and the closing underscore are needed: "_x_" and "_x12" stay plain text.
    return i > at + 2 && i < text.size() && text.at(i) == u'_';
}

// Cell text as the readers unescape it: they read "_xHHHH_" as the character it names, so the
// underscore that starts such a run in the text itself is written as "_x005F_" (read back as
// "_", after which the rest of the run is plain text); and since XML
// reading turns a bare carriage return into a line feed, it is written as a character reference,
// which every XML reader keeps.
void appendCellText(std::string& out, const QString& text)
{
    // Gathers text that still needs XML escaping. The reference for a carriage return has to
    // bypass that escaping, or its ampersand would be escaped as well; so the gathered text is
    // flushed first, which also keeps the order.
    QString escaped;
    escaped.reserve(text.size());
    const auto flush = [&] {
        appendEscaped(out, escaped);
        escaped.clear();
    };
    // Going unit by unit cannot split a surrogate pair, since a flush happens just at a carriage
    // return or at the end. The text "a", carriage return, "_x41_" comes out as "a", the
    // reference, then "_x005F_x41_".
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            flush();
            out += "&#13;";
        } else if (c == u'_' && startsEscapeRun(text, i)) {
            escaped += QStringLiteral("_x005F_");
        } else {
            escaped += c;
        }
    }
    flush();
}

// Counts a surrogate pair as one character, which is nearer to the width on screen than QString's
// size.
int codePointCount(const QString& text)
{
    int count = 0;
    forEachCodePoint(text, [&count](char32_t) { ++count; });
    return count;
}

// A cell with line breaks needs just the width of its longest line: "ab", a line feed and "abcd"
// give 4.
int longestLine(const QString& text)
{
    int longest = 0;
    int current = 0;
    forEachCodePoint(text, [&](char32_t cp) {
        if (cp == U'\n') {
            longest = std::max(longest, current);
            current = 0;
        } else {
            ++current;
        }
    });
    // The last line has no line feed after it, so it is compared here.
    return std::max(longest, current);
}

// ---- numbers ---------------------------------------------------------------------------------

struct Numeric {
    // Tells which of the next two fields holds the value. Whole numbers are kept apart from
    // doubles so that those beyond 2^53 do not lose digits.
    bool isInt = true;
    qint64 i = 0;
    double d = 0;

    // The value as a double whichever field holds it; a very large whole number may be rounded on
    // the way.
    [[nodiscard]] double real() const { return isInt ? double(i) : d; }
};

Numeric intNumber(qint64 value)
{
    return {true, value, 0};
}

Numeric realNumber(double value)
{
    return {false, 0, value};
}

std::string integerText(qint64 value)
{
    // The longest 64-bit value has 20 characters with its sign, so the conversion cannot run out
    // of room. The buffer gets no terminating zero, hence the string built from two pointers.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The shortest text that reads back to the same double, laid out in plain decimals for
// magnitudes from 1e-6 up to 1e21 (a whole value keeps ".0") and with an exponent otherwise.
// Works in one stack buffer: it runs for every money cell of a workbook.
std::string shortestRealText(double value)
{
    // Infinity and NaN have no digits to take apart, so they leave before the conversion below.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // Negative zero equals zero in a comparison; only the sign bit tells them apart.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // "-d.ddde-x": the sign, the significant digits and the exponent.
    char sci[64];
    // Without a precision argument to_chars gives the fewest digits that read back to the same
    // double. Scientific form puts digits and exponent at known places, and the code below lays
    // them out anew.
    const char* const end = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    // Collects the significant digits without the decimal mark; a double needs at most 17 in its
    // shortest form.
    char digits[32];
    int count = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.')
            digits[count++] = *p;
    }
    int exponent = 0;
    // p stands on the "e". from_chars accepts a minus but no plus, so a plus is stepped over.
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    std::string out;
    out.reserve(size_t(count) + 32);
    if (negative)
        out.push_back('-');
    // Outside the plain range the digits keep one place before the mark: 1.5e-7 stays "1.5e-7" and
    // 1e21 becomes "1e+21".
    if (exponent < -6 || exponent >= 21) {
        out.push_back(digits[0]);
        if (count > 1) {
            out.push_back('.');
            out.append(digits + 1, size_t(count - 1));
        }
        out += exponent < 0 ? "e-" : "e+";
        char power[8];
        out.append(power, std::to_chars(power, power + sizeof power, std::abs(exponent)).ptr);
        return out;
    }
    // This count decides between the three layouts below, and is zero or negative for values under
    // 1.
    const int point = exponent + 1; // digits before the decimal mark
    if (point <= 0) {
        // 0.00123 has digits 123 and a point of -2, so two zeros go between the mark and the
        // digits.
        out += "0.";
        out.append(size_t(-point), '0');
        out.append(digits, size_t(count));
    } else if (point >= count) {
        // 1200 has digits 12 and a point of 4, so two zeros fill up the whole part and give
        // "1200.0".
        out.append(digits, size_t(count));
        out.append(size_t(point - count), '0');
        out += ".0";
    } else {
        // 1234.5 has digits 12345 and a point of 4, so the mark falls inside the digits.
        out.append(digits, size_t(point));
        out.push_back('.');
        out.append(digits + point, size_t(count - point));
    }
    return out;
}

// The number text of a cell's <v>.
std::string numberText(const Numeric& number)
{
    if (number.isInt)
        return integerText(number.i);
    const double value = number.d;
    // A whole real is written without a decimal part, so 12.0 becomes "12" and negative zero
    // becomes "0". The bound keeps the cast well inside 64 bits.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return integerText(static_cast<qint64>(value));
    // shortestRealText would use an exponent here. Ten fixed decimals avoid it at the cost of
    // precision: 4e-7 gives "0.0000004000", and values under about 5e-11 come out as zeros.
    if (value != 0 && std::fabs(value) < 1e-6) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.10f", value);
        return buffer;
    }
    return shortestRealText(value);
}

// The plain text form of a value, as written into a string cell.
QString valueText(const XlsxValue::Variant& value)
{
    if (const auto* text = std::get_if<QString>(&value))
        return *text;
    if (const auto* whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    // Unlike numberText, this keeps the decimal part of a whole real: 12.0 is the text "12.0".
    if (const auto* real = std::get_if<double>(&value))
        return QString::fromStdString(shortestRealText(*real));
    // The stored number as it is, without the scaling that numericValue applies: a money cell of
    // 1250 gives "1250", not 12.5.
    if (const auto* cell = std::get_if<XlsxCell>(&value))
        return QString::number(cell->value);
    // Whatever else the variant holds has no text form and gives an empty string.
    return {};
}

// Reads a number literal: a decimal or 0x-hexadecimal integer, else a real with a dot and an
// optional exponent. Hexadecimal beyond the 64-bit range gives none rather than wrapping.
std::optional<Numeric> parseNumberLiteral(const QString& input)
{
    // The patterns cover the whole text, so "1,234" or "1.5 kg" matches none of them and stays
    // text, while "1.", ".5" and "1e5" are numbers.
    static const QRegularExpression hex(QStringLiteral("^([+-]?)0[xX]([0-9a-fA-F]+)$"));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));

    // Trimming also matters for the patterns: "$" would accept a line feed at the end of the text.
    const QString text = input.trimmed();
    if (text.isEmpty())
        return std::nullopt;

    if (const auto match = hex.match(text); match.hasMatch()) {
        bool ok = false;
        // The magnitude is read unsigned and without its sign, because 2^63 fits there and is
        // needed for the smallest negative value.
        const quint64 magnitude = match.captured(2).toULongLong(&ok, 16);
        if (!ok)
            return std::nullopt;
        const bool negative = match.captured(1) == QLatin1String("-");
        constexpr quint64 kMax = quint64(std::numeric_limits<qint64>::max());
        if (negative) {
            // The negative range reaches one further than the positive one.
            if (magnitude > kMax + 1)
                return std::nullopt;
            // The smallest value is named directly, since its magnitude does not fit a signed
            // 64-bit number and so cannot be negated there.
            return intNumber(magnitude == kMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude));
        }
        if (magnitude > kMax)
            return std::nullopt;
        return intNumber(qint64(magnitude));
    }
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return intNumber(whole);
        // Too large for 64 bits: read it as a real, like any longer literal.
    } else if (!real.match(text).hasMatch()) {
        return std::nullopt;
    }
    // One of the patterns has matched, so the text is pure ASCII here. The leading plus they allow
    // goes away because from_chars rejects it.
    std::string latin = text.toStdString();
    if (!latin.empty() && latin[0] == '+')
        latin.erase(0, 1);
    double value = 0;
    const auto result = std::from_chars(latin.data(), latin.data() + latin.size(), value);
    // Demands that the whole text was used and the value is finite; "1e999" fits the pattern but
    // overflows a double and gives none.
    if (result.ec != std::errc() || result.ptr != latin.data() + latin.size() || !std::isfinite(value))
        return std::nullopt;
    return realNumber(value);
}

// Rounds halves away from zero; stays a real only when the result leaves the 64-bit range.
Numeric roundedWhole(const Numeric& number)
{
    if (number.isInt)
        return number;
    // std::round takes 2.5 to 3 and -2.5 to -3.
    const double rounded = std::round(number.d);
    // The bound lies just below 2^63, so the cast stays within range.
    if (std::fabs(rounded) < 9.2e18)
        return intNumber(static_cast<qint64>(rounded));
    return realNumber(rounded);
}

// The value written for kind `kind`, or none when the value is no finite number.
std::optional<Numeric> numericValue(const XlsxValue::Variant& value, XlsxKind kind)
{
    std::optional<Numeric> number;
    if (const auto* text = std::get_if<QString>(&value))
        number = parseNumberLiteral(*text);
    else if (const auto* whole = std::get_if<qint64>(&value))
        number = intNumber(*whole);
    else if (const auto* real = std::get_if<double>(&value))
        number = realNumber(*real);
    else if (const auto* cell = std::get_if<XlsxCell>(&value))
        number = intNumber(cell->value);
    // Unreadable text, an empty value, infinity and NaN end here; writeCell then falls back to a
    // string cell.
    if (!number || (!number->isInt && !std::isfinite(number->d)))
        return std::nullopt;

    switch (kind) {
    case XlsxKind::integer:
        return roundedWhole(*number);
    case XlsxKind::money:
        // Money arrives in hundredths and is rounded to a whole count of them before the division:
        // 1250.4 becomes 1250, then 12.5.
        return realNumber(roundedWhole(*number).real() / 100.0);
    case XlsxKind::percent:
        // A percent format shows the stored value times 100, so 12.5 is stored as 0.125.
        return realNumber(number->real() / 100.0);
    case XlsxKind::minutes:
    case XlsxKind::decimal:
    case XlsxKind::text:
        return number;
    }
    return number;
}

int decimalDigits(quint64 magnitude)
{
    // Starts at 1 because zero, too, is shown with one digit.
    int digits = 1;
    while (magnitude >= 10) {
        magnitude /= 10;
        ++digits;
    }
    return digits;
}

// The length of "%.0f" of a whole-valued double; counted without formatting below 1e18, where
// the value converts to 64 bits exactly.
int wholeTextLength(double whole)
{
    const double magnitude = std::fabs(whole);
    // Expects a value without a fraction. The minus sign is added by hand, as the digits are
    // counted on the magnitude.
    if (magnitude < 1e18)
        return decimalDigits(quint64(magnitude)) + (std::signbit(whole) ? 1 : 0);
    char buffer[400];
    // snprintf returns the length without the terminating zero; even the largest double has 309
    // digits and fits the buffer.
    return std::snprintf(buffer, sizeof buffer, "%.0f", whole);
}

int wholeDigits(const Numeric& number)
{
    // Negating as unsigned is well defined even for the smallest 64-bit value, whose positive
    // counterpart does not exist in the signed type. The sign is not counted.
    if (number.isInt)
        return decimalDigits(number.i < 0 ? quint64(0) - quint64(number.i) : quint64(number.i));
    const double whole = std::trunc(std::fabs(number.d));
    // Covers values below 1 as well: 0.5 is shown with a leading zero, hence one digit.
    if (whole < 10)
        return 1;
    return std::max(1, wholeTextLength(whole));
}

// The number of characters a reader needs to show the value in the column's format.
int displayLength(const XlsxValue::Variant& value, XlsxKind kind, const std::optional<Numeric>& number)
{
    // Without a number the cell shows its text, so the longest line counts, whatever the column's
    // kind.
    if (kind == XlsxKind::text || !number)
        return longestLine(valueText(value));
    const int a = wholeDigits(*number);
    // One separator for every three digits after the first group: 1234567 has 7 digits and 2
    // separators, so 9.
    const int grouped = a + (a - 1) / 3;
    switch (kind) {
    case XlsxKind::integer:
        return grouped;
    case XlsxKind::money:
        // The decimal mark, two decimals, a space and the lira sign, as in the format of
        // stylesPart.
        return grouped + 5;
    case XlsxKind::percent: {
        // The number was divided by 100 in numericValue, so this brings back the shown percentage:
        // 0.125 gives 12.5, rounded to 13, two digits.
        const double hundredths = std::round(number->real() * 100.0);
        // The zero test replaces a negative zero, whose sign bit would count as a minus. The 3
        // stands for the mark, one decimal and the percent sign, so 12.5% needs 5.
        return wholeTextLength(hundredths == 0 ? 0.0 : hundredths) + 3;
    }
    case XlsxKind::minutes:
        // The mark, one decimal, a space and the two letters of the unit; this format has no digit
        // grouping.
        return a + 5;
    case XlsxKind::decimal:
        return grouped + 3;
    case XlsxKind::text:
        break;
    }
    return grouped;
}

// ---- sheet names -----------------------------------------------------------------------------

// Cuts to at most `limit` UTF-16 units without splitting a surrogate pair.
QString cutUnits(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    // A high surrogate in the last kept place has lost its partner to the cut and goes too, so the
    // result can be one unit shorter than the limit.
    int end = limit;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// Simple (one-to-one) lower-casing, so "İSTANBUL" and "istanbul" are one name as readers see it.
QString simpleLower(const QString& text)
{
    // Works on a copy that serves just as a comparison key; the written name keeps its case.
    QString lowered = text;
    for (QChar& c : lowered)
        c = c == QChar(0x130) ? QChar(u'i') : c.toLower(); // Qt keeps the dotted capital as it is
    return lowered;
}

QStringList finalSheetNames(const std::vector<XlsxSheet>& sheets)
{
    // One name per sheet in the order of the sheets, since the workbook part pairs names with
    // sheet files by position.
    QStringList names;
    // "History" is the name Excel keeps for its change history: readers refuse a sheet of that
    // name, so it is treated as taken and gets a number like a second sheet of one name.
    QSet<QString> lowered {QStringLiteral("history")};
    for (const auto& sheet : sheets) {
        // Characters the file cannot hold go first, so that the uniqueness below sees the name
        // as it will be written ("Rap\x01or" is "Rapor").
        QString name;
        forEachCodePoint(sheet.name, [&name](char32_t cp) {
            // Tab, line feed and carriage return are legal in XML but have no place in a sheet
            // name, so they are dropped as well.
            if (keptCodePoint(cp) && cp != 0x9 && cp != 0xA && cp != 0xD)
                name.append(QString::fromUcs4(&cp, 1));
        });
        // Characters Excel refuses in sheet names become spaces rather than vanish, so that "A/B"
        // gives "A B" and not "AB".
        for (QChar& c : name)
            if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
                c = u' ';
        name = name.trimmed();
        // Excel also refuses an apostrophe at either end of a name; inside the name it may stay.
        qsizetype start = 0;
        while (start < name.size() && name.at(start) == u'\'')
            ++start;
        qsizetype end = name.size();
        while (end > start && name.at(end - 1) == u'\'')
            --end;
        // Taking off the apostrophes can lay bare white space, hence a second trim.
        name = name.mid(start, end - start).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Sayfa");
        // The cut may land just after a space, which the trim then removes.
        if (name.size() > kMaxSheetName)
            name = cutUnits(name, kMaxSheetName).trimmed();

        QString candidate = name;
        // Numbering starts at 2, and sheets called "Rapor" and "rapor" become "Rapor" and "rapor
        // (2)". The loop ends because each number gives a new candidate and the set of taken names
        // is finite.
        for (int n = 2; lowered.contains(simpleLower(candidate)); ++n) {
            const QString suffix = QStringLiteral(" (%1)").arg(n);
            // Cuts the original name, not the last candidate, so suffixes do not pile up. A
            // 31-unit name keeps 27 units and gets the 4 of " (2)".
            candidate = cutUnits(name, kMaxSheetName - int(suffix.size())) + suffix;
        }
        names << candidate;
        // The final name is recorded, suffix included, so a later sheet that is really called
        // "Rapor (2)" is numbered in turn.
        lowered.insert(simpleLower(candidate));
    }
    return names;
}

// ---- parts -----------------------------------------------------------------------------------

struct SharedStrings {
    // Maps a text to its position in the order list; the two grow together, so an id found here is
    // a valid position there.
    QHash<QString, int> index;
    // The position in this list is the id the cells refer to, so entries must not be moved or
    // removed once handed out.
    std::vector<QString> order; // implicitly shared copies of the keys
    // Counts uses, repeats included: adding A, B, A gives ids 0, 1, 0, a count of 3 and two stored
    // texts.
    qint64 count = 0;

    int add(const QString& text)
    {
        ++count;
        const auto it = index.constFind(text);
        if (it != index.constEnd())
            return it.value();
        // Taken before the text is appended, so the id is the position the text is about to get.
        const int id = int(order.size());
        index.insert(text, id);
        order.push_back(text);
        return id;
    }
};

std::string contentTypesPart(size_t sheetCount)
{
    std::string out = kDeclaration;
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
    // Sheet files are numbered from 1. These paths must match the entry names in buildXlsx, or
    // readers do not find the type of a sheet.
    for (size_t n = 1; n <= sheetCount; ++n) {
        out += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(n)
               + ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    }
    out += "<Override PartName=\"/xl/styles.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
           "<Override PartName=\"/xl/sharedStrings.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
           "<Override PartName=\"/docProps/core.xml\" "
           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
           "<Override PartName=\"/docProps/app.xml\" "
           "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
           "</Types>";
    return out;
}

std::string packageRelsPart()
{
    // The entry point of the package: readers find the workbook through the first relationship.
    // Targets are relative to the archive's root.
    std::string out = kDeclaration;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">" + "<Relationship Id=\"rId1\" Type=\"" + kRelNs
           + "/officeDocument\" Target=\"xl/workbook.xml\"/>" + "<Relationship Id=\"rId2\" Type=\"" + kPackageRelNs
           + "/metadata/core-properties\" Target=\"docProps/core.xml\"/>" + "<Relationship Id=\"rId3\" Type=\"" + kRelNs
           + "/extended-properties\" Target=\"docProps/app.xml\"/>" + "</Relationships>";
    return out;
}

std::string appPart(const QStringList& names)
{
    std::string out = kDeclaration;
    out += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
           "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
           "<Application>Velmora</Application><TitlesOfParts><vt:vector size=\"";
    // The vector's size must equal the number of names written in the loop.
    out += std::to_string(names.size()) + "\" baseType=\"lpstr\">";
    for (const QString& name : names) {
        out += "<vt:lpstr>";
        appendEscaped(out, name);
        out += "</vt:lpstr>";
    }
    out += "</vt:vector></TitlesOfParts></Properties>";
    return out;
}

std::string corePart()
{
    // The clock is read once, so both dates agree. The time is turned into UTC first because the
    // appended "Z" declares it as such.
    const std::string stamp = core::Clock::current().now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "Z";
    std::string out = kDeclaration;
    out += "<cp:coreProperties "
           "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<dc:creator>Velmora</dc:creator>"
           "<dcterms:created xsi:type=\"dcterms:W3CDTF\">"
           + stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified></cp:coreProperties>";
    return out;
}

std::string workbookPart(const QStringList& names)
{
    std::string out = kDeclaration;
    out += std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">"
           + "<bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>";
    for (int i = 0; i < names.size(); ++i) {
        // The same number serves as sheet id and relationship id; workbookRelsPart gives the n-th
        // sheet file that relationship id, which ties a name to its contents.
        const std::string position = std::to_string(i + 1);
        out += "<sheet name=\"";
        appendEscaped(out, names[i]);
        out += "\" sheetId=\"" + position + "\" r:id=\"rId" + position + "\"/>";
    }
    out += "</sheets></workbook>";
    return out;
}

std::string workbookRelsPart(size_t sheetCount)
{
    std::string out = kDeclaration;
    out += std::string("<Relationships xmlns=\"") + kPackageRelNs + "\">";
    for (size_t n = 1; n <= sheetCount; ++n) {
        out += "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" + std::to_string(n)
               + ".xml\"/>";
    }
    // Styles and shared strings take the two ids after the sheets, so they cannot clash with them:
    // with three sheets they are rId4 and rId5. Targets are relative to the xl folder.
    out += "<Relationship Id=\"rId" + std::to_string(sheetCount + 1) + "\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>";
    out += "<Relationship Id=\"rId" + std::to_string(sheetCount + 2) + "\" Type=\"" + kRelNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    out += "</Relationships>";
    return out;
}

std::string stylesPart()
{
    // The part does not depend on the workbook, so it is built on the first call and copied
    // afterwards.
    static const std::string part = [] {
        const char* fontTail = "<color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/><scheme val=\"minor\"/>";
        std::string out = kDeclaration;
        out += std::string("<styleSheet xmlns=\"") + kMainNs + "\">";
        // Ids below 164 belong to the format's built-in number formats, so custom ones start
        // there. The character counts in displayLength follow these patterns and must change with
        // them.
        out += "<numFmts count=\"3\">"
               "<numFmt numFmtId=\"164\" formatCode=\"#,##0.00\\ &quot;₺&quot;\"/>"
               "<numFmt numFmtId=\"165\" formatCode=\"0.0%\"/>"
               "<numFmt numFmtId=\"166\" formatCode=\"0.0\\ &quot;dk&quot;\"/>"
               "</numFmts>";
        out += std::string("<fonts count=\"3\">") + "<font><sz val=\"11\"/>" + fontTail + "</font>" + "<font><b/><sz val=\"11\"/>" + fontTail
               + "</font>" + "<font><b/><sz val=\"13\"/>" + fontTail + "</font></fonts>";
        // Readers reserve the first two fills for "none" and "gray125", whatever is written there,
        // so the header's own fill has to be the third.
        out += "<fills count=\"3\">"
               "<fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill>"
               "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFE6F3EE\"/><bgColor indexed=\"64\"/>"
               "</patternFill></fill>"
               "</fills>";
        out += "<borders count=\"3\">"
               "<border><left/><right/><top/><bottom/><diagonal/></border>"
               "<border><left/><right/><top/><bottom style=\"thin\"><color rgb=\"FFCBD5D0\"/></bottom><diagonal/></border>"
               "<border><left/><right/><top style=\"thin\"><color rgb=\"FF5F6F69\"/></top><bottom/><diagonal/></border>"
               "</borders>";
        out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";

        // The first three fields are positions in the font, fill and border lists above. The flags
        // tell whether the kind's number format applies and whether this is the header look.
        struct Look {
            int font, fill, border;
            bool byKind, header;
        };
        // The order must match the values of RowVariant, since writeCell computes the style from
        // them.
        const Look looks[] = {
            {0, 0, 0, true, false}, // body
            {1, 2, 1, false, true}, // header
            {1, 0, 2, true, false}, // total
            {2, 0, 0, true, false}, // title
            {1, 0, 0, true, false}, // bold
        };
        // Indexed by the kind's numeric value. 3 and 4 are the built-in grouped formats without
        // and with two decimals; those from 164 on are defined above.
        const int kindFormats[kKindCount] = {0, 3, 164, 165, 166, 4};
        // Five looks times six kinds; the count is written out and has to follow when either
        // changes.
        out += "<cellXfs count=\"30\">";
        for (const Look& look : looks) {
            // Looks outside and kinds inside give the index variant × 6 + kind: kind 2 in a total
            // row is style 2 × 6 + 2 = 14.
            for (int kind = 0; kind < kKindCount; ++kind) {
                // Headings are text, so they get no number format; the six header styles differ in
                // alignment alone.
                const int format = look.byKind ? kindFormats[kind] : 0;
                out += "<xf numFmtId=\"" + std::to_string(format) + "\" fontId=\"" + std::to_string(look.font) + "\" fillId=\""
                       + std::to_string(look.fill) + "\" borderId=\"" + std::to_string(look.border) + "\" xfId=\"0\"";
                if (format != 0)
                    out += " applyNumberFormat=\"1\"";
                if (look.font != 0)
                    out += " applyFont=\"1\"";
                if (look.header)
                    out += " applyFill=\"1\"";
                if (look.border != 0)
                    out += " applyBorder=\"1\"";
                // Headings over number columns go to the right, where the numbers below them
                // stand.
                if (look.header && kind != kindIndex(XlsxKind::text))
                    out += " applyAlignment=\"1\"><alignment horizontal=\"right\" vertical=\"center\"/></xf>";
                else
                    out += "/>";
            }
        }
        out += "</cellXfs>";
        out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
        out += "</styleSheet>";
        return out;
    }();
    return part;
}

// Writes one sheet. Rows are collected in a buffer of their own and wrapped at the end, because
// the file wants the column widths before the rows, while the widths are known only after the rows
// have been seen. Positions and buffers carry on from row to row, so an object serves for a single
// write.
class SheetWriter {
public:
    SheetWriter(const XlsxSheet& sheet, SharedStrings& strings)
        : m_sheet(sheet)
        , m_strings(strings)
    {
        // Widths start from the headings with a margin of two characters; writeCell can only widen
        // them.
        for (const auto& column : sheet.columns)
            m_widths.push_back(codePointCount(column.heading) + 2);
    }

    std::string write(bool firstSheet)
    {
        for (int i = 0; i < m_sheet.titleLines.size(); ++i)
            writeRow(XlsxRow {XlsxValue(m_sheet.titleLines[i])}, i == 0 ? RowVariant::title : RowVariant::body);
        // Leaves a blank row between titles and header by skipping its number; no row element is
        // written for it.
        if (!m_sheet.titleLines.isEmpty())
            ++m_row;
        XlsxRow header;
        for (const auto& column : m_sheet.columns)
            header.emplace_back(column.heading);
        writeRow(header, RowVariant::header);
        // The number of rows that stay in view while scrolling. With two title lines the blank row
        // is 3, the header is 4, and the scrolling part starts at A5.
        const int frozen = m_row;
        for (const auto& row : m_sheet.dataRows)
            writeRow(row, RowVariant::body);
        if (m_sheet.totals)
            writeRow(*m_sheet.totals, RowVariant::total);

        const int columnCount = int(m_sheet.columns.size());
        const std::string topLeft = "A" + std::to_string(frozen + 1);
        std::string out = kDeclaration;
        out.reserve(m_data.size() + 1024);
        out += std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
        // With three columns the range ends in column C; none or one ends in A. Cells beyond the
        // declared columns do not count.
        out += "<dimension ref=\"A1:" + (columnCount < 2 ? std::string("A") : xlsxColumnName(columnCount - 1).toStdString())
               + std::to_string(std::max(1, m_row)) + "\"/>";
        out += "<sheetViews><sheetView ";
        // Just one sheet is marked as selected, since Excel treats several selected sheets as a
        // group and edits them together.
        if (firstSheet)
            out += "tabSelected=\"1\" ";
        out += "workbookViewId=\"0\"><pane ySplit=\"" + std::to_string(frozen) + "\" topLeftCell=\"" + topLeft
               + "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\" activeCell=\"" + topLeft + "\" sqref=\"" + topLeft
               + "\"/></sheetView></sheetViews>";
        out += "<sheetFormatPr defaultRowHeight=\"15\"/>";
        // The format wants at least one entry in the column list, so the list is left out when
        // there are no columns.
        if (columnCount > 0) {
            out += "<cols>";
            for (int i = 0; i < columnCount; ++i) {
                const std::string n = std::to_string(i + 1);
                // The clamp comes last, so the collected widths stay true until then.
                const int width = std::clamp(m_widths[size_t(i)], kMinWidth, kMaxWidth);
                out += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"" + std::to_string(width) + ".0\" customWidth=\"1\"/>";
            }
            out += "</cols>";
        }
        out += "<sheetData>";
        out += m_data;
        out += "</sheetData>";
        out += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>";
        out += "</worksheet>";
        return out;
    }

private:
    const std::string& columnLetters(size_t index)
    {
        // Names are worked out once per column and reused in later rows. The returned reference
        // lasts until the list grows again, so it is to be used at once.
        while (m_letters.size() <= index)
            m_letters.push_back(xlsxColumnName(int(m_letters.size())).toStdString());
        return m_letters[index];
    }

    void writeRow(const XlsxRow& row, RowVariant variant)
    {
        ++m_row;
        // Kept as text because each written cell of the row repeats it in its reference; it must
        // be set before the first cell.
        m_rowText = std::to_string(m_row);
        m_data += "<row r=\"" + m_rowText + "\"";
        // Title rows use the larger 13-point font and get a fixed, greater height.
        if (variant == RowVariant::title)
            m_data += " ht=\"20.0\" customHeight=\"1\"";
        m_data += ">";
        // The position in the row decides the column, so a skipped cell leaves a gap and does not
        // shift those after it.
        for (size_t i = 0; i < row.size(); ++i)
            writeCell(row[i], i, variant);
        m_data += "</row>";
    }

    void writeCell(const XlsxValue& cell, size_t column, RowVariant variant)
    {
        const auto& value = cell.variant();
        const bool inColumns = column < m_sheet.columns.size();
        // A row may be longer than the column list; the extra cells are text unless they carry a
        // kind of their own.
        XlsxKind kind = inColumns ? m_sheet.columns[column].kind : XlsxKind::text;
        // A typed cell overrides its column's kind, for its style as well as for scaling and
        // width.
        if (const auto* typed = std::get_if<XlsxCell>(&value))
            kind = typed->kind;
        // Absent values, like empty texts below, write no cell at all, so such a place also shows
        // no border or fill of its row's look.
        if (cell.isAbsent())
            return;
        if (const auto* text = std::get_if<QString>(&value); text && text->isEmpty())
            return;

        const int v = static_cast<int>(variant);
        std::optional<Numeric> number;
        if (variant == RowVariant::title) {
            // 18 is 3 × 6, the first style of the title block.
            writeString(value, column, 18);
        } else if (variant == RowVariant::header) {
            // The header block starts at 1 × 6; the kind picks the alignment of the heading.
            writeString(value, column, 6 + kindIndex(kind));
        } else if (kind == XlsxKind::text) {
            writeString(value, column, v * kKindCount);
        } else {
            // Something that is no number in a number column, such as "n/a", is still shown, as a
            // string in the row's text style.
            number = numericValue(value, kind);
            if (number)
                writeNumber(*number, column, v * kKindCount + kindIndex(kind));
            else
                writeString(value, column, v * kKindCount);
        }

        // Titles are left out, as a long one would stretch the first column; cells beyond the
        // columns have no width to update.
        if (variant != RowVariant::title && inColumns) {
            // A heading is written as a string, but one that reads as a number is measured in the
            // column's format. The width can still not fall below the heading's own from the
            // constructor.
            if (kind != XlsxKind::text && !number && variant == RowVariant::header)
                number = numericValue(value, kind);
            const int length = displayLength(value, kind, number);
            m_widths[column] = std::max(m_widths[column], length + 2);
        }
    }

    void appendNumber(int value)
    {
        char buffer[16];
        m_data.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }

    void openCell(size_t column, int style)
    {
        // Leaves the cell's opening tag unfinished: writeString still adds the type attribute,
        // writeNumber just closes it.
        m_data += "<c r=\"";
        m_data += columnLetters(column);
        m_data += m_rowText;
        m_data += "\" s=\"";
        appendNumber(style);
        m_data += '"';
    }

    void writeString(const XlsxValue::Variant& value, size_t column, int style)
    {
        // The cell holds the text's id, not the text; its type "s" tells readers to look it up in
        // the shared table.
        const int id = m_strings.add(valueText(value));
        openCell(column, style);
        m_data += " t=\"s\"><v>";
        appendNumber(id);
        m_data += "</v></c>";
    }

    void writeNumber(const Numeric& number, size_t column, int style)
    {
        // With no type attribute a cell counts as a number, which is what the format assumes by
        // default.
        openCell(column, style);
        m_data += "><v>";
        m_data += numberText(number);
        m_data += "</v></c>";
    }

    // Held by reference, like the string table, so both must outlive the writer.
    const XlsxSheet& m_sheet;
    SharedStrings& m_strings;
    std::vector<int> m_widths;
    std::vector<std::string> m_letters;
    std::string m_data;
    std::string m_rowText;
    // The number of the last row used, counted from 1 as in cell references; 0 before the first
    // row.
    int m_row = 0;
};

std::string sharedStringsPart(const SharedStrings& strings)
{
    std::string out = kDeclaration;
    // The totals come from the finished table, so this part must be made after the last sheet has
    // been written.
    out += std::string("<sst xmlns=\"") + kMainNs + "\" count=\"" + std::to_string(strings.count) + "\" uniqueCount=\""
           + std::to_string(strings.order.size()) + "\">";
    for (const QString& text : strings.order) {
        // Readers may drop white space at the ends of a text unless it is marked for keeping;
        // texts with line feeds are marked too.
        const bool preserve = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace() || text.contains(u'\n'));
        out += preserve ? "<si><t xml:space=\"preserve\">" : "<si><t>";
        appendCellText(out, text);
        out += "</t></si>";
    }
    out += "</sst>";
    return out;
}

struct ZipEntry {
    // Not owned: the characters must live until the archive is written. Literals do so by
    // themselves, sheet paths through a list in buildXlsx.
    const char* name;
    std::string data;
};

[[noreturn]] void zipFailure(const ZipCalls& z, const char* step, zip_error_t* error)
{
    // The message is put together first, since the exception must not depend on the library's
    // error object.
    const std::string message = std::string("zip ") + step + ": " + z.zip_error_strerror(error);
    throw std::runtime_error(message);
}

// Writes the entries, in order and deflated, into a zip archive in memory.
QByteArray zipArchive(const std::vector<ZipEntry>& entries)
{
    // The library's functions are reached through a table; without it the export ends with the
    // load error as its message.
    const ZipCalls* library = zipCalls();
    if (!library)
        throw std::runtime_error("zip: " + zipLoadError().toStdString());
    const ZipCalls& z = *library;
    zip_error_t error;
    z.zip_error_init(&error);
    zip_source_t* buffer = z.zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        zipFailure(z, "buffer", &error);
    // Truncating makes the library start a new archive instead of looking for one in the empty
    // buffer.
    zip_t* archive = z.zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // A failed open does not take over the buffer, so it is released here.
        z.zip_source_free(buffer);
        zipFailure(z, "open", &error);
    }
    // Keep the buffer alive past zip_close, which would otherwise free it with the archive.
    z.zip_source_keep(buffer);

    // Copies the error codes before discarding, because the error belongs to the archive and goes
    // with it. Then the reference kept above is released and the failure thrown, so control does
    // not come back to the caller.
    auto fail = [&](const char* step) {
        zip_error_t copy;
        z.zip_error_init(&copy);
        z.zip_error_set(&copy, z.zip_error_code_zip(z.zip_get_error(archive)), z.zip_error_code_system(z.zip_get_error(archive)));
        z.zip_discard(archive);
        z.zip_source_free(buffer);
        zipFailure(z, step, &copy);
    };

    for (const auto& entry : entries) {
        // The final 0 leaves the memory with the caller. The library reads it only when the
        // archive is closed, so the entries must stay unchanged until then.
        zip_source_t* source = z.zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!source)
            fail("source");
        const zip_int64_t index = z.zip_file_add(archive, entry.name, source, ZIP_FL_ENC_UTF_8);
        // A successful add hands the source to the archive; after a failed one it is still ours to
        // free.
        if (index < 0) {
            z.zip_source_free(source);
            fail("add");
        }
        // Level 1: the parts are highly repetitive markup, so the fastest level already packs
        // them well and keeps large exports quick.
        if (z.zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) < 0)
            fail("compression");
    }
    // The compressing and writing happen here. A failed close leaves the archive open, so
    // discarding it in the failure path is still right.
    if (z.zip_close(archive) < 0)
        fail("close");

    QByteArray bytes;
    zip_stat_t stat;
    // The archive is gone after closing, so errors are now taken from the buffer itself.
    if (z.zip_source_stat(buffer, &stat) < 0 || z.zip_source_open(buffer) < 0) {
        zip_error_t copy;
        z.zip_error_init(&copy);
        z.zip_error_set(&copy, z.zip_error_code_zip(z.zip_source_error(buffer)), 0);
        z.zip_source_free(buffer);
        zipFailure(z, "read", &copy);
    }
    bytes.resize(qsizetype(stat.size));
    const zip_int64_t read = z.zip_source_read(buffer, bytes.data(), stat.size);
    z.zip_source_close(buffer);
    z.zip_source_free(buffer);
    // Tested after the buffer is closed and freed, so a short read leaves nothing behind.
    if (read < 0 || zip_uint64_t(read) != stat.size)
        throw std::runtime_error("zip read: short read");
    return bytes;
}

} // namespace

QString xlsxColumnName(int index)
{
    // Letters form a count without a zero digit, hence the minus 1 in each step: 0 is A, 25 is Z,
    // 26 is AA. For 27, n is 28 and gives B, then 1 gives A: "AB". The wider type keeps the first
    // addition from overflowing; -1 gives an empty name.
    QString letters;
    for (qint64 n = qint64(index) + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + int((n - 1) % 26)));
    return letters;
}

QString xmlText(const QString& text)
{
    // Goes through the UTF-8 writer used for the parts, so both follow the same rules for dropping
    // and escaping.
    std::string out;
    out.reserve(size_t(text.size()));
    appendEscaped(out, text);
    return QString::fromStdString(out);
}

QByteArray buildXlsx(const std::vector<XlsxSheet>& sheets)
{
    // A workbook needs at least one sheet, so an empty list is refused before anything is built.
    if (sheets.empty())
        throw std::invalid_argument("En az bir sayfa gerekir.");

    const QStringList names = finalSheetNames(sheets);
    SharedStrings strings;
    std::vector<ZipEntry> entries;
    // Seven parts before the sheets and the shared strings after them.
    entries.reserve(sheets.size() + 8);
    entries.push_back({"[Content_Types].xml", contentTypesPart(sheets.size())});
    entries.push_back({"_rels/.rels", packageRelsPart()});
    entries.push_back({"docProps/app.xml", appPart(names)});
    entries.push_back({"docProps/core.xml", corePart()});
    entries.push_back({"xl/workbook.xml", workbookPart(names)});
    entries.push_back({"xl/_rels/workbook.xml.rels", workbookRelsPart(sheets.size())});
    entries.push_back({"xl/styles.xml", stylesPart()});

    // The list is filled completely before a pointer into it is taken: entries keep bare pointers,
    // and growing the list could move the strings they point to.
    std::vector<std::string> sheetNames;
    sheetNames.reserve(sheets.size());
    for (size_t i = 0; i < sheets.size(); ++i)
        sheetNames.push_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A new writer per sheet starts at row 1 again, while the string table carries on, so a
        // text found on two sheets is stored once.
        SheetWriter writer(sheets[i], strings);
        entries.push_back({sheetNames[i].c_str(), writer.write(i == 0)});
    }
    entries.push_back({"xl/sharedStrings.xml", sharedStringsPart(strings)});
    return zipArchive(entries);
}

} // namespace domain
