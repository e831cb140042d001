/*
 * Checks the widgets that show the state of the point-of-sale connection, first by themselves and
 * then inside the wide and the compact top bar. A table holds the label, tone and icon expected
 * for each listed state; the tests move a fake connection through it or start from one state, and
 * read back what the widgets show and what they tell assistive technology. A state's words have to
 * agree between the chip, the tool tip and the accessible name. The tests that make a chip outside
 * a window call ensureTheme first, while those for the bars build a window instead.
 */
#include "pos/widgets/pos_connection_chip.h"

#include "shell/shell_frame.h"
#include "ui/status.h"

#include "support/fake_pos_connection.h"

#include "ui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using pos::client::PosConnectionState;
using ui::Icon;
using ui::StatusTone;
using testing_support::FakePosConnection;

namespace {

// What a user should meet in one state. The label is UTF-8 text, so it goes through
// QString::fromUtf8 before it is compared, and it also names the failing row through SCOPED_TRACE.
struct StateCase {
    PosConnectionState state;
    const char* label;
    StatusTone tone;
    Icon icon;
};

// Shared by three tests, so a state without a row here is left out of all three loops. The two
// loops that drive a connection begin in a state other than the first row's (discovering and
// offline), which makes each step a real change, the first one included.
const StateCase kStates[] = {
    {PosConnectionState::notApplicable, "Salon kapalı", StatusTone::neutral, Icon::noEntry},
    {PosConnectionState::discovering, "Ana bilgisayar aranıyor", StatusTone::neutral, Icon::search},
    {PosConnectionState::setupRequired, "Ana bilgisayar kurulmamış", StatusTone::warning, Icon::construction},
    {PosConnectionState::pairingRequired, "Eşleştiriliyor", StatusTone::info, Icon::link},
    {PosConnectionState::hub, "Ana bilgisayara bağlı", StatusTone::success, Icon::localNetwork},
    {PosConnectionState::cloudReadOnly, "Yalnız görüntüleme", StatusTone::warning, Icon::eye},
    {PosConnectionState::offline, "Bağlantı yok", StatusTone::danger, Icon::cloudOff},
};

// Searches the widget tree instead of asking the chip for its pill, so what is checked is the pill
// really placed in it. It returns the first match, or null when there is none.
ui::StatusPill* pillOf(QWidget* chip)
{
    return chip->findChild<ui::StatusPill*>();
}

} // namespace

TEST(PosConnectionChip, ShowsEachStatesLabelToneAndIconAndFollowsTheView)
{
    uitest::ensureTheme();
    FakePosConnection connection(PosConnectionState::discovering);
    pos::kit::PosConnectionChip chip(&connection);
    EXPECT_EQ(chip.objectName(), QStringLiteral("pos-connection-chip"));
    // One chip for the whole life of the view: every state change redraws the same widget.
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.label);
        // The checks follow with no settling between, so the chip has to be up to date by the time
        // this call returns.
        connection.setState(c.state);
        const QString label = QString::fromUtf8(c.label);
        EXPECT_EQ(chip.chip()->label(), label);
        EXPECT_EQ(chip.chip()->tone(), c.tone);
        EXPECT_EQ(chip.chip()->icon(), c.icon);
        // Has to come before pillOf: if a change added a second pill instead of redrawing the
        // first, pillOf could pick either one and hide the mistake.
        ASSERT_EQ(chip.findChildren<ui::StatusPill*>().size(), 1);
        EXPECT_EQ(pillOf(&chip)->label(), label);
        EXPECT_EQ(pillOf(&chip)->tone(), c.tone);
        EXPECT_EQ(chip.accessibleName(), label);
    }
}

TEST(PosConnectionChip, AChipIsOneLabelledNodeForAssistiveTechnology)
{
    uitest::ensureTheme();
    FakePosConnection connection(PosConnectionState::offline);
    pos::kit::PosConnectionChip chip(&connection);
    // Both the connection chip and the chip inside it are asked. The casts give the list one
    // element type.
    for (QWidget* widget : {static_cast<QWidget*>(&chip), static_cast<QWidget*>(chip.chip())}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Bağlantı yok"));
        // The chip does contain a pill widget, which Qt would normally list as a child node; with
        // no children the label is read out once, not twice.
        EXPECT_EQ(node->childCount(), 0);
    }
    // The name is asked for again after a change, so one fixed when the chip was made would fail
    // here.
    connection.setState(PosConnectionState::hub);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&chip)->text(QAccessible::Name), QStringLiteral("Ana bilgisayara bağlı"));

    pos::kit::StatusChip plain(QStringLiteral("Açık"), StatusTone::success);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->text(QAccessible::Name), QStringLiteral("Açık"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->childCount(), 0);
}

