/*
 * Checks the JSON readers and writers the POS models are built on, mostly with tables of input and
 * expected result. Each text is parsed, handed to one reader and compared with a value, a fallback
 * or an empty optional, so that wrongly typed input ends in a known result instead of an
 * exception. The later tests cover values built on those readers: optional fields, instants,
 * cursors and entity versions. The tests share no state and can run in any order.
 */
#include "pos/models/accounts.h"
#include "pos/models/bootstrap.h"
#include "pos/models/check.h"
#include "pos/models/commands.h"
#include "pos/models/config.h"
#include "pos/models/hub.h"
#include "pos/models/reports.h"
#include "pos/models/shift.h"
#include "pos/models/staff.h"
#include "pos/models/stock.h"
#include "pos/models/wire.h"

#include "pos_test_support.h"

#include <QTimeZone>

#include <cstdlib>
#include <limits>

using namespace pos;
using pos_test::parse;
using pos_test::q;

TEST(PosWire, WireIntTakesOnlyNumbersAndTruncates)
{
    struct Case {
        const char* json;
        qint64 fallback;
        qint64 expected;
    };
    // Fallbacks differ from the expected number wherever the two could be confused: "-0.5" with
    // fallback 3 must give 0, which shows that a fraction cut to zero still counts as read.
    // Truncation goes toward zero, so -7.9 gives -7 and not -8. At the edges, 9223372036854775808
    // is one above the greatest qint64 and falls back, while -9.2233720368547758e18 rounds to
    // exactly -2^63 as a double and is accepted.
    const Case cases[] = {
        {"7", 0, 7},
        {"7.9", 0, 7},
        {"-7.9", 0, -7},
        {"2.0", 0, 2},
        {"-0.5", 3, 0},
        {"\"7\"", 5, 5},
        {"true", 5, 5},
        {"null", 5, 5},
        {"[1]", 5, 5},
        {"{\"a\":1}", 5, 5},
        // Beyond 64 bits the cast would be undefined: the fallback instead.
        {"1e300", 9, 9},
        {"-1e300", 9, 9},
        {"9223372036854775807", 0, std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", 0, std::numeric_limits<qint64>::min()},
        {"9223372036854775808", 4, 4},
        {"18446744073709551615", 4, 4},
        {"9.3e18", 4, 4},
        {"-9.2233720368547758e18", 4, std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : cases) {
        // Names the input in a failure message, since every row fails at the same assertion.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(wireInt(parse(c.json), c.fallback), c.expected);
    }
    // Same truncation and range rule as wireInt, but an empty optional takes the place of the
    // fallback, so a caller can tell unreadable input from a real 0.
    EXPECT_EQ(wireIntOrNull(parse("12.7")), 12);
    EXPECT_EQ(wireIntOrNull(parse("\"12\"")), std::nullopt);
    EXPECT_EQ(wireIntOrNull(parse("1e300")), std::nullopt);
}

TEST(PosWire, ObjectsAndStringsKeepOnlyTheirKind)
{
    // Elements of another kind are dropped, not turned into empty objects, and the inner array is
    // not searched for objects.
    const auto objects = wireObjects(parse(R"([{"a":1}, 2, "x", {"b":2}, null, [1]])"));
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], parse(R"({"a":1})"));
    EXPECT_EQ(objects[1], parse(R"({"b":2})"));
    // A single object is not taken for a list of one.
    EXPECT_TRUE(wireObjects(parse(R"({"a":1})")).empty());

    EXPECT_EQ(wireStrings(parse(R"(["A", 1, null, "B"])")), (QStringList {"A", "B"}));
    EXPECT_TRUE(wireStrings(parse(R"("A")")).isEmpty());

    EXPECT_EQ(wireObject(parse("[1]")), Json::object());
    EXPECT_EQ(wireObjectOrNull(parse("3")), std::nullopt);
    // The reader must hand out an independent value: writing 2 into the copy has to leave the
    // source at 1.
    Json source = parse(R"({"a":1})");
    Json copy = wireObject(source);
    copy["a"] = 2;
    EXPECT_EQ(source["a"], 1);

    // The converter is not run for the 5. Otherwise readInt would give its default and the list
    // would be 1, 0, 2.
    const auto list = wireList<qint64>([](const Json& o) { return readInt(o, "n"); }, parse(R"([{"n":1}, 5, {"n":2}])"));
    EXPECT_EQ(list, (QList<qint64> {1, 2}));
}

