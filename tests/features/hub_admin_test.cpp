// The printers page, the hub connection page and the hub administration page over a fake
// cloud, fake hubs on loopback and a fake network printer: a test print reaches the printer
// through this computer's print bridge, the printer form's refusals, the claim of a new hub
// through the replacement questions (the pairing moves and the old token is forgotten), the
// claim's failures, and the address texts.

#include "workspace_page_fixture.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "features/hub_admin/hub_admin_kit.h"
#include "features/hub_admin/hub_admin_screen.h"
#include "features/hub_admin/hub_connection_screen.h"
#include "features/hub_admin/print_bridge_card.h"
#include "features/hub_admin/printers_screen.h"
#include "net/http_client.h"
#include "platform/host_os.h"
#include "platform/secure_store.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/pos_connection.h"
#include "pos/client/pos_workspace.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/fake_hub.h"
#include "support/fake_printer.h"
#include "support/run_task.h"
#include "support/served_pos_config.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace testing_support;

namespace {

// Builds the cloud's record of a fake hub around the loopback port that hub is listening on when
// this is called, so a device reading the record can reach the fake. Tests that need another kind,
// host name or address list change the returned copy.
Json hubView(const FakeHub& hub, const std::string& name)
{
    return {{"id", hub.hubId}, {"name", name},   {"status", "ACTIVE"},
            {"kind", "LAN"},   {"online", true}, {"lanAddresses", Json::array({{{"ip", "127.0.0.1"}, {"port", hub.http.port()}}})}};
}

// Joins a fake cloud, a paired old hub and a real PosConnection for one page at a time. SetUp()
// makes the cloud list the old hub, connect() pairs with it and publishes the connection to the
// page, and show() then puts the screen under test in the window. Tests steer the cloud's answers
// through activeHubs and anomalies, which are read again at each request.
class HubPages : public WorkspacePageTest {
protected:
    // The signed-in workspace as the connection sees it: an online owner of rest-1, the same id
    // the cloud's fake paths carry. The access a page sees is set apart from this, by the argument
    // of connect().
    struct Session final : pos::client::PosWorkspace {
        // Borrowed from the cloud fixture and null until the end of SetUp(), so a connection must
        // not be made before then.
        cloud::Api* apiValue = nullptr;
        cloud::Api* api() const override { return apiValue; }
        QString restaurantId() const override { return QStringLiteral("rest-1"); }
        core::StaffAccess access() const override { return core::StaffAccess::owner(); }
        bool online() const override { return true; }
    };

    void SetUp() override
    {
        // The cloud's answers and the hub list are in place before startWorkspace(), so requests
        // made while the workspace starts already meet them.
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        served.serveOn(cloud);
        served.keepWrites(cloud, "PUT", "/pos/restaurants/rest-1/config/printers", {"printers"});
        // The list is read at the time of the request, under the lock, so a test changes what the
        // cloud says by assigning activeHubs and need not register the path again.
        cloud.on("GET", "/pos/restaurants/rest-1/hubs", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(activeHubs));
        });
        cloud.on("GET", "/pos/restaurants/rest-1/sync-status", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // The first listed hub counts as the active one; an empty list gives a null activeHub,
            // which is how the pages without a hub are reached.
            return FakeResponse::json(wrap(Json {{"activeHub", activeHubs.empty() ? Json() : activeHubs[0]}, {"anomalies", anomalies}}));
        });
        // The ticket path names hub-1, the old hub. The claim tests hand out the new hub's device
        // token in the claim's own answer instead.
        cloud.onJson("POST", "/pos/restaurants/rest-1/hubs/hub-1/pair-tickets",
                     wrap(Json {{"ticket", "ticket-1"}, {"expiresAt", "2030-03-05T09:05:00Z"}}));
        activeHubs = Json::array({hubView(oldHub, "Kasa")});
        startWorkspace();
        session.apiValue = cloud.api.get();
        openWindow({1100, 900});
    }

    void TearDown() override
    {
        // The window goes first because its page holds a scope with the raw pointer to the view.
        // The view is then disposed before it is freed, and it is null in tests that never called
        // connect().
        closeWindow();
        if (view)
            view->dispose();
        view.reset();
        closeAll();
    }

    /// A real connection paired with the old hub on a computer running `hostOs`, published to the
    /// page with `access`.
    void connect(core::StaffAccess access = core::StaffAccess::owner(), platform::HostOs hostOs = platform::HostOs::android)
    {
        // The print bridge is switched on in the preferences before attachPrintBridge() is given
        // them below, so that the printer test finds this computer registered at the hub as a
        // print agent.
        prefs.setValue(pos::print_bridge::kPrintBridgeEnabledKey, true);
        pos::client::PosConnection::Environment environment;
        environment.timings = testing_support::loopbackHubTimings();
        environment.secureStore = secure;
        environment.hostOs = hostOs;
        // The fake hub answers requests through its http member and events through its ws member,
        // so the connection is given a rewrite that leads its events address to the fake.
        environment.eventsUriRewrite = oldHub.eventsRewrite();
        environment.hostName = QStringLiteral("KASA-1");
        // The unique_ptr owns the object through its view interface. The cast below borrows the
        // same object as the concrete class, which the tests need for state(), hubApi() and
        // pairing().
        view.reset(pos::client::createPosConnection(prefs, &session, std::move(environment)));
        connection = qobject_cast<pos::client::PosConnection*>(view.get());
        ASSERT_NE(connection, nullptr);
        bridge = pos::print_bridge::attachPrintBridge(*connection, prefs, connection->eventsUriRewrite());
        // Both conditions are awaited, as the pages need the hub state and an API to call. A
        // failure here leaves connect() alone, not the calling test, and the scopes below are then
        // not published.
        ASSERT_TRUE(waitUntil([this] { return connection->state() == pos::client::PosConnectionState::hub && connection->hubApi(); }, 8000));
        // The scopes are put on the page before a screen is shown; the tests therefore call
        // connect() ahead of show(). Without a connection scope a screen behaves as on a device
        // with no connection.
        new widgets::PosConnectionScope(page, view.get());
        new ui::StaffAccessScope(page, std::move(access));
    }

    /// The hubs the cloud lists from now on.
    void setActiveHubs(Json hubs)
    {
        // Held because the cloud's handlers read the list under the same lock. The new list shows
        // from the next request on; a page that has already loaded keeps what it read.
        std::lock_guard lock(mutex);
        activeHubs = std::move(hubs);
    }

    // Puts a screen into the page's layout, which makes the page its parent and owner, and lets
    // pending work settle. The pointer comes back with its own type, so a test can create, show
    // and keep a screen in one line.
    template <typename W>
    W* show(W* widget)
    {
        page->layout()->addWidget(widget);
        widget->show();
        settle();
        return widget;
    }

    // Gives the text of a shown WrappedText. A missing widget and one of another class both give
    // an empty string, so an empty result does not prove that the label is there, while a
    // comparison with a real text also proves its presence.
    [[nodiscard]] QString textOf(const QString& key) const
    {
        QWidget* widget = shown(key);
        if (auto* text = qobject_cast<ui::WrappedText*>(widget))
            return text->text();
        return {};
    }

    // Guards activeHubs and anomalies, which the tests write and the cloud's handlers read.
    std::mutex mutex;
    // The configuration the cloud starts with: no printers, at revision 4. The first save of a
    // printer must send that number back as expectedRevision.
    ServedPosConfig served {Json {{"restaurantId", "rest-1"}, {"revision", 4}, {"printers", Json::array()}, {"settings", Json::object()}}};
    Json activeHubs;
    Json anomalies = Json::array();
    // The hub each connected test starts out paired with. Its id and token are what the claim
    // tests look for afterwards, to see whether the pairing moved or stayed.
    FakeHub oldHub {"hub-1", "token-1"};
    Session session;
    core::MemoryPreferences prefs;
    // Shared with the connection's environment, so a test can make writes fail before connecting
    // or read the stored pairing afterwards.
    std::shared_ptr<platform::MemorySecureStore> secure = std::make_shared<platform::MemorySecureStore>();
    std::unique_ptr<pos::client::PosConnectionView> view;
    // Borrowed from view and null until connect() has run; it must not be used after TearDown()
    // has reset the view.
    pos::client::PosConnection* connection = nullptr;
    // A QPointer, since the test does not own the controller: it turns null by itself when the
    // controller is destroyed.
    QPointer<pos::print_bridge::PrintBridgeController> bridge;
};

} // namespace

