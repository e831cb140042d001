/*
 * Checks how ISO-like texts become instants, through parseInstant for Qt strings and
 * parseInstantMs for JSON values and string views. The main table runs the same text through both
 * and requires the same millisecond, so a change to one must be matched in the other. The last
 * test compares the results with Qt's own parser.
 */
#include "base/instant.h"

#include <gtest/gtest.h>

using namespace core;

TEST(Instant, ReadTable)
{
    // The tests run with TZ=UTC, so texts without a zone read as UTC here.
    struct Case {
        const char* text;
        const char* utc; // nullptr: no instant
    };
    // Offsets are subtracted, so 01:00 at -05:30 is 06:30 UTC. Fractions are padded or cut to
    // milliseconds: .5 becomes .500 and .123456 becomes .123. A blank may stand before the Z, but
    // not at either end of the text. A date alone means midnight, yet a date followed directly by
    // Z is refused, as are hour 24 and 29 February outside a leap year.
    const Case cases[] = {
        {"2025-03-05T09:07:00Z", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T09:07:00.123Z", "2025-03-05T09:07:00.123Z"},
        {"2025-03-05T09:07:00.123456Z", "2025-03-05T09:07:00.123Z"},
        {"2025-03-05T09:07:00.5Z", "2025-03-05T09:07:00.500Z"},
        {"2025-03-05T12:07:00+03:00", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T12:07:00+0300", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T01:00:00-05:30", "2025-03-05T06:30:00.000Z"},
        {"2025-03-05 09:07:00Z", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T09:07Z", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T09:07:00 Z", "2025-03-05T09:07:00.000Z"},
        {"20250305T090700Z", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05T09:07:00", "2025-03-05T09:07:00.000Z"},
        {"2025-03-05", "2025-03-05T00:00:00.000Z"},
        {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59.000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.000Z"},
        {"2025-02-29T00:00:00Z", nullptr},
        {"2025-13-01T00:00:00Z", nullptr},
        {"2025-03-05T24:00:00Z", nullptr},
        {"2025-03-05T09:60:00Z", nullptr},
        {"2025-03-05T09:07:00.Z", nullptr},
        {"2025-03-05T09:07:00+3", nullptr},
        {"2025-03-05Z", nullptr},
        {"2025-03-05T09:07:00Z ", nullptr},
        {" 2025-03-05T09:07:00Z", nullptr},
        {"2025-3-5T09:07:00Z", nullptr},
        {"05.03.2025", nullptr},
        {"", nullptr},
        {"soon", nullptr},
    };
    for (const auto& c : cases) {
        const auto fromQt = parseInstant(QString::fromLatin1(c.text));
        const auto fromJson = parseInstantMs(Json(c.text));
        // Both readers must refuse the text; the continue keeps the empty optionals from being
        // dereferenced below.
        if (!c.utc) {
            EXPECT_FALSE(fromQt.has_value()) << c.text;
            EXPECT_FALSE(fromJson.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(fromQt.has_value()) << c.text;
        // Qt writes the closing Z only for a UTC date-time, so this also requires the result to be
        // in UTC, whatever offset the text had.
        EXPECT_EQ(fromQt->toString(Qt::ISODateWithMs), QString::fromLatin1(c.utc)) << c.text;
        EXPECT_EQ(fromJson, fromQt->toMSecsSinceEpoch()) << c.text;
    }
}

TEST(Instant, OnlyTextsAreInstants)
{
    EXPECT_FALSE(parseInstantMs(Json()).has_value());
    // Milliseconds are what the function returns, but they are not accepted as input: a number is
    // never taken for a timestamp.
    EXPECT_FALSE(parseInstantMs(Json(1741165620000)).has_value());
    EXPECT_FALSE(parseInstantMs(Json::object()).has_value());
}

TEST(Instant, AgreesWithQtOnZonedTexts)
{
    // An independent reading of the same texts: Qt's own ISO parser.
    const char* texts[] = {"2000-01-01T00:00:00Z", "2038-01-19T03:14:08Z", "1900-03-01T12:00:00+02:00", "2099-12-31T23:59:59.999-11:00"};
    // The texts sit at awkward places: one second past the range of signed 32-bit seconds, the day
    // after 28 February in 1900, which was no leap year, and an offset that carries the last
    // moment of 2099 into the next year.
    for (const char* text : texts) {
        const QDateTime qt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
        ASSERT_TRUE(qt.isValid()) << text;
        EXPECT_EQ(parseInstantMs(std::string_view(text)), qt.toMSecsSinceEpoch()) << text;
    }
}