TEST(PosWire, FieldReadersGiveDefaultsForWrongTypes)
{
    // One field per JSON kind, so that each reader below can be pointed at a field of the wrong
    // kind. The text "4" is not read as a number: readInt gives its default 9.
    const Json json = parse(R"({"t":"x","n":3,"b":true,"nul":null,"num":"4","obj":{"k":1}})");
    EXPECT_EQ(readText(json, "t"), "x");
    EXPECT_EQ(readText(json, "n"), "");
    EXPECT_EQ(readText(json, "missing"), "");
    EXPECT_EQ(readTextOrNull(json, "nul"), std::nullopt);
    EXPECT_EQ(readTextOrNull(json, "n"), std::nullopt);
    EXPECT_EQ(readInt(json, "num", 9), 9);
    EXPECT_TRUE(readBool(json, "b"));
    EXPECT_FALSE(readBool(json, "t"));
    EXPECT_TRUE(readBool(json, "t", true));
    EXPECT_EQ(readBoolOrNull(json, "n"), std::nullopt);
    // Reading a non-object never throws.
    EXPECT_EQ(readText(parse("[1,2]"), "t"), "");
    EXPECT_EQ(readInt(parse("\"text\""), "n", 4), 4);
}

TEST(PosWire, PutOptionalSkipsNull)
{
    // A null Json and an empty optional are both left out, so neither "a" nor "c" appears as a
    // null field.
    Json map = Json::object();
    putOptional(map, "a", Json());
    putOptional(map, "b", Json(1));
    putOptional(map, "c", std::optional<QString>());
    putOptional(map, "d", std::optional<QString>(QStringLiteral("x")));
    EXPECT_EQ(map.dump(), R"({"b":1,"d":"x"})");
    putOptional(map, "b", Json(2)); // replaces, never duplicates a key
    EXPECT_EQ(map.dump(), R"({"b":2,"d":"x"})");
}

TEST(PosWire, JsTrimUsesTheEcmaScriptWhiteSpaceSet)
{
    struct Case {
        QString input;
        QString expected;
    };
    // QString::trimmed could not stand in here: Qt counts U+0085 as a space and U+FEFF as none,
    // while ECMAScript has it the other way round. Blanks inside the text stay.
    const Case cases[] = {
        {q("\u00A0 Masa 5\u3000"), q("Masa 5")},
        {q("\u0085x\u0085"), q("\u0085x\u0085")},
        {q("\u180Ex"), q("\u180Ex")},
        {q("   "), q("")},
        {q(""), q("")},
        {q("\t\n\v\f\r x \u1680\u2000\u200A\u2028\u2029\u202F\u205F\uFEFF"), q("x")},
        {q("a b"), q("a b")},
        {q("\u200Bx"), q("\u200Bx")}, // zero-width space is not white space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(jsTrim(c.input), c.expected);
    }
    // A text without white space at its ends comes back as the same text.
    const QString kept = QString::fromLatin1("Masa");
    // Shared data shows that no new string was allocated when there was nothing to cut.
    EXPECT_TRUE(jsTrim(kept).isSharedWith(kept));
}