// Follows one printer the whole way: the form saves it to the cloud, its test button posts to the
// hub, the test plays the hub's part by sending the job over the event socket, and the bridge
// delivers the bytes to the fake printer.
TEST_F(HubPages, ANetworkPrinterAddedHereGetsTheTestPageThroughThePrintBridge)
{
    FakePrinter printer;
    connect();
    // The bridge connects to the hub on its own time. Its client number is needed to address both
    // the greeting and the later job to this computer, so nothing is sent until it has appeared.
    ASSERT_TRUE(waitUntil([this] { return !oldHub.printAgentClients().isEmpty(); }, 8000));
    const int agent = oldHub.lastPrintAgentClient();
    oldHub.ws.sendText(QStringLiteral(R"({"type":"hello","ackTimeoutMs":20000})"), agent);

    auto* screen = show(new features::hub_admin::PrintersScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
    settle();
    EXPECT_EQ(textOf(QStringLiteral("printers-count")), QStringLiteral("Henüz yazıcı yok."));
    EXPECT_EQ(shown(QStringLiteral("printers-test-needs-hub")), nullptr);
    EXPECT_NE(window->findChild<features::hub_admin::PrintBridgeCard*>(), nullptr);

    press(QStringLiteral("printers-add"));
    ASSERT_NE(screen->form(), nullptr);
    type(QStringLiteral("printer-name"), QStringLiteral("Kasa"));
    // Typed with a space on either side; the saved connection below must hold the bare address.
    type(QStringLiteral("printer-host"), QStringLiteral(" 127.0.0.1 "));
    type(QStringLiteral("printer-port"), QString::number(printer.port()));
    press(QStringLiteral("printer-save"));
    // Waits for the saved printer to be in the page's configuration and for the form to be closed.
    // Either alone could come first, and the checks below read the list, the count and the toast
    // together.
    ASSERT_TRUE(waitUntil([screen] { return screen->config() && screen->config()->printers.size() == 1 && !screen->editing(); }));
    settle();

    const auto puts = cloud.requests("PUT", "/pos/restaurants/rest-1/config/printers");
    ASSERT_EQ(puts.size(), 1u);
    const Json body = puts[0].json();
    EXPECT_EQ(body["expectedRevision"], 4);
    // The id is not known beforehand, so it is read from the request the page sent. The hub's
    // path, the test button's key and the job below are all built from it.
    const std::string id = body["printers"][0]["id"].get<std::string>();
    EXPECT_EQ(body["printers"][0]["connection"], (Json {{"kind", "NETWORK"}, {"host", "127.0.0.1"}, {"port", printer.port()}}));
    EXPECT_EQ(textOf(QStringLiteral("printers-count")), QStringLiteral("1 yazıcı"));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Yazıcı kaydedildi.")));

    // The hub takes the test print and hands the page to this computer's bridge.
    const std::string testPath = "/hub/v1/printers/" + id + "/test";
    // Registered before the press, so the answer is ready when the request arrives. It carries the
    // same job id as the job sent afterwards, which ties the print to the test the page is waiting
    // for.
    oldHub.http.onJson("POST", testPath, Json {{"jobId", "job-test-1"}});
    press(QStringLiteral("printer-test-") + QString::fromStdString(id));
    ASSERT_TRUE(oldHub.http.waitForRequests("POST", testPath, 1));
    EXPECT_EQ(oldHub.http.requests("POST", testPath)[0].header("Authorization"), "Bearer token-1");
    // The same bytes go into the job and are compared with what the printer received, so the
    // bridge has to pass them on unchanged.
    const QByteArray testPage = QByteArray::fromHex("1b401b740d") + "VELMORA\nDeneme fisi\nKasa\n" + QByteArray::fromHex("1b64041d564200");
    // Taken from the page's saved configuration, not written out again: the job then points at the
    // fake printer through the very address and port the form stored.
    const Json stored = screen->config()->printers[0].connection.toJson();
    oldHub.ws.sendText(QString::fromStdString(FakeHub::printJob("job-test-1", 1, id, stored, testPage, "TEST").dump()), agent);
    ASSERT_TRUE(printer.waitForJobs(1));
    EXPECT_EQ(printer.jobs()[0], testPage);
    ASSERT_TRUE(waitUntil([this] { return toastTexts().contains(QStringLiteral("Deneme fişi Kasa yazıcısına gönderildi.")); }));
    // The page's mark for a test in progress must be gone once the outcome is shown; otherwise the
    // printer would still count as being tested.
    EXPECT_FALSE(screen->testingId().has_value());
}

// Runs without connect(), as the form's checks need no hub. Each case opens the form afresh, is
// refused with the form still open, and is cancelled so the next one does not start with its
// values.
TEST_F(HubPages, ThePrinterFormRefusesABlankNameAndAPortOutsideItsRangeAndSendsNothing)
{
    auto* screen = show(new features::hub_admin::PrintersScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
    settle();
    struct Case {
        QString name;
        QString port;
        QString error;
    };
    // 0 and 65536 are the nearest values outside the range 1 to 65535, and an empty port is
    // refused with the same text. The last case has a good port and a name of three spaces, which
    // counts as blank.
    const std::vector<Case> cases = {
        {QStringLiteral("Kasa"), QStringLiteral("0"), QStringLiteral("Port 1–65535 arasında olmalı.")},
        {QStringLiteral("Kasa"), QStringLiteral("65536"), QStringLiteral("Port 1–65535 arasında olmalı.")},
        {QStringLiteral("Kasa"), QString(), QStringLiteral("Port 1–65535 arasında olmalı.")},
        {QStringLiteral("   "), QStringLiteral("9100"), QStringLiteral("Yazıcı adı 1–40 karakter olmalı.")},
    };
    for (const Case& c : cases) {
        press(QStringLiteral("printers-add"));
        type(QStringLiteral("printer-name"), c.name);
        type(QStringLiteral("printer-host"), QStringLiteral("192.168.1.50"));
        type(QStringLiteral("printer-port"), c.port);
        press(QStringLiteral("printer-save"));
        EXPECT_EQ(textOf(QStringLiteral("printer-error")), c.error) << c.port.toStdString();
        EXPECT_TRUE(screen->editing().has_value());
        press(QStringLiteral("printer-cancel"));
        EXPECT_FALSE(screen->editing().has_value());
    }
    cloud.passMarker();
    // One check after the loop covers all four cases, since a PUT sent by an earlier case would
    // still be among the recorded requests.
    EXPECT_TRUE(cloud.requests("PUT", "/pos/restaurants/rest-1/config/printers").empty());
    // Without a connection the page still edits; the note about test prints needs a printer.
    EXPECT_EQ(shown(QStringLiteral("printers-test-needs-hub")), nullptr);
}

// The form's choice rows are made once: choosing a paper width marks the choice on the same
// row, whose chips stay the same widgets (the copies row, under the advanced settings, is made
// and shown the same way).
TEST_F(HubPages, ThePrinterFormsChoicesAreShownOnTheSameRows)
{
    auto* screen = show(new features::hub_admin::PrintersScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
    settle();
    press(QStringLiteral("printers-add"));
    const QStringList keys {QStringLiteral("printer-paper-58"), QStringLiteral("printer-paper-80")};
    // Guarded pointers, so a chip that was destroyed reads as null. A raw pointer could match by
    // chance if a new chip were made at the same address.
    std::vector<QPointer<ui::ChoiceChip>> chips;
    for (const QString& key : keys) {
        chips.emplace_back(qobject_cast<ui::ChoiceChip*>(shown(key)));
        ASSERT_FALSE(chips.back().isNull()) << key.toStdString();
    }
    // Both values are worked out before the first press. If 80 is chosen at the start, the list is
    // {false, true}: 58 is pressed, then 80. If 58 is chosen, it runs the other way, so each press
    // changes the choice whatever the default is.
    for (const bool wide : {!chips[1]->isSelected(), chips[1]->isSelected()}) {
        press(wide ? keys[1] : keys[0]);
        settle();
        for (size_t i = 0; i < chips.size(); ++i)
            EXPECT_EQ(shown(keys[qsizetype(i)]), chips[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
        // Checked on both chips, so that a press has to clear the old choice as well as mark the
        // new one.
        EXPECT_EQ(chips[0]->isSelected(), !wide);
        EXPECT_EQ(chips[1]->isSelected(), wide);
    }
}

// Walks one open form from two faults to one to none. Each field keeps its own reason, while the
// form's common error line shows the first fault in field order and changes at the next save.
TEST_F(HubPages, ThePrinterFormSaysUnderEachFieldWhyItRefusesAnAddressAndAPort)
{
    auto* screen = show(new features::hub_admin::PrintersScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->config().has_value(); }));
    settle();
    // The key is the object name of the inner line edit, but the reason is kept by the decoration
    // of the AppTextField around it, so the outer fields are searched. The "<no field>" text keeps
    // a missing field from passing as one without an error.
    const auto fieldError = [this](const QString& key) {
        for (auto* field : window->findChildren<ui::AppTextField*>()) {
            if (field->lineEdit() && field->lineEdit()->objectName() == key)
                return field->decoration()->errorText();
        }
        return QStringLiteral("<no field>");
    };
    press(QStringLiteral("printers-add"));
    type(QStringLiteral("printer-name"), QStringLiteral("Kasa"));
    type(QStringLiteral("printer-host"), QStringLiteral("999.1.2.abc"));
    type(QStringLiteral("printer-port"), QStringLiteral("99999"));
    press(QStringLiteral("printer-save"));
    EXPECT_EQ(fieldError(QStringLiteral("printer-host")), QStringLiteral("IP adresi geçersiz. Örnek: 192.168.1.50"));
    EXPECT_EQ(fieldError(QStringLiteral("printer-port")), QStringLiteral("Port 1–65535 arasında olmalı."));
    EXPECT_EQ(fieldError(QStringLiteral("printer-name")), QString());
    // Two fields are at fault but the common line shows one: the address, which comes before the
    // port in the form.
    EXPECT_EQ(textOf(QStringLiteral("printer-error")), QStringLiteral("IP adresi geçersiz. Örnek: 192.168.1.50"));
    // The user is taken to the first field at fault.
    EXPECT_EQ(QApplication::focusWidget(), shown(QStringLiteral("printer-host")));

    // Mending one field clears its own reason only.
    type(QStringLiteral("printer-host"), QStringLiteral("192.168.1.60"));
    EXPECT_EQ(fieldError(QStringLiteral("printer-host")), QString());
    EXPECT_EQ(fieldError(QStringLiteral("printer-port")), QStringLiteral("Port 1–65535 arasında olmalı."));
    press(QStringLiteral("printer-save"));
    // The address is good now, so the second save gets as far as the port and the common line
    // follows. Still nothing has been sent.
    EXPECT_EQ(textOf(QStringLiteral("printer-error")), QStringLiteral("Port 1–65535 arasında olmalı."));
    cloud.passMarker();
    EXPECT_TRUE(cloud.requests("PUT", "/pos/restaurants/rest-1/config/printers").empty());

    type(QStringLiteral("printer-port"), QStringLiteral("9100"));
    press(QStringLiteral("printer-save"));
    ASSERT_TRUE(waitUntil([this] { return !cloud.requests("PUT", "/pos/restaurants/rest-1/config/printers").empty(); }));
    const Json sent = cloud.requests("PUT", "/pos/restaurants/rest-1/config/printers").front().json();
    // The port was typed as text and must be sent as a number. The address is the mended one,
    // which shows that the refused saves left no old value behind.
    EXPECT_EQ(sent["printers"][0]["connection"], (Json {{"kind", "NETWORK"}, {"host", "192.168.1.60"}, {"port", 9100}}));
}

// The cloud refuses the registration ticket twice before giving it, and each refusal asks the
// owner for more. Only with the third ticket is the new hub claimed, and then the stored pairing,
// the saved address and the live connection must all have changed over.
TEST_F(HubPages, ClaimingANewHubThroughTheReplacementQuestionsMovesThePairingAndForgetsTheOldToken)
{
    AnsweringDialogs dialogs;
    connect();
    // The starting point: without this check, the later absence of token-1 would prove nothing.
    ASSERT_EQ(connection->pairing()->deviceToken, QStringLiteral("token-1"));
    FakeHub newHub {"hub-2", "token-2"};
    newHub.setState("UNREGISTERED");
    newHub.http.onJson("GET", "/hub/v1/setup/info", Json {{"installId", "install-2"}, {"version", "1.1.0"}});
    // The claim is where the world changes: before the answer goes out, the cloud already lists
    // the new hub and the hub calls itself ready. A lookup made on receiving the answer therefore
    // finds the new hub and not the old one.
    newHub.http.on("POST", "/hub/v1/setup/claim", [this, &newHub](const RecordedRequest&) {
        {
            std::lock_guard lock(mutex);
            activeHubs = Json::array({hubView(newHub, "Yeni Kasa")});
        }
        newHub.setState("READY");
        // The answer carries the hub's real key.
        // ClaimFailuresShowTheirTurkishTextsAndStoreNoPairing sends a different key in the same
        // place and expects the claim to be reported as unconfirmed.
        return FakeResponse::json(Json {{"deviceToken", "token-2"},
                                        {"me", Json {{"userId", "user-1"}, {"fullName", "Ayşe"}}},
                                        {"info", Json {{"hubKey", newHub.hubKey()}, {"hubEpoch", 1}, {"state", "UNREGISTERED"}}}});
    });
    int tickets = 0;
    cloud.on("POST", "/pos/restaurants/rest-1/hubs/registration-tickets", [&tickets, this](const RecordedRequest&) {
        ++tickets;
        // The first refusal names the hub in the way, which is where the page gets both the name
        // for its question and the id it sends as replaceHubId.
        if (tickets == 1)
            return FakeResponse::json(Json {{"statusCode", 409},
                                            {"code", "POS_HUB_ACTIVE_EXISTS"},
                                            {"message", "Bu restoranın etkin bir ana bilgisayarı var."},
                                            {"activeHub", hubView(oldHub, "Kasa")}},
                                      409);
        // The second refusal carries no activeHub, so the page has to remember the id from the
        // first one.
        if (tickets == 2)
            return FakeResponse::json(Json {{"statusCode", 409}, {"code", "POS_HUB_REPLACE_CONFIRMATION_REQUIRED"}, {"message", "Onay gerekiyor."}},
                                      409);
        return FakeResponse::json(wrap(Json {{"ticket", "reg-ticket-3"}, {"expiresAt", "2030-03-05T09:05:00Z"}}));
    });

    auto* screen = new features::hub_admin::HubAdminScreen(*workspace);
    const QString found = newHub.address();
    // Stands in for the search for a hub on this computer, and is set before the screen is shown
    // so that its first probe uses it. The coroutine reads the address from the closure, which
    // therefore has to live until the coroutine is done.
    screen->setHubFinder([found](pos::client::PosConnection&) -> QCoro::Task<std::optional<QString>> { co_return found; });
    show(screen);
    ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("hub-setup-card")) != nullptr; }));
    press(QStringLiteral("hub-setup-claim"));
    ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("settings-text-dialog-save")) != nullptr; }));
    // Saved without typing, so the hubName checked in the claim below is the one the dialog
    // offered by itself.
    press(QStringLiteral("settings-text-dialog-save"));

    // First refusal: the hub to replace is named, no name is asked.
    ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("hub-replace-dialog")) != nullptr; }));
    EXPECT_EQ(shown(QStringLiteral("hub-replace-name")), nullptr);
    press(QStringLiteral("hub-replace-confirm"));
    // Second refusal: the name must be typed before the button works.
    ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("hub-replace-name")) != nullptr; }));
    EXPECT_NE(shown(QStringLiteral("hub-replace-warning")), nullptr);
    // Three spaces do not count as a name, so the button stays off. The next entry is accepted,
    // and its outer spaces must be gone from the request: "  Köfte Evi " is sent as "Köfte Evi".
    type(QStringLiteral("hub-replace-name"), QStringLiteral("   "));
    EXPECT_FALSE(shown(QStringLiteral("hub-replace-confirm"))->isEnabled());
    type(QStringLiteral("hub-replace-name"), QStringLiteral("  Köfte Evi "));
    press(QStringLiteral("hub-replace-confirm"));

    ASSERT_TRUE(
        waitUntil([this] { return toastTexts().contains(QStringLiteral("Ana bilgisayar kuruldu. Bu cihaz ana bilgisayara bağlandı.")); }, 8000));
    const auto requests = cloud.requests("POST", "/pos/restaurants/rest-1/hubs/registration-tickets");
    // One request per step: plain, with the hub to replace, and with the hub and the typed name.
    // The checks below also look at what is missing, so a page that sent everything at once would
    // fail.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].json().contains("replaceHubId"));
    EXPECT_EQ(requests[0].json()["installId"], "install-2");
    EXPECT_EQ(requests[1].json()["replaceHubId"], "hub-1");
    EXPECT_FALSE(requests[1].json().contains("confirmRestaurantName"));
    EXPECT_EQ(requests[2].json()["replaceHubId"], "hub-1"); // kept: the second refusal named no hub
    EXPECT_EQ(requests[2].json()["confirmRestaurantName"], "Köfte Evi");
    const auto claims = newHub.http.requests("POST", "/hub/v1/setup/claim");
    // A single claim, made with the third ticket: the two refusals ended at the cloud and did not
    // reach the new hub.
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(claims[0].json()["registrationTicket"], "reg-ticket-3");
    EXPECT_EQ(claims[0].json()["hubName"], "Velmora Ana Bilgisayar");
    // The device still holds the old hub's token at this point, and it must not be sent to another
    // hub.
    EXPECT_FALSE(claims[0].hasHeader("Authorization"));

    // The stored slot is searched as plain text, which leaves its layout free to change. It must
    // hold the new id and token and no trace of the old token.
    const std::optional<QString> slot = secure->value(pos::client::kHubPairingSlot);
    ASSERT_TRUE(slot.has_value());
    EXPECT_TRUE(slot->contains(QStringLiteral("token-2")));
    EXPECT_TRUE(slot->contains(QStringLiteral("hub-2")));
    EXPECT_FALSE(slot->contains(QStringLiteral("token-1")));
    EXPECT_EQ(prefs.value(pos::client::kPosHubAddressKey).toString(), found);
    // Waited for on its own, because the running connection may move to the new hub later than the
    // pairing is stored.
    ASSERT_TRUE(waitUntil([this] { return connection->hubApi() && connection->hubApi()->deviceToken() == QStringLiteral("token-2"); }, 8000));
    EXPECT_FALSE(screen->claiming());
}

