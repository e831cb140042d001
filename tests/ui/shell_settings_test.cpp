// The settings hub inside the shell: the receipt settings, where the printer is chosen (and an
// order's detail then prints on it), and the shortcut help with the side keys the top bar shows.

#include "shell/desktop_shell.h"

#include "base/preferences.h"
#include "cloud/workspace.h"
#include "domain/shell_destinations.h"
#include "features/orders/order_dialog.h"
#include "features/settings/settings_view.h"
#include "net/http_client.h"
#include "support/recording_spooler.h"
#include "pos/client/pos_connection.h"
#include "pos/widgets/pos_connection_chip.h"
#include "printing/receipt_printing.h"
#include "support/fake_cloud.h"
#include "support/fake_pos_connection.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/utf8.h"
#include "ui/text.h"
#include "destination_alias.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace testing_support;
using testing_support::RecordingSpooler;

namespace {

// Serves twice: as the cloud's answer for o-5 and as the order the dialog is opened with, so both
// agree on id, version and amounts. The single item, 1 x 25000, adds up to totalKurus; change the
// two together.
Json order()
{
    return {{"id", "o-5"},
            {"displayCode", "K-5"},
            {"restaurantId", "rest-1"},
            {"status", "PREPARING"},
            {"source", "YEMEKSEPETI"},
            {"marketplaceDecision", "ACCEPTED"},
            {"createdAt", "2025-03-05T08:50:00Z"},
            {"items", Json::array({{{"name", "Köfte"}, {"quantity", 1}, {"unitPriceKurus", 25000}}})},
            {"totalKurus", 25000},
            {"version", 2}};
}

// Looks in two steps because the value label's name is not tied to one row: first the row by its
// key, then the label inside it. A missing row or label gives an empty string instead of failing,
// so a waitUntil can poll it while the page is still being built.
QString rowValue(QWidget* root, const QString& rowKey)
{
    auto* row = root->findChild<QWidget*>(rowKey);
    auto* value = row ? row->findChild<ui::ElidedLabel*>(QStringLiteral("settings-row-value")) : nullptr;
    return value ? value->text() : QString();
}

class ShellSettingsTest : public testing::Test {
protected:
    // The spooler and the cloud's answers are set here, before a test opens the shell, so its
    // first requests already find them.
    void SetUp() override
    {
        spooler = RecordingSpooler::install();
        // Two printers: the tests wait for a combo with more than two entries, so the list must
        // hold both of these and at least one entry besides. Adding or removing a printer here
        // changes what that wait proves.
        spooler->printers = {{q("Mutfak"), q("Generic / Text Only")}, {q("Kasa"), q("EPSON TM-T20")}};
        Json session = FakeCloud::session();
        // The role is written before the session is used, since the same object feeds both the
        // sign-in and the /auth/me answer; set later, the two could disagree.
        session["user"]["restaurantStaffRole"] = "OWNER";
        cloud.signIn(session);
        cloud.serveQuietRestaurant();
        cloud.onJson("GET", "/auth/me", wrap(session["user"]));
        cloud.onJson("GET", "/orders/o-5", wrap(order()));
        cloud.onJson("GET", "/orders/o-5/customer-summary", wrap({{"orderId", "o-5"}, {"fullName", "Ayşe Yılmaz"}}));
        cloud.onJson("POST", "/restaurants/rest-1/receipt-print-failures", wrap(Json::object()));
        events = cloud.server.stream("/v1/realtime/events");
    }

    // The factory is set for the whole process, so it is emptied here; otherwise the next test
    // would still get this fixture's recording spooler.
    void TearDown() override { platform::setSpoolerFactory({}); }

    // The returned shell lives in the fixture's window. A test either deletes it at its end or
    // destroys the window around it, not both.
    shell::DesktopShell* open()
    {
        shell::DesktopShell::Options options = uitest::quietShellOptions();
        options.desktopHost = true;
        return uitest::openShell(*cloud.api, prefs, window, options);
    }

    // Order matters: members are destroyed from the last to the first, so the window, with a shell
    // still in it, goes before the preferences and the cloud that the shell was given by
    // reference.
    TestClock clock;
    // Shared with the spooler that prints. Its documents are read under its own lock.
    std::shared_ptr<RecordingSpooler::State> spooler;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    uitest::Window window {QSize(1400, 900)};
};

} // namespace

