/*
 * Checks the readers that turn loosely typed JSON into text, integers and doubles, and the
 * conversion between kuruş amounts and Turkish lira text. A value of the wrong type or out of
 * range is expected to give the caller's fallback, an empty container or an empty optional, not an
 * exception. Larger sets of cases are tables run through one loop that streams the failing input.
 * The locale test changes process-wide state, LOCPATH and LC_NUMERIC, and puts both back before it
 * checks results.
 */
#include "base/json.h"
#include "base/money.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace core;

TEST(JsonReaders, ObjAndRowsCopyOnlyMaps)
{
    EXPECT_EQ(obj(Json::array({1, 2})), Json::object());
    EXPECT_EQ(obj(Json()), Json::object());
    // The copy must be independent: writing 2 into it leaves the source at 1.
    Json source = {{"a", 1}};
    Json copy = obj(source);
    copy["a"] = 2;
    EXPECT_EQ(source["a"], 1);

    EXPECT_TRUE(rows(Json {{"a", 1}}).empty());
    // The 3 and the null are dropped, so the object with id 2 moves from index 3 to index 1.
    const auto list = rows(Json::parse(R"([{"id":1}, 3, null, {"id":2}])"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1]["id"], 2);
}

TEST(JsonReaders, TextOf)
{
    EXPECT_EQ(textOf(Json()), QString());
    EXPECT_EQ(textOf(Json(), QStringLiteral("x")), QStringLiteral("x"));
    // An empty string is a value of its own; of the values here, null alone takes the fallback.
    EXPECT_EQ(textOf(Json(""), QStringLiteral("x")), QString());
    EXPECT_EQ(textOf(Json(12)), QStringLiteral("12"));
    EXPECT_EQ(textOf(Json(12.5)), QStringLiteral("12.5"));
    EXPECT_EQ(textOf(Json(true)), QStringLiteral("true"));
    EXPECT_EQ(textOf(Json("İşçi")), QStringLiteral("İşçi"));
}