// Each case breaks the claim at a different step: at the cloud's ticket, at the check of the hub's
// key, or on the way to the hub. In all three the reason is shown, the found address stays, and
// the device remains paired with the old hub.
TEST_F(HubPages, ClaimFailuresShowTheirTurkishTextsAndStoreNoPairing)
{
    AnsweringDialogs dialogs;
    connect();
    struct Case {
        const char* name;
        int ticketStatus; // 0: the ticket is given
        Json ticketError;
        const char* hubKey; // "match" or "wrong"
        // Stops the new hub's server before the claim, although its address has already been
        // found.
        bool hubDown;
        QString shown;
    };
    // The first case is also a 409, but its code is neither of the two that lead to the
    // replacement questions, so the cloud's message is shown as it is and no dialog opens. In the
    // second the hub accepts the claim and only the key is wrong; in the third the ticket is given
    // but nobody answers.
    const std::vector<Case> cases = {
        {"other conflict", 409, Json {{"statusCode", 409}, {"code", "POS_HUB_INSTALL_USED"}, {"message", "Bu kurulum başka bir restorana ait."}},
         "match", false, QStringLiteral("Bu kurulum başka bir restorana ait.")},
        {"wrong key", 0, Json(), "wrong", false, QStringLiteral("Ana bilgisayar kuruldu ama bulutta doğrulanamadı. Yeniden deneyin.")},
        {"hub gone", 0, Json(), "match", true, QStringLiteral("Ana bilgisayara ulaşılamadı.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHub newHub {"hub-9", "token-9"};
        newHub.http.onJson("GET", "/hub/v1/setup/info", Json {{"installId", "install-9"}});
        const std::string mode = c.hubKey;
        const Json info = Json {{"hubKey", mode == "match" ? newHub.hubKey() : std::string("0000000000000000")}};
        // The handler may hold newHub by reference because it is registered on that hub's own
        // server, and both end with this turn of the loop.
        newHub.http.on("POST", "/hub/v1/setup/claim", [this, info, &newHub](const RecordedRequest&) {
            {
                std::lock_guard lock(mutex);
                activeHubs = Json::array({hubView(newHub, "Yeni Kasa")});
            }
            return FakeResponse::json(Json {{"deviceToken", "token-9"}, {"me", Json {{"userId", "user-1"}}}, {"info", info}});
        });
        // Registered anew for each case on the same path. The case is copied into the handler,
        // which stays with the cloud after the turn is over.
        cloud.on("POST", "/pos/restaurants/rest-1/hubs/registration-tickets", [c](const RecordedRequest&) {
            if (c.ticketStatus)
                return FakeResponse::json(c.ticketError, c.ticketStatus);
            return FakeResponse::json(wrap(Json {{"ticket", "reg-ticket"}, {"expiresAt", "2030-03-05T09:05:00Z"}}));
        });
        // The address is taken while the server is still up, and then handed to the finder even
        // when the hub is down.
        const QString found = newHub.address();
        if (c.hubDown)
            newHub.http.stop();
        auto* screen = new features::hub_admin::HubAdminScreen(*workspace);
        screen->setHubFinder([found](pos::client::PosConnection&) -> QCoro::Task<std::optional<QString>> { co_return found; });
        show(screen);
        ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("hub-setup-claim")) != nullptr; }));
        press(QStringLiteral("hub-setup-claim"));
        ASSERT_TRUE(waitUntil([this] { return shown(QStringLiteral("settings-text-dialog-save")) != nullptr; }));
        press(QStringLiteral("settings-text-dialog-save"));
        // The error text and the end of the claim are awaited together, so the checks below do not
        // look at a page that is still working.
        ASSERT_TRUE(waitUntil([screen] { return screen->claimError().has_value() && !screen->claiming(); }, 8000));
        EXPECT_EQ(*screen->claimError(), c.shown);
        EXPECT_EQ(shown(QStringLiteral("hub-replace-dialog")), nullptr);
        // The device token and the cloud's ticket pass through this flow, and neither belongs in a
        // text shown to the user.
        EXPECT_FALSE(screen->claimError()->contains(QStringLiteral("token")));
        EXPECT_EQ(screen->foundAddress(), found);
        const std::optional<QString> slot = secure->value(pos::client::kHubPairingSlot);
        ASSERT_TRUE(slot.has_value());
        // The secure slot must still hold the old pairing. In the second case the hub did hand out
        // token-9, so this shows that a token is not stored before the key has been checked.
        EXPECT_TRUE(slot->contains(QStringLiteral("token-1")));
        EXPECT_FALSE(slot->contains(QStringLiteral("token-9")));
        // The screen goes before the hub it found, and before the next turn looks widgets up by
        // key; a screen left in the page could answer for the new one.
        delete screen;
        // The claim handler may have put the new hub in the list, so the old one is restored for
        // the next case. The lock is declared after newHub and so is released before that hub is
        // destroyed.
        std::lock_guard lock(mutex);
        activeHubs = Json::array({hubView(oldHub, "Kasa")});
    }
}