// The choice travels from the combo to the shell's ReceiptPrinting, and the dialog is handed that
// same object, so a document in the spooler shows that the whole path is joined up.
TEST_F(ShellSettingsTest, ThePrinterIsChosenInTheSettingsAndTheOrderDetailPrintsOnIt)
{
    shell::DesktopShell* shell = open();
    ASSERT_NE(shell->receiptPrinting(), nullptr);
    runTask(shell->go(D::settings));
    window.settle();
    auto* row = window.root->findChild<QWidget*>(q("settings-row-receipt"));
    ASSERT_NE(row, nullptr);
    uitest::click(row);
    // Waiting for the combo alone could catch it before the printers are listed, and the lookup
    // below would then miss "Kasa".
    ASSERT_TRUE(waitUntil([&] {
        auto* combo = testing_support::shownAnywhere<QComboBox>(q("receipt-printer"));
        return combo && combo->count() > 2;
    }));
    EXPECT_EQ(testing_support::shownAnywhere<QWidget>(q("settings-unavailable")), nullptr);

    auto* combo = testing_support::shownAnywhere<QComboBox>(q("receipt-printer"));
    // The default printer's entry carries a suffix, so that text is tried first and the plain name
    // after it. findText gives -1 when there is no match; if both miss, the selection is cleared
    // and the next check fails.
    combo->setCurrentIndex(combo->findText(q("Kasa (varsayılan)")) >= 0 ? combo->findText(q("Kasa (varsayılan)")) : combo->findText(q("Kasa")));
    // The bare name is expected here, even if the chosen entry showed the suffix.
    ASSERT_EQ(shell->receiptPrinting()->printer(), std::optional<QString>(q("Kasa")));
    // The hub's line names the chosen printer once the settings are closed.
    ui::Route* route = ui::enclosingRoute(combo);
    // The route is found through the combo while that is still on screen; after the close the
    // combo pointer is not used again.
    ASSERT_NE(route, nullptr);
    route->close();
    ASSERT_TRUE(waitUntil([&] {
        window.settle(1);
        return testing_support::shownAnywhere<QComboBox>(q("receipt-printer")) == nullptr;
    }));
    EXPECT_TRUE(waitUntil([&] { return rowValue(window.root.get(), q("settings-row-receipt")) == q("Otomatik yazdırma kapalı · Kasa"); }))
        << rowValue(window.root.get(), q("settings-row-receipt")).toStdString();

    // The order's detail offers the print and the receipt reaches the chosen printer.
    features::orders::OrderDialog dialog(shell->workspace(), shell->receiptPrinting(), order());
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.findChild<QAbstractButton*>(q("order-print-receipt")) != nullptr; }));
    uitest::click(dialog.findChild<QAbstractButton*>(q("order-print-receipt")));
    // Printing goes on after the click returns, hence the wait, with a longer limit than the other
    // waits here.
    ASSERT_TRUE(waitUntil(
        [&] {
            QMutexLocker lock(&spooler->lock);
            // isEmpty is tested first because last() may not be called on an empty list. Waiting
            // for ended keeps a document that is still being written from passing.
            return !spooler->documents.isEmpty() && spooler->documents.last().ended;
        },
        20000));
    delete shell;
}

// The program's window closed while the settings and the receipt settings are open: the shell
// goes down inside the window's destruction, and nothing may redraw into that half-destroyed
// window (the workspace told its pages of a change while the session let go of its services, and the
// settings page rebuilt its rows there).
TEST_F(ShellSettingsTest, ClosingTheWindowAroundTheOpenSettingsRedrawsNothing)
{
    shell::DesktopShell* shell = open();
    ASSERT_NE(shell->receiptPrinting(), nullptr);
    runTask(shell->go(D::settings));
    window.settle();
    uitest::click(window.root->findChild<QWidget*>(q("settings-row-receipt")));
    ASSERT_TRUE(waitUntil([&] {
        auto* combo = testing_support::shownAnywhere<QComboBox>(q("receipt-printer"));
        return combo && combo->count() > 2;
    }));
    // The settings page must still stand behind the receipt settings, or the count below would be
    // zero without proving anything.
    ASSERT_NE(window.root->findChild<QWidget*>(q("settings-content")), nullptr);
    // Attached after the pages have opened, so signals from loading them are not counted.
    testing_support::WorkspaceSignals changes(shell->workspace());
    // This destroys the shell too, so the test has no delete at its end and must not touch the
    // shell pointer from here on.
    window.root.reset();
    EXPECT_EQ(changes.total(), 0);
}

TEST_F(ShellSettingsTest, TheShortcutHelpListsTheSideKeysTheTopBarShows)
{
    shell::DesktopShell* shell = open();
    // The help is expected to name both sides, which makes sense only for a user who has both.
    ASSERT_TRUE(shell->hasBothSides());
    runTask(shell->go(D::settings));
    window.settle();
    uitest::click(window.root->findChild<QWidget*>(q("settings-row-shortcuts")));
    ASSERT_TRUE(waitUntil([&] { return testing_support::shownAnywhere<QWidget>(q("shortcut-help")) != nullptr; }));
    QStringList lines;
    for (QLabel* label : testing_support::shownAnywhere<QWidget>(q("shortcut-help"))->findChildren<QLabel*>())
        lines << label->text();
    // contains compares whole strings, so a label must hold exactly this text; the joined list is
    // printed when it does not.
    EXPECT_TRUE(lines.contains(q("Salon'a geç"))) << lines.join(q(" | ")).toStdString();
    EXPECT_TRUE(lines.contains(q("Paket'e geç")));
    delete shell;
}

