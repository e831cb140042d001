// The money text of the point of sale, the reader of typed amounts and the keypad step.

#include "base/money.h"
#include "domain/pos/keypad.h"
#include "kit_support.h"
#include "pos/models/display_texts.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

using kit_test::q;

namespace {

// Checks how typed text becomes a kuruş amount, how an amount is written out, and how one keypad
// key changes an amount. The parser and the keypad are driven by value tables: gtest makes one
// test of each row, the TEST_P body reads it through GetParam, and a PrintTo overload labels it.
// Formatter, percent text and discount labels are compared directly, and a round trip ties the
// formatter to the parser. Amounts are whole kuruş, a hundredth of a lira, so no expectation
// depends on floating-point rounding.
struct ParseCase {
    const char* input;
    // std::nullopt means the text is refused, which is not the same as zero: "-" reads as 0, the
    // empty text is refused.
    std::optional<qint64> expected;
};

/// Readable, stable names for the cases (the default prints the pointer's bytes).
std::string ascii(const char* text)
{
    std::string out;
    // Where plain char is signed, UTF-8 bytes above 0x7F are negative and would pass the
    // comparison without the cast. Each such byte gives its own underscore, so "12 ₺" becomes
    // "12____": one for the space, three for the sign.
    for (const char* p = text; *p; ++p)
        out += (static_cast<unsigned char>(*p) < 0x80 && *p != ' ') ? *p : '_';
    return out;
}

// gtest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << "input=" << ascii(c.input);
}

class ParseKurus : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseKurus, ReadsTypedAmounts)
{
    const ParseCase& c = GetParam();
    EXPECT_EQ(core::parseKurus(q(c.input)), c.expected) << c.input;
}

// A single dot groups thousands when three digits follow and marks decimals when one or two do:
// "1.505" is 150500, "12.5" is 1250. A comma takes at most two decimals, so "12,345" is refused.
// Thirteen whole digits pass, fourteen do not.
INSTANTIATE_TEST_SUITE_P(Table, ParseKurus,
                         ::testing::Values(
                             // Grouped thousands, comma decimals, the lira sign only after the figure, a lone decimal part.
                             ParseCase {"1.234,56", 123456}, ParseCase {"1234,5", 123450}, ParseCase {"12,5 TL", 1250}, ParseCase {"12TL", 1200},
                             ParseCase {"12 ₺", 1200}, ParseCase {"₺12", std::nullopt}, ParseCase {"12 tl", std::nullopt}, ParseCase {",5", 50},
                             ParseCase {"12.", 1200}, ParseCase {"1.505", 150500}, ParseCase {"1,2,3", std::nullopt},
                             ParseCase {"12,345", std::nullopt}, ParseCase {"1.23.4", std::nullopt}, ParseCase {"-7,5", -750}, ParseCase {"-", 0},
                             ParseCase {"TL", std::nullopt}, ParseCase {"12345678901234", std::nullopt}, ParseCase {"12\u00A0345", std::nullopt},
                             // Separators, leading zeros, limits, the Turkish comma.
                             ParseCase {"  1 234,50  ", 123450}, ParseCase {"12.5", 1250}, ParseCase {"12.50", 1250},
                             ParseCase {"1.234.567", 123456700}, ParseCase {"007", 700}, ParseCase {"0,07", 7}, ParseCase {"00,00", 0},
                             ParseCase {"1234567890123", 123456789012300}, ParseCase {"9999999999999,99", 999999999999999},
                             ParseCase {"1.234", 123400}, ParseCase {"1.2345", std::nullopt}, ParseCase {"12,", 1200},
                             ParseCase {"--5", std::nullopt}, ParseCase {"5-", std::nullopt}, ParseCase {"", std::nullopt},
                             ParseCase {"   ", std::nullopt}, ParseCase {"١٢", std::nullopt}, ParseCase {"12,5TL", 1250},
                             ParseCase {"12,5 TL ", 1250}, ParseCase {"abc", std::nullopt}, ParseCase {"-0,01", -1}, ParseCase {"1.23,4", 12340},
                             ParseCase {"+5", std::nullopt}));

TEST(FormatKurus, GroupsLiraAndWritesTwoKurusDigits)
{
    EXPECT_EQ(core::formatKurus(0), q("0,00 TL"));
    EXPECT_EQ(core::formatKurus(5), q("0,05 TL"));
    EXPECT_EQ(core::formatKurus(123456), q("1.234,56 TL"));
    EXPECT_EQ(core::formatKurus(-250), q("-2,50 TL"));
    // The whole-lira part is 0 here and an integer zero carries no sign, so the minus has to come
    // from the amount itself.
    EXPECT_EQ(core::formatKurus(-1), q("-0,01 TL"));
    EXPECT_EQ(core::formatKurus(100000, false), q("1.000,00"));
    EXPECT_EQ(core::formatKurus(123456789), q("1.234.567,89 TL"));
}