// Three warnings come in: two with a known code and one with a code the page has no text for. The
// count covers all three, the list shows the two, and a member with the waiter's role gets no
// controls.
TEST_F(HubPages, TheStatusCardCountsEveryWarningButListsOnlyTheKnownOnes)
{
    {
        std::lock_guard lock(mutex);
        // The third entry repeats a known code with a time that cannot be read: the line must
        // still appear, with a dash where the time would be.
        anomalies = Json::array({{{"code", "STALE_EPOCH_WRITE"}, {"opId", "op-1"}, {"createdAt", "2025-03-05T09:00:00.000Z"}},
                                 {{"code", "SOMETHING_NEW"}, {"opId", "op-2"}, {"createdAt", "2025-03-05T09:01:00.000Z"}},
                                 {{"code", "STALE_EPOCH_WRITE"}, {"opId", "op-3"}, {"createdAt", "nonsense"}}});
    }
    oldHub.http.onJson("GET", "/hub/v1/devices",
                       Json::array({{{"id", "rec-1"},
                                     {"deviceId", "dev-other"},
                                     {"userId", "user-2"},
                                     {"fullName", "Kader"},
                                     {"deviceName", "Bar tableti"},
                                     {"platform", "android"},
                                     {"createdAt", "2025-03-01T09:00:00.000Z"},
                                     {"lastSeenAt", "2025-03-05T09:00:00.000Z"}}}));
    connect(core::StaffAccess(core::RestaurantStaffRole::waiter));
    auto* screen = show(new features::hub_admin::HubAdminScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->cloudStatus().has_value() && screen->devices().has_value(); }));
    settle();
    auto* count = qobject_cast<ui::InfoLine*>(shown(QStringLiteral("hub-status-anomalies")));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->shownValue(), QStringLiteral("3"));
    QWidget* list = shown(QStringLiteral("hub-status-anomaly-list"));
    ASSERT_NE(list, nullptr);
    QStringList lines;
    for (auto* text : list->findChildren<ui::WrappedText*>())
        lines << text->text();
    // The number equals the count of warnings by coincidence: it is two known warnings plus the
    // closing line that asks to share them with support. Line by line, 09:00 UTC reads 12:00 in
    // Istanbul, three hours ahead.
    ASSERT_EQ(lines.size(), 3);
    // Each line carries the warning's code for support; the time is Istanbul's (the tests run in UTC).
    EXPECT_EQ(lines[0], QStringLiteral("Eski ana bilgisayardan gelen işlem (STALE_EPOCH_WRITE) · 05 Mar 2025 · 12:00"));
    EXPECT_EQ(lines[1], QStringLiteral("Eski ana bilgisayardan gelen işlem (STALE_EPOCH_WRITE) · —"));
    EXPECT_EQ(lines[2], QStringLiteral("Destek ile paylaşın."));
    // A member without the hub right sees the devices but cannot disconnect them.
    EXPECT_NE(shown(QStringLiteral("hub-devices-card")), nullptr);
    // Searched by the start of the name, so that a disconnect button for whichever device would be
    // found.
    EXPECT_TRUE(window->findChildren<ui::AppButton*>(QRegularExpression(QStringLiteral("^hub-device-revoke-"))).isEmpty());
    EXPECT_EQ(shown(QStringLiteral("hub-switch-hosted")), nullptr);
}