TEST(JsonReaders, IntegerTable)
{
    struct Case {
        Json value;
        qint64 fallback;
        qint64 expected;
    };
    // Numbers are cut toward zero (42.9 gives 42, -42.9 gives -42), but text must be a whole
    // number, so "4.2" gives the fallback 0 and not 4. A boolean is no number either. The unsigned
    // 18446744073709551615 would turn into -1 if it were simply cast to signed.
    const Case cases[] = {
        {"42", 0, 42},
        {42.9, 0, 42},
        {-42.9, 0, -42},
        {"4.2", 0, 0},
        {true, 7, 7},
        {Json(), 5, 5},
        {"", 3, 3},
        {"letters", 1, 1},
        {"-17", 0, -17},
        {" 8 ", 0, 8},
        // beyond 64 bits: no overflow, the fallback
        {1e19, 9, 9},
        {-1e300, 9, 9},
        {Json(std::uint64_t(18446744073709551615ull)), 9, 9},
        {"99999999999999999999", 9, 9},
        {"9223372036854775807", 0, std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integer(c.value, c.fallback), c.expected) << c.value.dump();
}

TEST(JsonReaders, NumberTable)
{
    EXPECT_EQ(number(Json("3,5"), 1.0), 1.0);
    EXPECT_EQ(number(Json("3.5"), 1.0), 3.5);
    EXPECT_EQ(number(Json(4), 1.0), 4.0);
    // strtod would read this as 16; hexadecimal text is refused here.
    EXPECT_EQ(number(Json("0x10"), 1.0), 1.0);
    EXPECT_EQ(number(Json(), 2.5), 2.5);
    EXPECT_EQ(number(Json(false), 2.5), 2.5);
    EXPECT_EQ(number(Json(" -2.5e1 "), 1.0), -25.0);
    EXPECT_EQ(number(Json("+1.5"), 1.0), 1.5);
    // One leading plus is accepted, a second sign after it is not.
    EXPECT_EQ(number(Json("+-1.5"), 1.0), 1.0);
    // The value exceeds a double's range and gives the fallback, not infinity.
    EXPECT_EQ(number(Json("1e400"), 1.0), 1.0);
    EXPECT_EQ(number(Json(""), 1.0), 1.0);
    EXPECT_EQ(number(Json("12abc"), 1.0), 1.0);
}

// A Qt application adopts the desktop's locale for the C library; on a Turkish desktop that
// makes the decimal separator a comma. The cloud's "3.5" must still read as three and a half.
TEST(JsonReaders, NumberIgnoresTheProcessLocale)
{
    // The locale is compiled into a temporary directory, so the test does not depend on the
    // machine having it installed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("tr_TR"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                  dir.filePath(QStringLiteral("tr_TR.UTF-8"))});
    if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0)
        GTEST_SKIP() << "cannot build the Turkish locale here";
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    // The C library looks for compiled locales in LOCPATH, so it must be set before setlocale asks
    // for the Turkish one.
    qputenv("LOCPATH", dir.path().toLocal8Bit());
    // Copied into a string, because a later setlocale call may overwrite the text this one
    // returns.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const bool switched = std::setlocale(LC_NUMERIC, "tr_TR.UTF-8") != nullptr;
    double viaStrtod = 0;
    double viaReader = 0;
    if (switched) {
        viaStrtod = std::strtod("3.5", nullptr);
        viaReader = number(Json("3.5"), 1.0);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    // A null array means the variable was not set at all, which differs from set but empty.
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    if (!switched)
        GTEST_SKIP() << "the Turkish locale did not load";
    // With a comma as separator strtod stops at the point and returns 3. Without this check, a
    // switch that had no effect would let the reader pass unnoticed.
    EXPECT_EQ(viaStrtod, 3.0); // the locale really is in force
    EXPECT_EQ(viaReader, 3.5);
}

TEST(JsonReaders, FieldNeverInsertsOrThrows)
{
    const Json o = {{"name", "Ali"}};
    EXPECT_EQ(textAt(o, "name"), QStringLiteral("Ali"));
    EXPECT_TRUE(field(o, "missing").is_null());
    EXPECT_TRUE(field(Json::array(), "x").is_null());
    EXPECT_TRUE(parseJson("{broken").is_null());
    EXPECT_EQ(parseJson(R"({"a":1})")["a"], 1);
}

TEST(Money, FormatTable)
{
    // Amounts are whole kuruş, even as text: "1999" is 19,99 lira. The smallest qint64 has no
    // positive counterpart, so negating it before formatting would overflow.
    const std::pair<Json, const char*> cases[] = {
        {123456, "₺1.234,56"},
        {5, "₺0,05"},
        {-1250, "-₺12,50"},
        {Json(), "₺0,00"},
        {0, "₺0,00"},
        {"1999", "₺19,99"},
        {100000000, "₺1.000.000,00"},
        {"abc", "₺0,00"},
        {std::numeric_limits<qint64>::min(), "-₺92.233.720.368.547.758,08"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(money(value), QString::fromUtf8(expected)) << value.dump();
}

TEST(Money, ParseAcceptedTable)
{
    // A single point is read by the digits after it: three make it a thousands mark ("1.234" is
    // 1234 lira, 123400 kuruş), one or two make it a decimal mark ("12.5" is 1250). "-0,50" keeps
    // its sign although its whole part is zero.
    const std::pair<const char*, qint64> cases[] = {
        {"1.234,56", 123456}, {"1234,5", 123450}, {"12,00", 1200}, {"12.50", 1250}, {"12.5", 1250}, {"12", 1200}, {"1.234", 123400},   {"1.23", 123},
        {"₺ 45", 4500},       {"-3,2", -320},     {"-0,50", -50},  {"0", 0},        {"0,0", 0},     {"0.00", 0},  {" 1 234 ", 123400},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = parseMoney(QString::fromUtf8(text));
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(Money, ParseRejectedTable)
{
    // "92233720368547758,08" is 9223372036854775808 kuruş, one more than a qint64 holds.
    const char* cases[] = {"", "12,345", "1.23,4", "1,2,3", "12.345.6", "+5", "12 TL", ",", "-", "99999999999999999999", "92233720368547758,08",
                           // digits of other scripts are no amount (they once read as 0 kuruş)
                           "12,٥", "١٢", "١٢.٥٠"};
    for (const char* text : cases)
        EXPECT_FALSE(parseMoney(QString::fromUtf8(text)).has_value()) << text;
}

TEST(JsonReaders, OutsideJsonNestedTooDeeplyIsMalformed)
{
    const auto nested = [](int levels, char open, char close) { return std::string(levels, open) + std::string(levels, close); };
    EXPECT_TRUE(core::parseJson(nested(core::kMaxJsonDepth, '[', ']')).is_array());
    EXPECT_TRUE(core::parseJson(nested(core::kMaxJsonDepth + 1, '[', ']')).is_null());
    // Tens of thousands of levels ended in a stack overflow; now they are simply refused.
    EXPECT_TRUE(core::parseJson(nested(60000, '[', ']')).is_null());
    EXPECT_TRUE(core::parseJson(std::string(60000, '[')).is_null());
    // Brackets inside strings are text, escaped quotes included.
    const std::string text = R"({"a":")" + std::string(1000, '[') + R"(\"[[["})";
    // The object is one level deep although its string holds 1003 brackets. If the escaped quote
    // ended the string, the three brackets after it would count as levels.
    EXPECT_TRUE(core::parseJson(text).is_object());
    EXPECT_FALSE(core::nestedDeeperThan(text, 1));
    EXPECT_TRUE(core::nestedDeeperThan(R"({"a":{"b":1}})", 1));
}