// Held by a unique_ptr so it can go first; as a plain local declared before the widgets it would
// outlive them. Afterwards the last words remain, and the chip and icon are themselves destroyed
// with no connection left.
TEST(PosConnectionChip, AConnectionGoneBeforeItsChipLeavesTheChipStanding)
{
    uitest::ensureTheme();
    auto connection = std::make_unique<FakePosConnection>(PosConnectionState::hub);
    pos::kit::PosConnectionChip chip(connection.get());
    pos::kit::PosConnectionIcon icon(connection.get());
    connection.reset();
    EXPECT_EQ(chip.chip()->label(), QStringLiteral("Ana bilgisayara bağlı"));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Ana bilgisayara bağlı"));
}

TEST(PosConnectionChip, NewIconsDrawSomething)
{
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.label);
        QImage image(48, 48, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is cleared before anything is counted.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            ui::paintIcon(painter, c.icon, QRectF(0, 0, 48, 48), Qt::black);
        }
        // Counts the pixels that are more than about half opaque. Of 48 × 48 = 2304 pixels, 41 to
        // 1151 must be inked: an icon that draws nothing gives 0 and a filled square gives 2304,
        // and both fail.
        int inked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        EXPECT_GT(inked, 40);
        EXPECT_LT(inked, 48 * 48 / 2);
    }
}

TEST(TopBars, TheTopBarShowsTheChipBeforeTheCloudStatusOnlyWhenWide)
{
    uitest::Window window(QSize(1300, 400));
    // Declared after the window, so it is destroyed first and the bar in the window's page
    // outlives it, the case tested above for a lone chip.
    FakePosConnection connection(PosConnectionState::cloudReadOnly);
    shell::TopBar::Input input;
    input.posConnection = &connection;
    auto* bar = new shell::TopBar(input);
    window.page->layout()->addWidget(bar);
    window.settle();
    ASSERT_TRUE(bar->isWide());
    auto* chip = bar->findChild<pos::kit::PosConnectionChip*>(QStringLiteral("pos-connection-chip"));
    auto* status = bar->findChild<QWidget*>(QStringLiteral("connection-status"));
    ASSERT_NE(chip, nullptr);
    ASSERT_NE(status, nullptr);
    // isVisibleTo asks whether the chip would show if the bar did, so it tells the bar's own
    // choice apart from the window being hidden.
    EXPECT_TRUE(chip->isVisibleTo(bar));
    EXPECT_EQ(chip->chip()->label(), QStringLiteral("Yalnız görüntüleme"));
    EXPECT_LT(chip->geometry().right(), status->geometry().left());

    // The same bar is narrowed, not a new one made: it has to hide the chip it already has, and
    // the pointer found above must stay valid.
    window.root->resize(900, 400);
    window.settle();
    ASSERT_FALSE(bar->isWide());
    EXPECT_FALSE(chip->isVisibleTo(bar));

    // Without a connection there is no chip at all.
    auto* plain = new shell::TopBar(shell::TopBar::Input {});
    window.page->layout()->addWidget(plain);
    window.settle();
    EXPECT_EQ(plain->findChild<QWidget*>(QStringLiteral("pos-connection-chip")), nullptr);
}

TEST(TopBars, TheCompactBarShowsTheChipAloneAndOnlyTheIconBesideASideSwitch)
{
    uitest::Window window(QSize(600, 400));
    FakePosConnection connection(PosConnectionState::offline);

    shell::CompactTopBar::Input alone;
    alone.posConnection = &connection;
    auto* chipBar = new shell::CompactTopBar(alone);
    window.page->layout()->addWidget(chipBar);
    EXPECT_NE(chipBar->findChild<QWidget*>(QStringLiteral("pos-connection-chip")), nullptr);
    EXPECT_EQ(chipBar->findChild<QWidget*>(QStringLiteral("pos-connection-icon")), nullptr);

    shell::CompactTopBar::Input switched;
    switched.posConnection = &connection;
    switched.sideSwitch = new QWidget();
    auto* iconBar = new shell::CompactTopBar(switched);
    window.page->layout()->addWidget(iconBar);
    window.settle();
    EXPECT_EQ(iconBar->findChild<QWidget*>(QStringLiteral("pos-connection-chip")), nullptr);
    auto* icon = iconBar->findChild<pos::kit::PosConnectionIcon*>(QStringLiteral("pos-connection-icon"));
    ASSERT_NE(icon, nullptr);
    for (const StateCase& c : kStates) {
        SCOPED_TRACE(c.label);
        connection.setState(c.state);
        EXPECT_EQ(icon->toolTip(), QString::fromUtf8(c.label));
        EXPECT_EQ(icon->accessibleName(), QString::fromUtf8(c.label));
        EXPECT_EQ(icon->icon(), c.icon);
        // An icon alone has no visible words, so the label must be in its tool tip and accessible
        // name, and the tone shows only as the icon's colour.
        EXPECT_EQ(icon->colour(), ui::toneColours(c.tone).foreground);
    }
}