// The hub's record lists one address that cannot be used and one that can, while the device is
// connected through a third. The card must drop the first, keep the second and add the one in use;
// the rest checks that the times share one clock.
TEST_F(HubPages, TheStatusCardShowsTheAddressesTheHubAnswersOnAndIstanbulTimes)
{
    oldHub.http.onJson("GET", "/hub/v1/devices",
                       Json::array({{{"id", "rec-1"},
                                     {"deviceId", "dev-other"},
                                     {"userId", "user-2"},
                                     {"fullName", "Kader"},
                                     {"deviceName", "Bar tableti"},
                                     {"platform", "android"},
                                     {"createdAt", "2025-03-01T09:00:00.000Z"},
                                     {"lastSeenAt", "2025-03-05T23:24:00.000Z"}}}));
    connect();
    // The device found the hub first; then the cloud's record of it reads as below.
    {
        // Done after connect(), which needs the record with the real port to find the hub. The
        // lock lasts to the end of the block, so no request sees the hub changed and the warnings
        // not yet.
        std::lock_guard lock(mutex);
        // As a hub that started on "any free port" reports itself: its host name and port 0.
        Json hub = hubView(oldHub, "Kasa");
        hub["hostName"] = "localhost";
        hub["lanAddresses"] = Json::array({{{"ip", "127.0.0.1"}, {"port", 0}}, {{"ip", "192.168.1.10"}, {"port", 7480}}});
        hub["lastSeenAt"] = "2025-03-05T23:24:00.000Z";
        activeHubs = Json::array({hub});
        anomalies = Json::array({{{"code", "OP_SCHEMA_INVALID"}, {"opId", "op-1"}, {"createdAt", "2025-03-05T20:24:00.000Z"}}});
    }
    auto* screen = show(new features::hub_admin::HubAdminScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->cloudStatus().has_value() && screen->devices().has_value(); }));
    settle();
    auto* addresses = qobject_cast<ui::InfoLine*>(shown(QStringLiteral("hub-status-addresses")));
    ASSERT_NE(addresses, nullptr);
    const QString reached = QStringLiteral("127.0.0.1:") + QString::number(oldHub.http.port());
    EXPECT_EQ(addresses->shownValue(), QStringLiteral("localhost · 192.168.1.10:7480 · ") + reached);
    // Looks for ":0" followed by a non-digit or the end of the text, so a port that merely
    // contains a zero, such as 7480, does not match.
    EXPECT_FALSE(addresses->shownValue().contains(QRegularExpression(QStringLiteral(":0(\\D|$)"))));

    // One clock on the page: every time is Istanbul's, a day later than UTC near midnight.
    auto* seen = qobject_cast<ui::InfoLine*>(shown(QStringLiteral("hub-status-seen")));
    ASSERT_NE(seen, nullptr);
    // 23:24 UTC on 5 March plus three hours is 02:24 on 6 March, so the date has to move along
    // with the hour. The warning below, at 20:24 UTC, becomes 23:24 and stays on the same day.
    EXPECT_EQ(seen->shownValue(), QStringLiteral("06 Mar 2025 · 02:24"));
    QStringList listed;
    for (auto* text : shown(QStringLiteral("hub-status-anomaly-list"))->findChildren<ui::WrappedText*>())
        listed << text->text();
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed[0], QStringLiteral("Okunamayan işlem (OP_SCHEMA_INVALID) · 05 Mar 2025 · 23:24"));
    QStringList deviceTexts;
    for (auto* text : shown(QStringLiteral("hub-device-rec-1"))->findChildren<ui::WrappedText*>())
        deviceTexts << text->text();
    EXPECT_TRUE(deviceTexts.contains(QStringLiteral("Kader · Android · Son görülme: 06 Mar 2025 · 02:24")))
        << deviceTexts.join(QLatin1Char('|')).toStdString();
}

