/*
 * Turns date texts into epoch milliseconds or a UTC date-time. The public overloads narrow their
 * input to a character range and hand it to one template parser, which moves a cursor strictly
 * left to right and gives up at the first mismatch. A text with a zone is converted by integer
 * arithmetic alone; one without goes through Qt's local time.
 */
#include "base/instant.h"

#include <QDate>
#include <QTime>

namespace core {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian), without any time zone
// library: the cloud's zoned instants need no zone database to become epoch milliseconds.
constexpr qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counts the year from March, so January and February belong to the year before and the leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero, so a negative year is shifted by 399 to round down: -1 gives
    // era -1 and year 399 within it.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: 5 March gives 0 + 5 - 1 = 4, 1 January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 days make 400 Gregorian years; 719468 days lie between 0000-03-01 and 1970-01-01,
    // which therefore yields 0.
    return era * 146097 + static_cast<qint64>(doe) - 719468;
}

constexpr bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

constexpr int daysInMonth(int y, int m)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Needs a month from 1 to 12, as it indexes the table unchecked.
    return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

// A cursor over ASCII-compatible characters of either width.
template <typename Char>
class Cursor {
public:
    // Keeps only the pointer, so the characters must outlive the cursor.
    Cursor(const Char* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    [[nodiscard]] bool atEnd() const { return m_pos >= m_size; }
    [[nodiscard]] char32_t peek() const { return atEnd() ? 0 : static_cast<char32_t>(m_data[m_pos]); }
    [[nodiscard]] char32_t peekAfter() const { return m_pos + 1 >= m_size ? 0 : static_cast<char32_t>(m_data[m_pos + 1]); }
    [[nodiscard]] bool peekDigit() const { return !atEnd() && peek() >= '0' && peek() <= '9'; }
    bool accept(char32_t c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_pos;
        return true;
    }
    // Exactly `count` digits.
    bool digits(int count, int& out)
    {
        // A failure leaves `out` untouched but may already have consumed digits, so the caller
        // must give up rather than try another form.
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!peekDigit())
                return false;
            value = value * 10 + static_cast<int>(peek() - '0');
            ++m_pos;
        }
        out = value;
        return true;
    }
    // One or more digits; the first three are milliseconds, the rest are dropped.
    bool fraction(int& millis)
    {
        if (!peekDigit())
            return false;
        int value = 0;
        int taken = 0;
        while (peekDigit()) {
            // Ignoring later digits cuts off rather than rounds (".9999" is 999) and keeps a long
            // fraction from overflowing.
            if (taken < 3) {
                value = value * 10 + static_cast<int>(peek() - '0');
                ++taken;
            }
            ++m_pos;
        }
        // Pads short fractions: ".25" reads as 25 and becomes 250.
        while (taken++ < 3)
            value *= 10;
        millis = value;
        return true;
    }

private:
    const Char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

template <typename Char>
std::optional<qint64> parse(const Char* data, std::size_t size)
{
    Cursor<Char> in(data, size);
    int year = 0, month = 0, day = 0;
    if (!in.digits(4, year))
        return std::nullopt;
    // The first dash decides for the second: "2025-03-05" and "20250305" pass, mixed forms fail.
    const bool dashes = in.accept('-');
    if (!in.digits(2, month) || (dashes && !in.accept('-')) || !in.digits(2, day))
        return std::nullopt;
    // The month is tested first, so `daysInMonth` is reached only with a valid one.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0, millis = 0;
    // Empty means no zone was written, which differs from an offset of 0. A bare date keeps it
    // empty and means local midnight.
    std::optional<int> offsetMinutes;
    if (in.accept('T') || in.accept('t') || in.accept(' ')) {
        if (!in.digits(2, hour))
            return std::nullopt;
        const bool colons = in.accept(':');
        if (colons || in.peekDigit()) {
            if (!in.digits(2, minute))
                return std::nullopt;
            // Seconds must follow the style of the minutes: "12:07:00" or "120700".
            if ((colons && in.accept(':')) || (!colons && in.peekDigit())) {
                if (!in.digits(2, second))
                    return std::nullopt;
                if ((in.accept('.') || in.accept(',')) && !in.fraction(millis))
                    return std::nullopt;
            }
        }
        if (hour > 23 || minute > 59 || second > 59)
            return std::nullopt;

        // A zone follows the time only, optionally after one space.
        if (in.peek() == ' ' && (in.peekAfter() == 'Z' || in.peekAfter() == 'z' || in.peekAfter() == '+' || in.peekAfter() == '-'))
            in.accept(' ');
        if (in.accept('Z') || in.accept('z')) {
            offsetMinutes = 0;
        } else if (in.peek() == '+' || in.peek() == '-') {
            const int sign = in.peek() == '-' ? -1 : 1;
            in.accept(in.peek());
            int offsetHours = 0, offsetMins = 0;
            if (!in.digits(2, offsetHours))
                return std::nullopt;
            const bool colon = in.accept(':');
            // Offset minutes may be missing ("+03"), but not after a colon.
            if ((colon || in.peekDigit()) && !in.digits(2, offsetMins))
                return std::nullopt;
            if (offsetHours > 23 || offsetMins > 59)
                return std::nullopt;
            offsetMinutes = sign * (offsetHours * 60 + offsetMins);
        }
    }
    // Leftover characters, even a trailing blank, reject the whole text.
    if (!in.atEnd())
        return std::nullopt;

    if (!offsetMinutes) {
        // No zone: the machine's own wall clock, as the cloud's local texts mean it.
        const QDateTime local(QDate(year, month, day), QTime(hour, minute, second, millis), Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local.toMSecsSinceEpoch();
    }
    const qint64 days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const qint64 secondsOfDay = hour * 3600 + minute * 60 + second;
    // Local time minus offset is UTC: 12:07 at +03:00 is 43620 - 10800 = 32820 seconds, or 09:07.
    // A negative result simply reaches into the previous day.
    return (days * 86400 + secondsOfDay - qint64(*offsetMinutes) * 60) * 1000 + millis;
}

} // namespace

std::optional<qint64> parseInstantMs(QStringView text)
{
    return parse(text.utf16(), static_cast<std::size_t>(text.size()));
}

std::optional<qint64> parseInstantMs(std::string_view text)
{
    // Unsigned bytes widen to at most 255; a signed `char` above 0x7F would be sign-extended.
    return parse(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::optional<qint64> parseInstantMs(const Json& value)
{
    if (value.is_string())
        return parseInstantMs(std::string_view(value.get_ref<const std::string&>()));
    if (value.is_null())
        return std::nullopt;
    // The view points into a temporary QString that lives until this statement ends, so it must
    // not be stored.
    return parseInstantMs(QStringView(textOf(value)));
}

std::optional<QDateTime> parseInstant(const QString& text)
{
    const auto ms = parseInstantMs(QStringView(text));
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

std::optional<QDateTime> parseInstant(const Json& value)
{
    const auto ms = parseInstantMs(value);
    if (!ms)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

} // namespace core