TEST(PosWire, FitsPosTextCountsUtf16UnitsAfterTrimming)
{
    struct Case {
        QString text;
        qsizetype greatest;
        qsizetype least;
        bool fits;
    };
    // Both bounds are inclusive and apply to the trimmed length: " a " counts as 1, 40 letters fit
    // a limit of 40 and 41 do not. The limits stand in the order greatest, least.
    const Case cases[] = {
        {q(" a "), 40, 1, true},
        {q("   "), 40, 1, false},
        {q("ab"), 120, 2, true},
        {q("a"), 120, 2, false},
        {q("😀"), 1, 1, false}, // one character, two UTF-16 units
        {q("😀"), 2, 2, true},
        {QString(41, QLatin1Char('x')), 40, 1, false},
        {QString(40, QLatin1Char('x')), 40, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(fitsPosText(c.text, c.greatest, c.least), c.fits);
    }
}

TEST(PosWire, OptTellsNullFromAbsent)
{
    // Three states must stay apart: no key, a key with null, and a key with a value. A value of
    // the wrong type counts as present with null, not as absent.
    const auto nullStation = Opt<QString>::read(parse(R"({"stationId":null})"), "stationId");
    EXPECT_TRUE(nullStation.present());
    EXPECT_EQ(nullStation.value(), std::nullopt);
    const auto absent = Opt<QString>::read(Json::object(), "stationId");
    EXPECT_FALSE(absent.present());
    const auto wrongType = Opt<QString>::read(parse(R"({"stationId":5})"), "stationId");
    EXPECT_TRUE(wrongType.present());
    EXPECT_EQ(wrongType.value(), std::nullopt);

    // Writing keeps the distinction: null becomes an explicit null field, absent leaves the map as
    // it was.
    Json written = Json::object();
    nullStation.writeTo(written, "stationId");
    EXPECT_EQ(written.dump(), R"({"stationId":null})");
    Json untouched = Json::object();
    absent.writeTo(untouched, "stationId");
    EXPECT_EQ(untouched.dump(), "{}");

    EXPECT_EQ(Opt<QString>(QStringLiteral("x")).toString(), "Opt(x)");
    EXPECT_EQ(Opt<QString>::null().toString(), "Opt(null)");
    EXPECT_EQ(Opt<qint64>::absent().toString(), "Opt.absent()");
    EXPECT_EQ(Opt<qint64>(5), Opt<qint64>(5));
    EXPECT_NE(Opt<qint64>(5), Opt<qint64>(6));
    EXPECT_NE(Opt<qint64>::null(), Opt<qint64>::absent());
    EXPECT_EQ(Opt<qint64>::null(), Opt<qint64>::ofNullable(std::nullopt));
}

TEST(PosWire, ParseInstant)
{
    struct Case {
        const char* text;
        const char* utc; // nullptr: does not parse
    };
    // The offset is subtracted to reach UTC, so 10:00 at +03:00 is 07:00 and 10:00 at -01 is
    // 11:00. Digits beyond milliseconds are cut: .012345 becomes .012. Dates that do not exist,
    // hour 25, offset minutes of 75 and a zone after a bare date are refused.
    const Case cases[] = {
        {"2024-03-05T10:00:00+03:00", "2024-03-05T07:00:00.000Z"},
        {"2024-03-05T10:00:00+0300", "2024-03-05T07:00:00.000Z"},
        {"2024-03-05T10:00:00-01", "2024-03-05T11:00:00.000Z"},
        {"2024-03-05T07:08:09.012345Z", "2024-03-05T07:08:09.012Z"},
        {"2024-03-05T07:08:09.5Z", "2024-03-05T07:08:09.500Z"},
        {"2024-03-05 07:08Z", "2024-03-05T07:08:00.000Z"},
        {"2024-03-05", "2024-03-05T00:00:00.000Z"}, // local time; the tests run in UTC
        {"2024-03-05T07:08:09", "2024-03-05T07:08:09.000Z"},
        {"yesterday", nullptr},
        {"2024-02-30T00:00:00Z", nullptr},
        {"2024-03-05T25:00:00Z", nullptr},
        {"2024-03-05T10:00:00+03:75", nullptr},
        {"2024-03-05Z", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseInstant(QString::fromLatin1(c.text));
        if (!c.utc) {
            EXPECT_EQ(parsed, std::nullopt);
            continue;
        }
        // An assertion that leaves the test, because the lines below dereference the optional.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        EXPECT_EQ(formatInstant(*parsed), QString::fromLatin1(c.utc));
    }
    EXPECT_EQ(parseInstant(std::nullopt), std::nullopt);
}

TEST(PosWire, FormatInstantWritesUtcWithMilliseconds)
{
    // The offset is given in seconds: three hours east turns 10:08:09.012 into 07:08:09.012.
    const QDateTime instant(QDate(2024, 3, 5), QTime(10, 8, 9, 12), QTimeZone(3 * 3600));
    EXPECT_EQ(formatInstant(instant), "2024-03-05T07:08:09.012Z");
    // The year is padded to four digits.
    EXPECT_EQ(formatInstant(QDateTime(QDate(987, 1, 2), QTime(0, 0), Qt::UTC)), "0987-01-02T00:00:00.000Z");
}

TEST(PosWire, CursorsAndEntityVersionsOrderByEpochFirst)
{
    // The sequence decides only within one epoch: {1, 900} comes before {2, 1} although 900 is
    // greater.
    const PosCursor later {2, 1};
    const PosCursor earlier {1, 900};
    EXPECT_LT(earlier, later);
    EXPECT_EQ(later.wire(), "2.1");
    EXPECT_EQ((PosCursor {3, 1042}).toString(), "3.1042");
    // A sequence of the wrong type reads as 0 and does not spoil the epoch beside it.
    EXPECT_EQ(PosCursor::fromJson(parse(R"({"hubEpoch":3,"seq":"9"})")), (PosCursor {3, 0}));
    EXPECT_EQ(later.toJson().dump(), R"({"hubEpoch":2,"seq":1})");

    // Strictly greater: an equal version does not count as newer.
    EXPECT_TRUE((PosEntityVersion {1, 5}) > (PosEntityVersion {1, 4}));
    EXPECT_FALSE((PosEntityVersion {1, 5}) > (PosEntityVersion {1, 5}));
    EXPECT_TRUE((PosEntityVersion {2, 1}) > (PosEntityVersion {1, 99}));
    EXPECT_EQ((PosEntityVersion {1, 5}).toString(), "(1, 5)");
}
