// The statement views' shared pieces: tiles and their rows, money lines and their tones, two-line
// rows, the overflow menu and the table that scrolls sideways in a narrow space.

#include "ui/buttons.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "ui/ui_fixture.h"
#include "widgets/statement_kit.h"
#include "support/utf8.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Builds each piece on its own, without a server, and reads back its geometry, texts and colours.
// The tile layout test is fed by threeTiles, whose captions are long, empty and short, so heights
// that followed the content would come out unequal. Every test calls uitest::ensureTheme before it
// makes a widget, and the tests that measure first show the widget and let events run, because a
// layout has not placed its children before that. Amounts are whole kuruş, a hundredth of a lira,
// so 12345 reads 123,45 ₺.
std::vector<StatementTileData> threeTiles()
{
    return {{q("Ciro"), q("1.500,00 ₺"), q("Önceki döneme göre +50%"), q("t1")},
            {q("Sipariş"), q("12"), QString(), q("t2")},
            {q("İptal"), q("1"), q("25,00 ₺"), q("t3")}};
}

} // namespace

TEST(StatementPieces, CompactTilesGoTwoToARowAndALastOneKeepsHalfTheWidth)
{
    uitest::ensureTheme();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* tiles = new StatementTiles(threeTiles(), true);
    layout->addWidget(tiles);
    // The stretch takes the spare height of the 600 px host, so the rows of tiles are not spread
    // out to fill it.
    layout->addStretch();
    host.resize(400, 600);
    host.show();
    QApplication::processEvents();
    const auto& list = tiles->tiles();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->y(), list[1]->y());
    EXPECT_GT(list[2]->y(), list[0]->y());
    EXPECT_EQ(list[0]->width(), list[1]->width());
    EXPECT_EQ(list[2]->width(), list[0]->width());
    EXPECT_EQ(list[2]->x(), list[0]->x());
    EXPECT_EQ(list[1]->x() - (list[0]->x() + list[0]->width()), 8);
    // The pair of a row is as tall as the taller one, whether it has a caption or not.
    EXPECT_EQ(list[0]->height(), list[1]->height());
    EXPECT_EQ(list[1]->caption(), QString());
    EXPECT_EQ(list[0]->caption(), q("Önceki döneme göre +50%"));

    auto* wide = new StatementTiles(threeTiles(), false);
    layout->insertWidget(0, wide);
    QApplication::processEvents();
    const auto& row = wide->tiles();
    EXPECT_EQ(row[0]->y(), row[2]->y());
    EXPECT_EQ(row[1]->x() - (row[0]->x() + row[0]->width()), 12);
    // Three tiles share what two gaps of 12 leave, which need not divide by three: 352 px would
    // give 117, 117 and 118. Hence the tolerance of one pixel.
    EXPECT_LE(std::abs(row[0]->width() - row[2]->width()), 1);

    // Without tiles the widget hides itself, so a layout keeps no empty strip for it.
    auto* none = new StatementTiles({}, false);
    layout->addWidget(none);
    QApplication::processEvents();
    EXPECT_FALSE(none->isVisibleTo(&host));
}

TEST(StatementPieces, TileValueShrinksToFitInsteadOfBeingCut)
{
    uitest::ensureTheme();
    StatementTile tile({q("Ciro"), q("12.345.678.901,23 ₺"), QString(), {}});
    tile.resize(120, 100);
    tile.show();
    QApplication::processEvents();
    auto* value = tile.findChild<FitText*>();
    ASSERT_NE(value, nullptr);
    EXPECT_LT(value->shownScale(), 1.0);
    // The value's own font is scaled here by shownScale to get the size it is drawn in; the extra
    // pixel below allows for rounding.
    QFont drawn = value->font();
    drawn.setPointSizeF(drawn.pointSizeF() * value->shownScale());
    EXPECT_LE(QFontMetricsF(drawn).horizontalAdvance(value->text()), value->width() + 1);
    tile.resize(600, 100);
    QApplication::processEvents();
    // The shrinking is worked out anew for each width, so with enough room the scale returns to
    // exactly 1.
    EXPECT_EQ(value->shownScale(), 1.0);
}

