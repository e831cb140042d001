/*
 * Reads single JSON values into Qt types, converts instants between text and UTC, and trims text
 * by JavaScript's idea of white space. The value readers check the stored type before they fetch
 * anything, so a mismatch ends in a default or in nothing instead of an exception. The text length
 * check and `trimmedOrNull` both build on `jsTrim`, so they agree on what counts as blank.
 */
#include "pos/models/wire.h"

#include "base/json.h"
#include "pos/models/wire_fields.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <cstdint>
#include <limits>

namespace pos {

// The JSON library keeps signed, unsigned and floating numbers as separate types, and a parsed
// non-negative integer arrives as unsigned, so each needs its own case.
std::optional<qint64> wireIntOrNull(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // Anything above 2^63 - 1 would turn negative in the cast below.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    case Json::value_t::number_float:
        return core::truncateToInt64(value.get<double>());
    default:
        return std::nullopt;
    }
}

qint64 wireInt(const Json& value, qint64 fallback)
{
    return wireIntOrNull(value).value_or(fallback);
}

Json wireObject(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

std::optional<Json> wireObjectOrNull(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    return value;
}

std::vector<Json> wireObjects(const Json& value)
{
    return core::rows(value); // the maps of a list, in order; the rest skipped
}

QStringList wireStrings(const Json& value)
{
    QStringList result;
    if (!value.is_array())
        return result;
    for (const auto& element : value) {
        // Other elements are dropped without a placeholder, so ["a", 1, "b"] gives two texts and
        // positions may shift.
        if (element.is_string())
            result.push_back(QString::fromStdString(element.get_ref<const std::string&>()));
    }
    return result;
}

QString textOf(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

// Unlike `textOf`, this keeps an empty text apart from a missing one.
std::optional<QString> textOrNull(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string&>());
}

void putOptional(Json& map, std::string_view key, const Json& value)
{
    // Returning first leaves `map` untouched for a null, even when it is not an object yet.
    if (value.is_null())
        return;
    if (!map.is_object())
        map = Json::object();
    // Looks the key up and replaces its value, where `putJson` appends without looking.
    map[std::string(key)] = value;
}

namespace {

constexpr auto kCursorFields = wireFields<PosCursor>(wireField("hubEpoch", &PosCursor::hubEpoch), wireField("seq", &PosCursor::seq));

} // namespace

PosCursor PosCursor::fromJson(const Json& json)
{
    return kCursorFields.read(json);
}

Json PosCursor::toJson() const
{
    return kCursorFields.write(*this);
}

// Epoch 3 and sequence 42 give "3.42".
QString PosCursor::wire() const
{
    return QString::number(hubEpoch) + QLatin1Char('.') + QString::number(seq);
}

QString PosEntityVersion::toString() const
{
    return QStringLiteral("(%1, %2)").arg(hubEpoch).arg(version);
}

// Checks the shape with the pattern, then the ranges through QDate and QTime, and finally shifts
// to UTC. A date alone means midnight, and text without a zone is taken as local time of this
// machine.
std::optional<QDateTime> parseInstant(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern accepts any two digits, so a 30 February is caught only by the validity check.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (match.hasCaptured(4)) {
        // Fractions are cut to milliseconds, not rounded: "5" gives 500 and "123987" gives 123.
        const int ms = match.hasCaptured(7) ? (match.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.hasCaptured(6) ? match.captured(6).toInt() : 0, ms);
        if (!time.isValid())
            return std::nullopt;
    }
    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toUTC();
    // The clock fields are first taken as if they were UTC, and the offset is then subtracted:
    // 12:00+03:00 moves back 10800 seconds to 09:00 UTC.
    QDateTime utc(date, time, Qt::UTC);
    if (zone != QLatin1String("Z")) {
        const int sign = zone[0] == u'-' ? -1 : 1;
        // Without the colon, "+03:30" and "+0330" take the same path; "+03" has no minutes and
        // gets 0.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (minutes > 59)
            return std::nullopt;
        utc = utc.addSecs(-sign * (hours * 3600 + minutes * 60));
    }
    return utc;
}

QString formatInstant(const QDateTime& instant)
{
    const QDateTime utc = instant.toUTC();
    const QDate date = utc.date();
    const QTime time = utc.time();
    const int year = date.year();
    // The sign is written apart so that the year itself is padded to four digits: -44 becomes
    // "-0044".
    QString text = year < 0 ? QStringLiteral("-") : QString();
    text += QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
                .arg(std::abs(year), 4, 10, QLatin1Char('0'))
                .arg(date.month(), 2, 10, QLatin1Char('0'))
                .arg(date.day(), 2, 10, QLatin1Char('0'))
                .arg(time.hour(), 2, 10, QLatin1Char('0'))
                .arg(time.minute(), 2, 10, QLatin1Char('0'))
                .arg(time.second(), 2, 10, QLatin1Char('0'))
                .arg(time.msec(), 3, 10, QLatin1Char('0'));
    return text;
}

// The set differs from that of `QString::trimmed`: U+FEFF counts as white space here and U+0085
// does not.
bool isJsWhiteSpace(char16_t unit)
{
    if (unit >= 0x0009 && unit <= 0x000D)
        return true;
    if (unit >= 0x2000 && unit <= 0x200A)
        return true;
    switch (unit) {
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return false;
    }
}

QString jsTrim(const QString& text)
{
    const qsizetype length = text.size();
    qsizetype start = 0;
    while (start < length && isJsWhiteSpace(text[start].unicode()))
        ++start;
    qsizetype end = length;
    // Stopping at `start` makes an all-blank text come out empty instead of giving a negative
    // length.
    while (end > start && isJsWhiteSpace(text[end - 1].unicode()))
        --end;
    if (start == 0 && end == length)
        return text;
    return text.sliced(start, end - start);
}

// Both bounds are inclusive and count UTF-16 units after trimming, so a character outside the
// basic plane counts as two.
bool fitsPosText(const QString& text, qsizetype greatest, qsizetype least)
{
    const qsizetype length = jsTrim(text).size();
    return least <= length && length <= greatest;
}

std::optional<QString> trimmedOrNull(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = jsTrim(*text);
    // A text of blanks alone is treated like an absent one.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace pos
