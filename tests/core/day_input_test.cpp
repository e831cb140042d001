#include "base/day_input.h"

#include <gtest/gtest.h>

using namespace core;

TEST(DayInput, ParseTable)
{
    struct Case {
        const char* text;
        QDate expected; // invalid: no day
    };
    const Case cases[] = {
        {"29.02.2024", QDate(2024, 2, 29)},
        {"29.02.2025", {}},
        {"31.02.2025", {}},
        {"2025-3-5", QDate(2025, 3, 5)},
        {"5/3/2025", QDate(2025, 3, 5)},
        {"05-03-2025", QDate(2025, 3, 5)},
        {"5.3/2025", QDate(2025, 3, 5)}, // separators may be mixed
        {"  05.03.2025 ", QDate(2025, 3, 5)},
        {"2025-03-05", QDate(2025, 3, 5)},
        {"5.3.25", {}},
        {"00.03.2025", {}},
        {"05.13.2025", {}},
        {"2025/3/5", {}}, // the year-first form takes dashes only
        {"2025-3-5 10:00", {}},
        {"", {}},
        {"yarın", {}},
        {"٠٥.٠٣.٢٠٢٥", {}}, // Arabic-Indic digits are not day input
        {"123.03.2025", {}},
    };
    for (const auto& c : cases) {
        const auto parsed = parseDayInput(QString::fromUtf8(c.text));
        if (c.expected.isValid()) {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.expected) << c.text;
        } else {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        }
    }
}

TEST(DayInput, FormatPadsDayAndMonth)
{
    EXPECT_EQ(formatDayInput(QDate(2025, 3, 5)), QStringLiteral("05.03.2025"));
    EXPECT_EQ(formatDayInput(QDate(2024, 12, 31)), QStringLiteral("31.12.2024"));
    EXPECT_EQ(formatDayInput(QDate(987, 1, 2)), QStringLiteral("02.01.987"));
    EXPECT_EQ(formatDayInput(QDate()), QString());
    // What is written reads back as the same day.
    const QDate day(2031, 7, 9);
    EXPECT_EQ(parseDayInput(formatDayInput(day)), day);
}

TEST(DayInput, IstanbulZoneIsTheNamedOne)
{
    // Needs tzdata; a fixed offset would get historical summer times wrong.
    EXPECT_EQ(istanbulZone().id(), QByteArrayLiteral("Europe/Istanbul"));
}

TEST(DayInput, IstanbulWallTimeTable)
{
    struct Case {
        const char* day;
        const char* time;
        const char* utc; // nullptr: no instant
    };
    const Case cases[] = {
        {"05.03.2025", "9.30", "2025-03-05T06:30:00Z"},
        {"05.03.2025", "09:30", "2025-03-05T06:30:00Z"},
        {"05.03.2025", "00:00", "2025-03-04T21:00:00Z"}, // the Istanbul day starts the evening before in UTC
        {"05.03.2025", "23:59", "2025-03-05T20:59:00Z"},
        {"2025-3-5", " 9:05 ", "2025-03-05T06:05:00Z"},
        {"05.03.2025", "24:00", nullptr},
        {"05.03.2025", "12:60", nullptr},
        {"05.03.2025", "1230", nullptr},
        {"05.03.2025", "12:3", nullptr},
        {"05.03.2025", "", nullptr},
        {"31.02.2025", "10:00", nullptr},
        {"", "10:00", nullptr},
        // Summer time of 2015: the clock jumped from 03:00 to 04:00 on 29 March.
        {"29.03.2015", "03:30", nullptr},
        {"29.03.2015", "04:30", "2015-03-29T01:30:00Z"},
        {"15.01.2015", "12:00", "2015-01-15T10:00:00Z"}, // winter time was UTC+2
        {"15.07.2015", "12:00", "2015-07-15T09:00:00Z"},
    };
    for (const auto& c : cases) {
        const auto instant = parseIstanbul(QString::fromUtf8(c.day), QString::fromUtf8(c.time));
        if (!c.utc) {
            EXPECT_FALSE(instant.has_value()) << c.day << ' ' << c.time;
            continue;
        }
        ASSERT_TRUE(instant.has_value()) << c.day << ' ' << c.time;
        EXPECT_EQ(instant->timeSpec(), Qt::UTC);
        EXPECT_EQ(*instant, QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate)) << c.day << ' ' << c.time;
    }
}
