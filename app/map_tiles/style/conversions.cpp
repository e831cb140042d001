/*
 * Converts style values to numbers, truth values, texts and colours, and builds the rules of
 * equality, lookup and ordering on those conversions. Numeric input meets in toNumber, whose
 * inline fast path falls back to toNumberSlow and, for texts, to readDecimal; compareValues and
 * colorFromList both go through it. Texts are produced by toStringValue, which recurses through
 * innerText for the items of lists and objects. toColor hands colour texts to parseCssColor, and
 * that parser calls back into readDecimal and channelByte here, so a change to either also changes
 * how CSS colours are read. The functions here hold no state of their own.
 */
#include "map_tiles/style/conversions.h"

#include "map_tiles/style/css_color.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace maps {

namespace {

bool isIntegral(double value)
{
    // The finite test is needed because trunc leaves an infinity unchanged and the comparison
    // alone would accept it.
    return std::isfinite(value) && std::trunc(value) == value;
}

// Exact decimal digits of an integral double, without exponent.
QString integralText(double value)
{
    if (value == 0)
        return QStringLiteral("0");
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The upper bound is strict: 2^63 itself does not fit a qint64, while -2^63 does, and casting
    // a double outside that range is undefined behaviour.
    if (value >= -kLimit && value < kLimit)
        return QString::number(static_cast<qint64>(value));
    // The largest double has 309 digits before the point, so 400 characters hold any integral
    // value with its sign. 1e21 comes out as a 1 and 21 zeros here, where numberText would write
    // 1e+21.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length has to come from the end pointer.
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// A double inside a list or object: integral values keep a fraction of .0.
QString innerDoubleText(double value)
{
    QString text = numberText(value);
    // 2 becomes 2.0 and 0.5 stays as it is. From 1e21 on, numberText already writes an exponent,
    // and a .0 after it would no longer be a number.
    if (isIntegral(value) && std::fabs(value) < 1e21)
        text += QStringLiteral(".0");
    return text;
}

// Scales the channels from 0..1 to 0..255 and leaves alpha as a fraction in the form used inside
// lists, so opaque red reads rgba(255,0,0,1.0).
QString colorText(const Color& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(std::llround(color.r * 255))
        .arg(std::llround(color.g * 255))
        .arg(std::llround(color.b * 255))
        .arg(innerDoubleText(color.a));
}

// Items differ from top-level values in two cases: null is spelled out instead of giving an empty
// text, and an integral double keeps its .0. Everything else goes back to toStringValue, which is
// how nested lists and objects recurse.
QString innerText(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return QStringLiteral("null");
    case Value::Kind::Double:
        return innerDoubleText(value.real());
    default:
        return toStringValue(value);
    }
}

// Roughly the power of ten of a validated decimal text: positive for large numbers, negative
// for small ones. Only its sign matters (telling overflow from underflow).
long decimalMagnitude(std::string_view text)
{
    // Counts digits before the point from the first non-zero one, or, when there are none,
    // subtracts the zeros right after the point: 1234.5 gives 4 and 0.001 gives -2.
    long magnitude = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            afterPoint = true;
        } else if (!afterPoint) {
            if (seenNonZero || text[i] != '0') {
                seenNonZero = true;
                ++magnitude;
            }
        } else if (!seenNonZero) {
            if (text[i] == '0')
                --magnitude;
            else
                seenNonZero = true;
        }
    }
    long exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        // Stopping once the exponent reaches 100000 keeps it below a million, so it cannot
        // overflow. It still outweighs the mantissa, because readDecimal admits at most 400
        // characters.
        for (; i < text.size() && exponent < 100000; ++i)
            exponent = exponent * 10 + (text[i] - '0');
        if (negative)
            exponent = -exponent;
    }
    // 1e400 gives 1 + 400 = 401, an overflow; 1e-400 gives 1 - 400 = -399, an underflow.
    return magnitude + exponent;
}

} // namespace