// A change of the connection that brings nothing new touches no card: the same widgets stay and
// so does the focus. A device paired meanwhile shows after a refresh, beside the kept rows.
TEST_F(HubPages, AConnectionChangeKeepsEveryCardAndTheFocusAndANewDeviceStillShows)
{
    const Json kader = {{"id", "rec-1"},
                        {"deviceId", "dev-other"},
                        {"userId", "user-2"},
                        {"fullName", "Kader"},
                        {"deviceName", "Bar tableti"},
                        {"platform", "android"},
                        {"createdAt", "2025-03-01T09:00:00.000Z"},
                        {"lastSeenAt", "2025-03-05T09:00:00.000Z"}};
    oldHub.http.onJson("GET", "/hub/v1/devices", Json::array({kader}));
    connect();
    auto* screen = show(new features::hub_admin::HubAdminScreen(*workspace));
    ASSERT_TRUE(waitUntil([screen] { return screen->cloudStatus().has_value() && screen->devices().has_value(); }));
    settle();

    // The disconnect button has to stay last: the focus part of the test takes it with
    // kept.back().
    const QStringList keys {QStringLiteral("hub-admin-heading"), QStringLiteral("hub-status-card"),   QStringLiteral("hub-status-online"),
                            QStringLiteral("hub-status-kind"),   QStringLiteral("hub-switch-hosted"), QStringLiteral("hub-tips-card"),
                            QStringLiteral("hub-devices-card"),  QStringLiteral("hub-device-rec-1"),  QStringLiteral("hub-device-revoke-rec-1")};
    std::vector<QPointer<QWidget>> kept;
    for (const QString& key : keys) {
        kept.emplace_back(shown(key));
        ASSERT_FALSE(kept.back().isNull()) << key.toStdString() << " is not shown";
    }
    // Compares the widget now shown under each key with the one noted at the start. A card rebuilt
    // with the same content has the same key but another address, and fails here.
    const auto expectKept = [&] {
        for (size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(shown(keys[qsizetype(i)]), kept[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";
    };
    // QApplication::focusWidget() speaks for the active window, so the window is activated before
    // the focus is set and checked.
    window->activateWindow();
    QWidget* revoke = kept.back();
    revoke->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), revoke);

    // The signal is sent by hand while nothing about the connection has changed, so whatever the
    // page does in answer is unneeded work. Losing the focus would also betray a button that was
    // hidden or made again.
    emit view->changed();
    settle();
    expectKept();
    EXPECT_EQ(QApplication::focusWidget(), revoke);

    // A copy of the first device with another record id and name. The row's key is built from the
    // record id, so it appears as hub-device-rec-2 next to the first one.
    Json kitchen = kader;
    kitchen["id"] = "rec-2";
    kitchen["deviceName"] = "Mutfak tableti";
    oldHub.http.onJson("GET", "/hub/v1/devices", Json::array({kader, kitchen}));
    press(QStringLiteral("hub-admin-refresh"));
    // Settles inside the wait, because the new row can appear only after the answer has arrived
    // and the page has taken it in.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        return shown(QStringLiteral("hub-device-rec-2")) != nullptr;
    }));
    QStringList texts;
    for (auto* text : shown(QStringLiteral("hub-device-rec-2"))->findChildren<ui::WrappedText*>())
        texts << text->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Mutfak tableti"))) << texts.join(QLatin1Char('|')).toStdString();
    expectKept();
}

// Tests the address list without a window: the host name first, then the usable addresses, then
// the address in use unless it is already there.
TEST(HubAddressLines, LeaveOutUnreachableEntriesAndAddTheAddressInUse)
{
    struct Case {
        const char* name;
        std::optional<QString> hostName;
        QList<pos::PosLanAddress> lan;
        std::optional<QString> connected;
        QString expected;
    };
    // In the second case the listed address and the connection are the same once the scheme is
    // taken off, so it appears once. In the third nothing survives: a blank name, a port of 70000,
    // above the limit of 65535, and an entry without an IP, which leaves an empty text.
    const std::vector<Case> cases = {
        {"port 0 dropped, connection added",
         QStringLiteral("localhost"),
         {{QStringLiteral("127.0.0.1"), 0}},
         QStringLiteral("http://127.0.0.1:41235"),
         QStringLiteral("localhost · 127.0.0.1:41235")},
        {"connection already listed",
         std::nullopt,
         {{QStringLiteral("192.168.1.10"), 7480}},
         QStringLiteral("http://192.168.1.10:7480"),
         QStringLiteral("192.168.1.10:7480")},
        {"port above range and blank ip dropped",
         QStringLiteral(" "),
         {{QStringLiteral("10.0.0.2"), 70000}, {QString(), 7480}},
         std::nullopt,
         QString()},
        {"no hub, only the connection", std::nullopt, {}, QStringLiteral("http://KASA-PC:7480"), QStringLiteral("kasa-pc:7480")},
    };
    for (const Case& c : cases) {
        // Stays empty when a case gives neither a name nor addresses, so the last case tests the
        // call with no hub record at all, not with an empty one.
        std::optional<pos::PosHubView> hub;
        if (c.hostName || !c.lan.isEmpty()) {
            hub = pos::PosHubView();
            hub->hostName = c.hostName;
            hub->lanAddresses = c.lan;
        }
        EXPECT_EQ(features::hub_admin::hubAddressLines(hub, c.connected).join(QStringLiteral(" · ")), c.expected) << c.name;
    }
}

