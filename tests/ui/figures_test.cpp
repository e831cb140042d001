// Numbers that stand in columns keep their digits in columns: money texts, count badges and
// figure tiles draw the ten digits at one width, at the size and weight they asked for.

#include "pos/widgets/figure_tiles.h"
#include "pos/widgets/money_widgets.h"
#include "ui/figures.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

/// The widest and narrowest advance among the ten digits.
std::pair<double, double> digitSpread(const QFont& font)
{
    const QFontMetricsF metrics(font);
    double narrowest = 1e9;
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const double advance = metrics.horizontalAdvance(QChar::fromLatin1(digit));
        narrowest = std::min(narrowest, advance);
        widest = std::max(widest, advance);
    }
    return {narrowest, widest};
}

bool digitsShareOneWidth(const QFont& font)
{
    const auto [narrowest, widest] = digitSpread(font);
    return narrowest > 0 && widest - narrowest < 0.01;
}

TEST(TabularFigures, DigitsShareOneWidthAtTheAskedSizeAndWeight)
{
    ASSERT_TRUE(ui::loadAppFonts());
    const QFont plain = ui::appFont(13, QFont::Bold);
    // Without the figure family the interface's digits differ: the check below would see a revert.
    EXPECT_FALSE(digitsShareOneWidth(plain)) << "the interface family's own digits are proportional";

    const QFont figures = ui::tabularFigures(plain);
    EXPECT_EQ(QFontInfo(figures).family(), QString::fromLatin1(ui::kFigureFamily)) << "the figure family is installed";
    EXPECT_TRUE(digitsShareOneWidth(figures));
    EXPECT_DOUBLE_EQ(figures.pointSizeF(), plain.pointSizeF());
    EXPECT_EQ(figures.weight(), plain.weight());
}

TEST(TabularFigures, MoneyTextsCountBadgesAndTilesUseThem)
{
    ASSERT_TRUE(ui::loadAppFonts());
    pos::kit::MoneyText small(123456);
    EXPECT_TRUE(digitsShareOneWidth(small.label()->font()));
    pos::kit::MoneyText large(-99, pos::kit::MoneyText::Options {true});
    EXPECT_TRUE(digitsShareOneWidth(large.label()->font()));
    // A font the caller chooses keeps its size and gets the same figures.
    pos::kit::MoneyText chosen(5000, pos::kit::MoneyText::Options {false, ui::appFont(24, QFont::ExtraBold)});
    EXPECT_TRUE(digitsShareOneWidth(chosen.label()->font()));
    EXPECT_DOUBLE_EQ(chosen.label()->font().pointSizeF(), ui::appFont(24, QFont::ExtraBold).pointSizeF());

    ui::CountBadge badge(17, ui::palette::danger);
    EXPECT_TRUE(digitsShareOneWidth(badge.font()));

    pos::kit::PosFigure tile(QStringLiteral("Nakit satış"), QStringLiteral("1.500,00 TL"));
    ui::ElidedLabel* value = nullptr;
    for (ui::ElidedLabel* label : tile.findChildren<ui::ElidedLabel*>())
        if (label->text() == QStringLiteral("1.500,00 TL"))
            value = label;
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(digitsShareOneWidth(value->font()));
}

// A tile updated in place speaks as one made with that value: the label as given, not in the
// capitals it is drawn in (screen readers and the end-to-end run find figures by that name).
TEST(PosFigure, ATileUpdatedInPlaceSpeaksAsANewOne)
{
    pos::kit::PosFigure made(QStringLiteral("Ciro"), QStringLiteral("400,00 TL"));
    pos::kit::PosFigure updated(QStringLiteral("Ciro"), QString());
    updated.setValue(QStringLiteral("400,00 TL"));
    EXPECT_EQ(made.accessibleName(), QStringLiteral("Ciro: 400,00 TL"));
    EXPECT_EQ(updated.accessibleName(), made.accessibleName());
    EXPECT_EQ(updated.shownLabel(), QStringLiteral("CİRO"));
}

} // namespace
