#include "base/day_input.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace core {

namespace {

Q_LOGGING_CATEGORY(lcTime, "velmora.time")

// Digits are ASCII only: a "\d" would also take other scripts' digits.
const QRegularExpression& dayFirst()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})[./-]([0-9]{1,2})[./-]([0-9]{4})$"));
    return re;
}

const QRegularExpression& yearFirst()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    return re;
}

const QRegularExpression& clockTime()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})[:.]([0-9]{2})$"));
    return re;
}

std::optional<QDate> exactDate(int year, int month, int day)
{
    // QDate refuses impossible days instead of rolling them over into the next month.
    const QDate date(year, month, day);
    if (!date.isValid() || date.year() != year || date.month() != month || date.day() != day)
        return std::nullopt;
    return date;
}

} // namespace

const QTimeZone& istanbulZone()
{
    static const QTimeZone zone = [] {
        QTimeZone named(QByteArrayLiteral("Europe/Istanbul"));
        if (named.isValid())
            return named;
        // Without the tzdata package the named zone is missing; Istanbul has kept UTC+3 all
        // year since 2016, so present-day times still come out right.
        qCWarning(lcTime) << "time zone Europe/Istanbul is not installed; using a fixed UTC+3";
        return QTimeZone(3 * 3600);
    }();
    return zone;
}

QString istanbulClock(const QDateTime& at)
{
    return at.isValid() ? at.toTimeZone(istanbulZone()).toString(QStringLiteral("HH:mm")) : QString();
}

QDate istanbulDate(const QDateTime& at)
{
    return at.isValid() ? at.toTimeZone(istanbulZone()).date() : QDate();
}

std::optional<QDate> parseDayInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (const auto m = dayFirst().match(trimmed); m.hasMatch())
        return exactDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (const auto m = yearFirst().match(trimmed); m.hasMatch())
        return exactDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    return std::nullopt;
}

QString formatDayInput(const QDate& date)
{
    if (!date.isValid())
        return {};
    return QStringLiteral("%1.%2.%3").arg(date.day(), 2, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0')).arg(date.year());
}

std::optional<QDateTime> parseIstanbul(const QString& dayText, const QString& timeText)
{
    const auto day = parseDayInput(dayText);
    const auto m = clockTime().match(timeText.trimmed());
    if (!day || !m.hasMatch())
        return std::nullopt;
    const int hour = m.captured(1).toInt();
    const int minute = m.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    const QDateTime wall(*day, QTime(hour, minute), istanbulZone());
    // A wall time that the zone skips (a clock moved forward) comes back shifted: refuse it.
    if (!wall.isValid() || wall.date() != *day || wall.time().hour() != hour || wall.time().minute() != minute)
        return std::nullopt;
    return wall.toUTC();
}

} // namespace core