std::optional<double> readDecimal(QStringView text, bool allowWords)
{
    const QStringView trimmed = text.trimmed();
    // The length cap also bounds the mantissa part that decimalMagnitude can count.
    if (trimmed.isEmpty() || trimmed.size() > 400)
        return std::nullopt;
    // from_chars works on char, so the text is copied; refusing everything above 0x7f first means
    // the narrowing loses nothing.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(trimmed.size()));
    for (QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        ascii.push_back(static_cast<char>(c.unicode()));
    }
    std::size_t pos = 0;
    bool negative = false;
    // The sign is taken off here because from_chars does not accept a leading plus. A second sign
    // then fails the digit check below.
    if (ascii[pos] == '+' || ascii[pos] == '-') {
        negative = ascii[pos] == '-';
        ++pos;
    }
    const std::string_view rest(ascii.data() + pos, ascii.size() - pos);
    if (allowWords) {
        // The words are case-sensitive, and a sign before NaN is accepted and ignored.
        if (rest == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (rest == "Infinity")
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Validate the grammar by hand: from_chars alone would also take "inf", "nan" and hex forms.
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits are counted across both sides of the point, so "5." and ".5" pass while a lone "."
    // does not.
    if (digits == 0)
        return std::nullopt;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++exponentDigits;
        }
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused, not read
        // as 1.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != rest.size())
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    // On this error from_chars leaves value untouched, so the result has to be chosen from the
    // text itself.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large reads as infinity and too small as zero, as ECMAScript reads them.
        value = decimalMagnitude(rest) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc() || result.ptr != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // Negating last keeps the sign of zero: "-0" gives -0.0, as does a negative number too small
    // to represent.
    return negative ? -value : value;
}

QString numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == 0)
        return QStringLiteral("0");
    // The shortest round-trip digits in scientific form: d[.ddd]e±x.
    char buffer[64];
    // The sign is set aside with fabs and put back when the output starts. 1234.5 is written
    // 1.2345e+03, giving digits 12345 and exponent 3.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.')
            digits.push_back(c);
    }
    int exponent = 0;
    // from_chars reads a minus but not a plus, so a plus is stepped over.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // the decimal point sits after n digits
    std::string out = value < 0 ? "-" : "";
    // No fraction: 120000 has digits 12 and n = 6, so four zeros follow.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: for 1234.5, n = 4 splits 12345 into 1234 and 5.
        out += digits.substr(0, static_cast<std::size_t>(n));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small numbers get -n zeros after the point: 0.00012 has n = -3 and digits 12. 1e-7 has n
        // = -6 and falls through to the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += n - 1 >= 0 ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size()));
}

// Reached from the inline toNumber for whatever its fast path did not answer.
std::optional<double> conversions_detail::toNumberSlow(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Integer:
        return static_cast<double>(value.integer());
    case Value::Kind::Double:
        if (!std::isfinite(value.real()))
            return std::nullopt;
        return value.real();
    case Value::Kind::Text:
        // The result is not filtered for finiteness: the text NaN or Infinity yields that value,
        // whereas a double holding it yields none. Callers must therefore cope with NaN.
        return readDecimal(value.text(), true);
    case Value::Kind::Boolean:
        return value.boolean() ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

bool conversions_detail::toBooleanSlow(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return false;
    case Value::Kind::Boolean:
        return value.boolean();
    case Value::Kind::Integer:
        return value.integer() != 0;
    case Value::Kind::Double:
        return value.real() != 0 && !std::isnan(value.real());
    case Value::Kind::Text:
        // Any non-empty text is true, including "0" and "false".
        return !value.text().isEmpty();
    default:
        // Colours, lists and objects are true even when empty.
        return true;
    }
}

QString toStringValue(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return {};
    case Value::Kind::Text:
        return value.text();
    case Value::Kind::Boolean:
        return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    case Value::Kind::Integer:
        return QString::number(value.integer());
    case Value::Kind::Double:
        // A top-level 2.0 reads "2", without the fraction it would keep inside a list.
        return isIntegral(value.real()) ? integralText(value.real()) : numberText(value.real());
    case Value::Kind::Color:
        return colorText(value.color());
    // A list of integer 1, double 2 and null reads [1, 2.0, null]; texts inside are not quoted.
    case Value::Kind::Array: {
        QString text = QStringLiteral("[");
        bool first = true;
        for (const Value& item : value.arrayItems()) {
            if (!first)
                text += QStringLiteral(", ");
            first = false;
            text += innerText(item);
        }
        return text + QLatin1Char(']');
    }
    case Value::Kind::Object: {
        QString text = QStringLiteral("{");
        bool first = true;
        for (const auto& [key, item] : value.objectMap().entries()) {
            if (!first)
                text += QStringLiteral(", ");
            first = false;
            text += key + QStringLiteral(": ") + innerText(item);
        }
        return text + QLatin1Char('}');
    }
    }
    return {};
}