// The workspace is polled every 20 s: a poll that changes a row's text updates the rows standing
// on screen, so a user scrolled down with the keyboard on a switch keeps both.
TEST_F(ShellSettingsTest, APollUpdatesTheRowsInPlaceAndKeepsScrollAndFocus)
{
    // Made lower before the shell opens, 560 instead of 900, so that the page has something to
    // scroll.
    window.root->resize(1400, 560);
    shell::DesktopShell* shell = open();
    runTask(shell->go(D::settings));
    window.settle();
    auto* scroll = window.find<QScrollArea>(q("settings-content"));
    ASSERT_NE(scroll, nullptr);
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the page must be taller than the window for this test";
    // Kept as pointers: comparing the lists later fails if a row was rebuilt, added, removed or
    // reordered, even when its text is the same.
    const QList<features::settings::SettingsRow*> before = window.root->findChildren<features::settings::SettingsRow*>();
    ASSERT_FALSE(before.isEmpty());

    auto* sound = window.find<QCheckBox>(q("settings-sound-switch"));
    ASSERT_NE(sound, nullptr);
    scroll->ensureWidgetVisible(sound);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    sound->setFocus(Qt::TabFocusReason);
    window.settle();
    // Read after the focus change and the layout have settled, so a later difference comes from
    // the update and not from this preparation.
    const int scrolled = scroll->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    ASSERT_EQ(QApplication::focusWidget(), sound);

    // The next poll brings a new name.
    cloud.onJson("GET", "/restaurants",
                 wrap(Json::array({{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi Moda"}}})));
    // Stands in for the timed poll, so the test need not wait for it.
    runTask(shell->workspace().refresh());
    ASSERT_TRUE(waitUntil([&] {
        window.settle(1);
        return rowValue(window.root.get(), q("settings-row-profile")) == q("Köfte Evi Moda");
    })) << rowValue(window.root.get(), q("settings-row-profile")).toStdString();
    // One more round, so that a late layout or focus change would show before the checks.
    window.settle();

    EXPECT_EQ(window.root->findChildren<features::settings::SettingsRow*>(), before) << "the rows are the same objects";
    EXPECT_EQ(window.find<QCheckBox>(q("settings-sound-switch")), sound);
    EXPECT_EQ(QApplication::focusWidget(), sound);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolled);

    // A switch changed by the user redraws the page the same way; its row stays tappable.
    QTest::keyClick(sound, Qt::Key_Space);
    window.settle();
    // The fallback is true, so a key that was never written would fail here: false proves that the
    // key press was stored.
    EXPECT_FALSE(prefs.value(q("notification.sound"), true).toBool());
    EXPECT_EQ(window.find<QCheckBox>(q("settings-sound-switch")), sound);
    EXPECT_FALSE(sound->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), sound);
    // The alarm switch may be absent from the page; its state is checked when it is there.
    auto* alarm = window.find<QCheckBox>(q("settings-order-alarm-switch"));
    if (alarm) {
        EXPECT_FALSE(alarm->isEnabled()) << "the alarm follows the sound switch";
    }
    EXPECT_EQ(window.root->findChildren<features::settings::SettingsRow*>(), before);
    delete shell;
}

// The hub connection row tells where the point-of-sale connection above the page stands, and
// follows it as it moves.
TEST_F(ShellSettingsTest, TheHubConnectionRowShowsTheConnectionsState)
{
    // Filled by the factory while the shell opens. The parent owns the connection, and the
    // QPointer turns null when it is deleted.
    QPointer<FakePosConnection> connection;
    shell::DesktopShell::Options options = uitest::quietShellOptions();
    options.desktopHost = true;
    options.posConnection = [&connection](core::Preferences&, pos::client::PosWorkspace*, QObject* parent) {
        connection = new FakePosConnection(pos::client::PosConnectionState::hub, parent);
        return static_cast<pos::client::PosConnectionView*>(connection.data());
    };
    shell::DesktopShell* shell = uitest::openShell(*cloud.api, prefs, window, options);
    runTask(shell->go(D::settings));
    window.settle();
    // Shows that the shell did call the factory, before the pointer is used below.
    ASSERT_NE(connection, nullptr);
    const QString row = q("settings-row-hub-connection");
    EXPECT_EQ(rowValue(window.root.get(), row), q("Ana bilgisayara bağlı"));
    using State = pos::client::PosConnectionState;
    // The connection starts at hub and the list ends with it, so each step is a real change and
    // the last one covers the way back from offline to connected.
    const std::pair<State, const char*> states[] = {
        {State::notApplicable, "Salon kapalı"},
        {State::discovering, "Ana bilgisayar aranıyor"},
        {State::setupRequired, "Ana bilgisayar kurulmamış"},
        {State::pairingRequired, "Eşleştiriliyor"},
        {State::cloudReadOnly, "Yalnız görüntüleme"},
        {State::offline, "Bağlantı yok"},
        {State::hub, "Ana bilgisayara bağlı"},
    };
    for (const auto& [state, label] : states) {
        connection->setState(state);
        window.settle();
        // The literal pins the words themselves; the comparison after it would still pass if row
        // and chip changed together.
        EXPECT_EQ(rowValue(window.root.get(), row), q(label));
        // One source of the words: the row says what the connection chip says.
        EXPECT_EQ(rowValue(window.root.get(), row), pos::kit::posConnectionLook(state).label);
    }
    delete shell;
}