// "Bulut: çevrimiçi/çevrimdışı": on the hub, what the hub reports; elsewhere this device's own
// finding, but only once it has asked the cloud: before that, what the hub last reported.
TEST(HubCloudLine, FollowsTheHubUntilTheDeviceHasAskedTheCloudItself)
{
    struct Case {
        bool onHub;
        bool hubSays;
        std::optional<bool> own;
        bool shown;
    };
    // The first two rows contradict the device's own finding and the hub wins, as the device is on
    // it. In the other four the device is elsewhere: with no finding yet the hub's word is
    // repeated, and once there is one it overrides the hub, as in {false, true, false}, which
    // shows offline.
    const Case cases[] = {
        {true, true, false, true},           {true, false, true, false},  {false, true, std::nullopt, true},
        {false, false, std::nullopt, false}, {false, true, false, false}, {false, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(features::hub_admin::cloudShownOnline(c.onHub, c.hubSays, c.own), c.shown)
            << c.onHub << " " << c.hubSays << " " << (c.own ? int(*c.own) : -1);
}

TEST(HubAddressLabel, ShowsTheHostAndAPortOtherThanTheSchemesDefault)
{
    struct Case {
        const char* address;
        const char* label;
    };
    // A port is dropped when it is the scheme's own, 443 for https and 80 for http, and a path is
    // dropped too. Host names come out in lower case, an IPv6 address keeps its brackets, and a
    // text that is no address is returned unchanged.
    const std::vector<Case> cases = {
        {"http://192.168.1.10:7480", "192.168.1.10:7480"},
        {"http://KASA-PC:7480", "kasa-pc:7480"},
        {"http://[fe80::1]:7480", "[fe80::1]:7480"},
        {"https://hub.example.com:443/velmora", "hub.example.com"},
        {"http://kasa:80", "kasa"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(features::hub_admin::hubAddressLabel(QString::fromUtf8(c.address)), QString::fromUtf8(c.label)) << c.address;
}

// The device is paired and working although the secure store refuses to write, so the page has to
// warn that the pairing is held in memory.
TEST_F(HubPages, WithoutASecretServiceTheConnectionPageSaysThePairingLastsUntilTheProgramCloses)
{
    // Set before connect(), since pairing happens there and its write is the one that has to fail.
    secure->failWrites = true;
    connect();
    ASSERT_TRUE(connection->pairing().has_value());
    ASSERT_TRUE(waitUntil([this] { return connection->pairingKeptInMemoryOnly(); }));
    show(new features::hub_admin::HubConnectionScreen());
    auto* note = qobject_cast<ui::InlineBanner*>(shown(QStringLiteral("hub-connection-pairing-memory-only")));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("yalnızca program kapanana kadar")));
}

TEST_F(HubPages, WithASecretServiceTheConnectionPageSaysNothingAboutKeeping)
{
    connect();
    show(new features::hub_admin::HubConnectionScreen());
    // The address is awaited first: it shows that the page has taken in the connection, so the
    // missing banner below is not just a page that has not filled in yet.
    ASSERT_TRUE(waitUntil([this] { return !textOf(QStringLiteral("hub-connection-address")).isEmpty(); }));
    EXPECT_FALSE(connection->pairingKeptInMemoryOnly());
    EXPECT_EQ(shown(QStringLiteral("hub-connection-pairing-memory-only")), nullptr);
}

// Goes through the manual address from none to refused, saved and cleared. The note under the
// field and the clear button must follow the stored value at each step.
TEST_F(HubPages, TheConnectionPageShowsTheHubAndStoresATypedComputerNameWithTheDefaultPort)
{
    connect();
    show(new features::hub_admin::HubConnectionScreen());
    ASSERT_TRUE(waitUntil([this] { return !textOf(QStringLiteral("hub-connection-address")).isEmpty(); }));
    EXPECT_EQ(textOf(QStringLiteral("hub-connection-address")), QStringLiteral("Bağlı: 127.0.0.1:") + QString::number(oldHub.http.port()));
    EXPECT_EQ(textOf(QStringLiteral("hub-connection-address-note")), QStringLiteral("Bağlantı noktası yazılmazsa 7480 kullanılır."));
    // The device is connected, but by an address it found and not by one typed in, so there is
    // nothing to clear yet.
    EXPECT_EQ(shown(QStringLiteral("hub-connection-address-clear")), nullptr);
    EXPECT_NE(shown(QStringLiteral("hub-connection-unpair")), nullptr);

    // A space inside the name makes it invalid: the error is shown and nothing is stored.
    type(QStringLiteral("hub-connection-address-field"), QStringLiteral("kasa pc"));
    press(QStringLiteral("hub-connection-address-save"));
    EXPECT_FALSE(connection->manualAddress().has_value());
    // Despite its name this is the whole screen, which is asked for the error text of its address
    // field.
    auto* addressField = qobject_cast<features::hub_admin::HubConnectionScreen*>(shown(QStringLiteral("hub-connection-screen")));
    ASSERT_NE(addressField, nullptr);
    EXPECT_EQ(addressField->addressError(), QStringLiteral("Geçerli bir adres girin (ör. 192.168.1.10 ya da KASA-PC:7480)."));

    type(QStringLiteral("hub-connection-address-field"), QStringLiteral("KASA-PC"));
    press(QStringLiteral("hub-connection-address-save"));
    ASSERT_TRUE(connection->manualAddress().has_value());
    // Typed without a port and in capitals, it is stored with the default port: KASA-PC reads back
    // as kasa-pc:7480.
    EXPECT_EQ(features::hub_admin::hubAddressLabel(*connection->manualAddress()), QStringLiteral("kasa-pc:7480"));
    EXPECT_EQ(textOf(QStringLiteral("hub-connection-address-note")), QStringLiteral("Kayıtlı adres: kasa-pc:7480"));
    EXPECT_TRUE(toastTexts().contains(QStringLiteral("Ana bilgisayar adresi kaydedildi. Bağlanılıyor…")));
    press(QStringLiteral("hub-connection-address-clear"));
    EXPECT_FALSE(connection->manualAddress().has_value());
    EXPECT_EQ(textOf(QStringLiteral("hub-connection-address-note")), QStringLiteral("Bağlantı noktası yazılmazsa 7480 kullanılır."));
    EXPECT_EQ(shown(QStringLiteral("hub-connection-address-clear")), nullptr);
}

// Measures real layout: each visible text must be at least as high as its wrapped lines need at
// the width it was given, or its last lines would be cut off.
TEST_F(HubPages, EveryCardShowsItsWholeTextOnTheNarrowestDesktopWindow)
{
    connect();
    // A 1366 px wide screen less the shell's navigation column.
    window->resize(1134, 800);
    auto* screen = show(new features::hub_admin::HubAdminScreen(*workspace));
    // Every card's text is in: the cloud's status, the hub's and the probe for a new hub each add
    // some, and each arrives in its own time.
    ASSERT_TRUE(waitUntil([screen] {
        // The hub's part counts as arrived with either a status or an error, so the wait does not
        // hang on a hub that gives no status. A text arriving after the measuring would go
        // unchecked.
        return screen->cloudStatus().has_value() && (screen->hubStatus().has_value() || screen->hubError().has_value()) && !screen->probing();
    }));
    settle();
    QWidget* card = shown(QStringLiteral("hub-switch-hosted"));
    ASSERT_NE(card, nullptr);
    int checked = 0;
    for (auto* text : screen->findChildren<ui::WrappedText*>()) {
        // Hidden and empty labels have no height worth checking and are left out. The count of the
        // others is compared with 5 below, so that the loop cannot pass by finding next to
        // nothing.
        if (!text->isVisibleTo(screen) || text->text().isEmpty())
            continue;
        ++checked;
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
    }
    EXPECT_GT(checked, 5);
    auto* button = qobject_cast<ui::AppButton*>(shown(QStringLiteral("hub-setup-hosted")));
    ASSERT_NE(button, nullptr);
    EXPECT_GE(button->height(), button->sizeHint().height());
    // The button's bottom right corner is translated into the card's coordinates: if it lies
    // inside, the card has not cut the button off below or at the right.
    EXPECT_TRUE(card->rect().contains(button->mapTo(card, button->rect().bottomRight())));
}

// ----- the cards and buttons of the hub administration page carry their icons, read by id

namespace {

// Declared ahead because the two types need each other: a case holds a function that takes the
// test, and the test class takes the case as its parameter.
class HubCardIconTest;

// One row of the icon test: the world to set up, the key of the widget that should then appear,
// and the icon it must carry.
struct HubIconCase {
    const char* name;
    /// Readies the page's world; gives the address a probe finds on this computer, if any.
    std::function<std::optional<QString>(HubCardIconTest&)> setUp;
    const char* key;
    ui::Icon icon;
};

// GoogleTest finds this by its name and uses it to print the parameter in messages; without it a
// case would be shown as raw bytes.
void PrintTo(const HubIconCase& c, std::ostream* os)
{
    *os << c.name << " / " << c.key;
}

/// The icon a card shows in its header, or a button's leading icon.
ui::Icon iconOf(QWidget* widget)
{
    // A button is asked directly. A card has no such question here, so its icon views are searched
    // and the first one outside the card's body is taken as the header's, since the body may hold
    // icons of its own.
    if (auto* button = qobject_cast<ui::AppButton*>(widget))
        return button->leadingIcon();
    if (auto* card = qobject_cast<ui::SectionCard*>(widget)) {
        for (auto* view : card->findChildren<ui::IconView*>()) {
            if (!card->body()->isAncestorOf(view))
                return view->icon();
        }
    }
    // Also the answer for a null widget or one of another class, so a wrong widget fails the
    // comparison with a real icon.
    return ui::Icon::none;
}

// The setups are static members, not free functions, because connect(), setActiveHubs() and oldHub
// are protected in HubPages. Each one returns the address the hub finder is to give, or nothing
// when no hub is to be found.
class HubCardIconTest : public HubPages, public testing::WithParamInterface<HubIconCase> {
public:
    /// Connected to a local hub that the cloud lists as active.
    static std::optional<QString> localHub(HubCardIconTest& t)
    {
        t.connect();
        return std::nullopt;
    }

    /// Connected, with an installed hub that is not set up found on this computer.
    static std::optional<QString> unregisteredHubFound(HubCardIconTest& t)
    {
        t.connect();
        // No fake hub is started for this address; the card needs only a found address to appear.
        return QStringLiteral("127.0.0.1:9");
    }

    /// Connected, but the cloud lists no active hub: the owner chooses how to work.
    static std::optional<QString> noActiveHub(HubCardIconTest& t)
    {
        t.connect();
        // Emptied after connect(), which relies on the listed hub to pair. The device thus stays
        // connected while the cloud no longer knows an active hub.
        t.setActiveHubs(Json::array());
        return std::nullopt;
    }

    /// Neither a connection nor an active hub.
    static std::optional<QString> nothing(HubCardIconTest& t)
    {
        t.setActiveHubs(Json::array());
        return std::nullopt;
    }

    /// A Windows computer connected to a hosted hub: it may become the hub itself.
    static std::optional<QString> hostedOnWindows(HubCardIconTest& t)
    {
        // Connects while the hub is listed as a LAN one, then lists the same hub again as HOSTED.
        // The page, shown afterwards, reads the second record.
        t.connect(core::StaffAccess::owner(), platform::HostOs::windows);
        Json hosted = hubView(t.oldHub, "Bulut");
        hosted["kind"] = "HOSTED";
        t.setActiveHubs(Json::array({hosted}));
        return std::nullopt;
    }

    static std::optional<QString> hostedOnWindowsWithAHubFound(HubCardIconTest& t)
    {
        // Uses the setup above and replaces its result, so the two cases differ in nothing but the
        // found hub.
        hostedOnWindows(t);
        return QStringLiteral("127.0.0.1:9");
    }
};

// A function with a static list, because INSTANTIATE_TEST_SUITE_P below asks for the cases while
// the program is still initialising its globals; the list is built at that first call and then
// kept.
const std::vector<HubIconCase>& hubIconCases()
{
    static const std::vector<HubIconCase> cases {
        {"TipsCard", HubCardIconTest::localHub, "hub-tips-card", ui::Icon::tips},
        {"SetupCard", HubCardIconTest::unregisteredHubFound, "hub-setup-card", ui::Icon::server},
        {"SetupChoiceCard", HubCardIconTest::noActiveHub, "hub-setup-choice", ui::Icon::server},
        {"NoHubCard", HubCardIconTest::nothing, "hub-none-card", ui::Icon::server},
        {"SwitchToLocalCard", HubCardIconTest::hostedOnWindows, "hub-switch-local", ui::Icon::computer},
        {"SwitchToLocalClaim", HubCardIconTest::hostedOnWindowsWithAHubFound, "hub-setup-claim", ui::Icon::computer},
    };
    return cases;
}

TEST_P(HubCardIconTest, CarriesItsIcon)
{
    const HubIconCase& c = GetParam();
    const std::optional<QString> found = c.setUp(*this);
    // An ASSERT inside connect() ends only connect(). Without this line the test would go on with
    // a half-made connection and fail later for a misleading reason.
    ASSERT_FALSE(HasFatalFailure());
    auto* screen = new features::hub_admin::HubAdminScreen(*workspace);
    screen->setHubFinder([found](pos::client::PosConnection&) -> QCoro::Task<std::optional<QString>> { co_return found; });
    show(screen);
    QWidget* shownWidget = nullptr;
    // Nothing counts as shown while the cloud's status or the probe is outstanding, since the
    // choice of card can still change. The pointer is set anew on each try, so a widget from an
    // earlier one is not kept.
    ASSERT_TRUE(waitUntil([&] {
        settle();
        shownWidget = screen->cloudLoading() || screen->probing() ? nullptr : shown(QString::fromLatin1(c.key));
        return shownWidget != nullptr;
    })) << c.key
        << " never showed";
    EXPECT_EQ(iconOf(shownWidget), c.icon) << c.key;
}

// The row's name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(HubAdminCards, HubCardIconTest, ::testing::ValuesIn(hubIconCases()),
                         [](const ::testing::TestParamInfo<HubIconCase>& shown) { return std::string(shown.param.name); });

} // namespace