int channelByte(double value)
{
    // NaN would pass both range checks below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Range checks come before the cast, so infinities and huge values clamp instead of
    // overflowing the int.
    const double rounded = std::round(value);
    if (rounded <= 0)
        return 0;
    if (rounded >= 255)
        return 255;
    return static_cast<int>(rounded);
}

std::optional<Color> colorFromList(const ValueArray& items)
{
    if (items.size() < 3)
        return std::nullopt;
    const auto red = toNumber(items[0]);
    const auto green = toNumber(items[1]);
    const auto blue = toNumber(items[2]);
    if (!red || !green || !blue)
        return std::nullopt;
    double alpha = 1;
    if (items.size() > 3) {
        // An alpha that does not convert leaves the colour opaque, whereas an unreadable red,
        // green or blue rejects the whole list. Items after the fourth are ignored.
        if (const auto given = toNumber(items[3]))
            alpha = *given;
    }
    alpha = std::clamp(alpha, 0.0, 1.0);
    return Color::fromBytes(channelByte(alpha * 255), channelByte(*red), channelByte(*green), channelByte(*blue));
}

std::optional<Color> toColor(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Color:
        return value.color();
    case Value::Kind::Text:
        return parseCssColor(value.text());
    case Value::Kind::Array:
        return colorFromList(value.arrayItems());
    default:
        return std::nullopt;
    }
}

bool looseEquals(const Value& a, const Value& b)
{
    if (a.isNumber() && b.isNumber()) {
        // Two integers are compared as integers because doubles would merge neighbours beyond
        // 2^53, such as 9007199254740992 and 9007199254740993.
        if (a.isInteger() && b.isInteger())
            return a.integer() == b.integer();
        return a.numberValue() == b.numberValue();
    }
    return a.strictlyEquals(b);
}

Value matchKey(const Value& value)
{
    if (value.isDouble()) {
        const double number = value.real();
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        // 2.0 becomes the integer 2; 2.5, NaN, infinities and integral values outside the qint64
        // range stay doubles.
        if (isIntegral(number) && number >= -kLimit && number < kLimit)
            return Value(static_cast<qint64>(number));
        return value;
    }
    if (value.isInteger()) {
        // Through a double, as the rule says: integers beyond 2^53 meet their nearest double.
        const double number = static_cast<double>(value.integer());
        constexpr double kLimit = 9223372036854775808.0;
        // The largest integers round up to 2^63, which cannot be cast back. They stay doubles,
        // just as the double 2^63 does above, so both still give the same key.
        if (number >= kLimit)
            return Value(number);
        return Value(static_cast<qint64>(number));
    }
    return value;
}

std::optional<CompareOp> compareOpOf(std::string_view name)
{
    if (name == "<")
        return CompareOp::Less;
    if (name == "<=")
        return CompareOp::LessOrEqual;
    if (name == ">")
        return CompareOp::Greater;
    if (name == ">=")
        return CompareOp::GreaterOrEqual;
    return std::nullopt;
}

bool compareValues(CompareOp op, const Value& a, const Value& b)
{
    int order = 0;
    if (a.isText() && b.isText()) {
        // Two texts are never read as numbers: "10" sorts before "9", while the number 10 against
        // the text "9" compares as 10 and 9.
        order = QStringView(a.text()).compare(QStringView(b.text()), Qt::CaseSensitive);
    } else {
        const auto x = toNumber(a);
        const auto y = toNumber(b);
        // A side without a number makes all four operators false, so "not less" cannot be replaced
        // by "greater or equal".
        if (!x || !y)
            return false;
        // NaN (read from the text NaN) sorts above every number and equals itself.
        if (std::isnan(*x) || std::isnan(*y))
            order = std::isnan(*x) ? (std::isnan(*y) ? 0 : 1) : -1;
        else
            order = *x < *y ? -1 : (*x > *y ? 1 : 0);
    }
    switch (op) {
    case CompareOp::Less:
        return order < 0;
    case CompareOp::LessOrEqual:
        return order <= 0;
    case CompareOp::Greater:
        return order > 0;
    case CompareOp::GreaterOrEqual:
        return order >= 0;
    }
    return false;
}

} // namespace maps