TEST(FormatKurus, TheExtremesOf64BitsDoNotOverflow)
{
    // The smallest value has no positive counterpart in 64 bits, so negating it before splitting
    // off the digits would overflow.
    EXPECT_EQ(core::formatKurus(std::numeric_limits<qint64>::min()), q("-92.233.720.368.547.758,08 TL"));
    EXPECT_EQ(core::formatKurus(std::numeric_limits<qint64>::max(), false), q("92.233.720.368.547.758,07"));
}

TEST(FormatKurus, ReadsBackWhatItWrites)
{
    // The extremes tested above cannot join this list: their 17 whole digits exceed the thirteen
    // the parser takes.
    for (qint64 amount : {qint64(0), qint64(1), qint64(99), qint64(100), qint64(123456), qint64(-98765), qint64(100000000)})
        EXPECT_EQ(core::parseKurus(core::formatKurus(amount)), amount) << amount;
}

struct KeyCase {
    qint64 value;
    const char* key;
    qint64 largest;
    qint64 expected;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << "value=" << c.value << ",key=" << ascii(c.key) << ",largest=" << c.largest;
}

class KeypadPress : public ::testing::TestWithParam<KeyCase> { };

TEST_P(KeypadPress, StepsOneKey)
{
    const KeyCase& c = GetParam();
    EXPECT_EQ(domain::keypadPress(c.value, q(c.key), c.largest), c.expected) << c.value << " " << c.key;
}

// A digit appends itself and "00" multiplies by 100, unless the result passes the largest value:
// 500 with "0" reaches 5000 exactly, 600 would give 6000 and stays 600. In the last two rows the
// step itself would exceed 64 bits, so the limit has to be tested before multiplying.
INSTANTIATE_TEST_SUITE_P(Table, KeypadPress,
                         ::testing::Values(KeyCase {0, "1", 100000, 1}, KeyCase {1, "2", 100000, 12}, KeyCase {12, "5", 100000, 125},
                                           KeyCase {125, "00", 100000, 12500}, KeyCase {600, "0", 5000, 600}, KeyCase {500, "0", 5000, 5000},
                                           KeyCase {0, "⌫", 5000, 0}, KeyCase {125, "⌫", 5000, 12}, KeyCase {125, "C", 5000, 0},
                                           KeyCase {125, "x", 5000, 125}, KeyCase {125, "", 5000, 125}, KeyCase {125, "10", 5000, 125},
                                           KeyCase {0, "0", 5000, 0}, KeyCase {0, "00", 5000, 0}, KeyCase {5000, "C", 100, 0},
                                           KeyCase {std::numeric_limits<qint64>::max() / 5, "00", std::numeric_limits<qint64>::max(),
                                                    std::numeric_limits<qint64>::max() / 5},
                                           KeyCase {std::numeric_limits<qint64>::max() / 10, "9", std::numeric_limits<qint64>::max(),
                                                    std::numeric_limits<qint64>::max() / 10}));

TEST(PercentText, BasisPointsAsTurkishPercent)
{
    EXPECT_EQ(pos::posPercentText(1000), q("10"));
    // 100 basis points are one percent; 12,50 loses its trailing zero, while 12,05 below keeps the
    // inner one.
    EXPECT_EQ(pos::posPercentText(1250), q("12,5"));
    EXPECT_EQ(pos::posPercentText(1205), q("12,05"));
    EXPECT_EQ(pos::posPercentText(5), q("0,05"));
    pos::PosDiscount percent;
    percent.kind = pos::PosDiscountKind::percent;
    percent.value = 500;
    EXPECT_EQ(pos::posDiscountLabel(percent), q("\u2212%5"));
    percent.value = 1205;
    EXPECT_EQ(pos::posDiscountLabel(percent), q("\u2212%12,05"));
    pos::PosDiscount amount;
    amount.kind = pos::PosDiscountKind::amount;
    // The unit of value follows the kind: 2500 is 25,00 TL here, but would be 25 percent for the
    // other kind.
    amount.value = 2500;
    EXPECT_EQ(pos::posDiscountLabel(amount), q("\u221225,00 TL"));
}

} // namespace
