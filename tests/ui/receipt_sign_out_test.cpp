// Automatic receipts across a sign-out, through the real root view: orders taken for printing
// print once, also when the user signs out while the first of them is printing, and the next
// session neither loses nor repeats them.

#include "base/preferences.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/invite_links.h"
#include "features/signin/signin_view.h"
#include "platform/spooler.h"
#include "printing/receipt_printing.h"
#include "shell/desktop_shell.h"
#include "shell/restaurant_app.h"
#include "shell/shell_sign_out.h"

#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/recording_spooler.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "shell_fixture.h"
#include "ui_fixture.h"

#include <QLayout>
#include <QPointer>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Minutes from the test clock's now.
std::string at(int minutes)
{
    return QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate)
        .addSecs(qint64(minutes) * 60)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

Json accepted(const std::string& id)
{
    return {{"id", id},
            {"displayCode", "K-" + id},
            {"restaurantId", "rest-1"},
            {"status", "PREPARING"},
            {"source", "YEMEKSEPETI"},
            {"marketplaceDecision", "ACCEPTED"},
            {"marketplaceDecisionAt", at(0)},
            {"createdAt", at(-2)},
            {"version", 1},
            {"items", Json::array({{{"name", "Köfte"}, {"quantity", 1}, {"unitPriceKurus", 25000}}})},
            {"orderAmountKurus", 25000}};
}

class ReceiptSignOutTest : public testing::Test {
protected:
    void SetUp() override
    {
        spooler = RecordingSpooler::install();
        spooler->printers = {{QStringLiteral("Fiş"), QStringLiteral("Generic ESC/POS")}};
        previous = core::Preferences::setCurrent(&prefs);
        prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Fiş"));
        prefs.setValue(QStringLiteral("receipt.method"), QStringLiteral("raw"));
        cloud.onJson("POST", "/auth/logout", wrap(Json::object()));
        cloud.onJson("POST", "/restaurants/rest-1/receipt-print-failures", wrap(Json::object()));
    }

    void TearDown() override
    {
        delete app;
        window.settle();
        core::Preferences::setCurrent(previous);
        platform::setSpoolerFactory({});
    }

    void signIn()
    {
        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        events = cloud.server.stream("/v1/realtime/events");
        cloud.onJson("GET", "/restaurants",
                     wrap(Json::array({{{"id", "rest-1"},
                                        {"centerId", "center-1"},
                                        {"status", "ACTIVE"},
                                        {"name", "Köfte Evi"},
                                        {"receiptSettings", {{"autoPrint", true}, {"copies", 1}}}}})));
    }

    // The active orders; each can also be read alone, with its customer summary.
    void serveOrders(const Json& list)
    {
        cloud.onJson("GET", "/orders", wrap(list));
        for (const Json& order : list) {
            const std::string id = order["id"].get<std::string>();
            cloud.onJson("GET", "/orders/" + id, wrap(order));
            cloud.onJson("GET", "/orders/" + id + "/customer-summary", wrap({{"orderId", id}, {"fullName", "Ayşe Yılmaz"}}));
        }
    }

    shell::DesktopShell* shellLoaded() const
    {
        shell::DesktopShell* shell = app ? app->shell() : nullptr;
        return shell && shell->workspace().restaurant().loaded() && !shell->workspace().loading() ? shell : nullptr;
    }

    QStringList documentNames() const
    {
        QMutexLocker lock(&spooler->lock);
        QStringList names;
        for (const auto& document : spooler->documents)
            names.append(document.name);
        return names;
    }

    TestClock clock;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::shared_ptr<SseChannel> events;
    core::MemoryPreferences prefs;
    core::Preferences* previous = nullptr;
    std::shared_ptr<RecordingSpooler::State> spooler;
    domain::InviteLinks links;
    uitest::Window window {QSize(1300, 800)};
    QPointer<shell::RestaurantApp> app;
};

} // namespace

TEST_F(ReceiptSignOutTest, OrdersQueuedAtSignOutPrintOnceAndNotAgainAfterTheNextSignIn)
{
    signIn();
    serveOrders(Json::array());
    shell::RestaurantApp::Options options;
    options.preferences = &prefs;
    options.shell = uitest::quietShellOptions();
    options.shell.desktopHost = true;
    app = new shell::RestaurantApp(*cloud.api, links, std::move(options));
    window.page->layout()->addWidget(app);
    ASSERT_TRUE(waitUntil([&] { return shellLoaded() != nullptr; }));
    QPointer<shell::DesktopShell> first = shellLoaded();
    QPointer<printing::ReceiptPrinting> receipts = first->receiptPrinting();
    ASSERT_NE(receipts, nullptr);

    // Two orders are accepted elsewhere; the first one's print waits inside the spooler.
    spooler->hold(QStringLiteral("StartDocPrinter"));
    serveOrders(Json::array({accepted("a"), accepted("b")}));
    runTask(first->workspace().refresh());
    ASSERT_TRUE(waitUntil([&] { return spooler->heldCalls() == 1; }));
    EXPECT_EQ(cloud.count("GET", "/orders/b"), 0) << "the second order waits its turn";

    // The user signs out during that print: the shell goes, and the waiting order is read
    // while the session still stands.
    AnsweringDialogs dialogs(true);
    runTask(first->signOuts().signOut());
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<features::signin::LoginView*>(app->firstScreen()) != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));
    EXPECT_FALSE(cloud.api->signedIn());
    EXPECT_EQ(cloud.count("GET", "/orders/b"), 1);
    spooler->release();
    ASSERT_TRUE(waitUntil([&] { return documentNames().size() == 2; }));
    EXPECT_EQ(documentNames(), (QStringList {QStringLiteral("Fiş #K-a"), QStringLiteral("Fiş #K-b")}));
    // Its queue printed, the old session's service is gone.
    EXPECT_TRUE(waitUntil([&] { return receipts.isNull(); }));
    EXPECT_EQ(cloud.count("GET", "/orders/b"), 1);

    // The next session: both orders come back among the active ones beside a new one. Only the
    // new one prints; the two are remembered as printed.
    signIn();
    serveOrders(Json::array());
    ASSERT_TRUE(waitUntil([&] { return shellLoaded() != nullptr; }));
    serveOrders(Json::array({accepted("a"), accepted("b"), accepted("c")}));
    runTask(shellLoaded()->workspace().refresh());
    ASSERT_TRUE(waitUntil([&] { return documentNames().size() == 3; }));
    passWorkerMarker();
    cloud.passMarker();
    EXPECT_EQ(documentNames(), (QStringList {QStringLiteral("Fiş #K-a"), QStringLiteral("Fiş #K-b"), QStringLiteral("Fiş #K-c")}));
    EXPECT_EQ(cloud.count("GET", "/orders/a"), 1);
    EXPECT_EQ(cloud.count("GET", "/orders/b"), 1);
}