TEST(StatementPieces, AmountLinesTakeTheirToneOnlyWhenAskedAndNeverForZero)
{
    uitest::ensureTheme();
    const QColor red = ui::toneColours(ui::StatusTone::danger).foreground;
    const QColor green = ui::toneColours(ui::StatusTone::success).foreground;
    // The tones are pinned to literal colours because the checks below take their expected colours
    // from the theme as well and would follow any change of it.
    EXPECT_EQ(red, QColor(0xB4, 0x2E, 0x2E));
    EXPECT_EQ(green, QColor(0x12, 0x7A, 0x45));

    // The two flags are bold, then toned. The amount is written with a real minus sign, not a
    // hyphen, so a comparison with "-25,00 ₺" would fail.
    StatementAmountLine toned(q("= Dönem sonu"), -2500, true, true);
    EXPECT_EQ(toned.amountText(), q("−25,00 ₺"));
    EXPECT_EQ(toned.amountColour(), red);
    EXPECT_TRUE(toned.amountBold());
    StatementAmountLine plain(q("= Dönem sonu"), -2500, true, false);
    EXPECT_EQ(plain.amountColour(), ui::palette::ink);
    StatementAmountLine zero(q("Dönem başı"), 0, true, true);
    EXPECT_EQ(zero.amountColour(), ui::palette::ink);
    StatementAmountLine positive(q("Dönem başı"), 1, false, true, q("ayrıntı"));
    EXPECT_EQ(positive.amountColour(), green);
    EXPECT_FALSE(positive.amountBold());
    EXPECT_EQ(positive.detailText(), q("ayrıntı"));
    StatementAmountLine emptyDetail(q("x"), 1, false, false, QString());
    EXPECT_EQ(emptyDetail.detailText(), QString());
}

TEST(StatementPieces, TwoLineRowsRunTheirTapOnlyWhenGiven)
{
    uitest::ensureTheme();
    int taps = 0;
    StatementTwoLineRow row(q("#K-1 · Trendyol Go"), q("05.03 11:00 · Online · Teslim edildi"), 12345, false, std::nullopt, [&] { ++taps; });
    row.resize(360, 60);
    row.show();
    QApplication::processEvents();
    EXPECT_GE(row.height(), 48);
    EXPECT_EQ(row.amountText(), q("123,45 ₺"));
    EXPECT_FALSE(row.hasTrailing());
    uitest::click(&row);
    EXPECT_EQ(taps, 1);

    // This row gets no tap function, so the click on it must pass without effect. Its fourth
    // argument asks for the tone, which turns −5 red.
    StatementTwoLineRow still(q("a"), q("b"), -5, true, q("Bakiye 1,00 ₺"));
    still.show();
    uitest::click(&still);
    EXPECT_EQ(still.trailingText(), q("Bakiye 1,00 ₺"));
    EXPECT_EQ(still.amountColour(), ui::toneColours(ui::StatusTone::danger).foreground);
}

TEST(StatementPieces, OverflowMenuDisablesEntriesWithoutAnAction)
{
    uitest::ensureTheme();
    int refreshes = 0;
    StatementOverflowMenu menu(
        {{q("refresh"), q("Yenile"), ui::Icon::refresh, [&] { ++refreshes; }}, {q("excel"), q("Excel indir"), ui::Icon::table, {}}},
        q("sales-more-actions"));
    menu.show();
    EXPECT_EQ(menu.button()->objectName(), q("sales-more-actions"));
    EXPECT_EQ(menu.button()->toolTip(), q("Diğer işlemler"));
    QMenu* opened = menu.openMenu();
    ASSERT_NE(opened, nullptr);
    EXPECT_GE(opened->minimumWidth(), 200);
    // An entry's action is named "statement-more-" followed by the key it was given.
    auto* excel = opened->findChild<QAction*>(q("statement-more-excel"));
    auto* refresh = opened->findChild<QAction*>(q("statement-more-refresh"));
    ASSERT_TRUE(excel && refresh);
    EXPECT_FALSE(excel->isEnabled());
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_EQ(excel->text(), q("Excel indir"));
    excel->trigger(); // a disabled entry runs nothing
    refresh->trigger();
    EXPECT_EQ(refreshes, 1);
    opened->close();
}

TEST(StatementPieces, TablesScrollSidewaysOnlyBelowTheirMinimumWidth)
{
    uitest::ensureTheme();
    auto* table = new QWidget;
    StatementTableFrame* frame = statementTable(table, 900);
    frame->resize(700, 300);
    frame->show();
    QApplication::processEvents();
    EXPECT_TRUE(frame->scrollsSideways());
    EXPECT_EQ(table->width(), 900);
    EXPECT_EQ(frame->scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Exactly 900 already counts as wide enough, and the table gets the full 300 px of height
    // because no scroll bar takes any of it.
    frame->resize(900, 300);
    QApplication::processEvents();
    EXPECT_FALSE(frame->scrollsSideways());
    EXPECT_EQ(table->width(), 900);
    EXPECT_EQ(table->height(), 300);
    frame->resize(1200, 300);
    QApplication::processEvents();
    EXPECT_EQ(table->width(), 1200);
    // The frame was made without a parent, so nothing else deletes it.
    delete frame;
}
