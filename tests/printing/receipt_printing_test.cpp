/*
 * Checks when an order's receipt prints by itself, when it must not, and how failures are told.
 * Orders come from a fake cloud through a workspace; the service reacts to that workspace's
 * notifications, reads each order it takes and prints it to a recording spooler. A test changes
 * what the cloud answers and refreshes to deliver it. Where the service is started in that
 * sequence matters, because orders already present at the start are not printed. Before asserting
 * that nothing was printed, a test lets pending work run out with passPrints. The preferences hold
 * the chosen printer and, per restaurant, the orders already printed.
 */
#include "printing/receipt_printing.h"

#include "base/api_exception.h"
#include "base/preferences.h"
#include "cloud/workspace.h"
#include "support/recording_spooler.h"
#include "printing/native_print.h"
#include "support/fake_cloud.h"
#include "support/app_window.h"
#include "support/run_task.h"
#include "support/test_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace testing_support;
using namespace printing;
using testing_support::RecordingSpooler;

namespace {

// "2025-03-05T09:00:00Z" is the test clock's now; offsets are minutes from it.
std::string at(int minutes)
{
    // The base time is written out here and must equal the test clock's now, or the ages in the
    // cases shift. at(-5) gives 2025-03-05T08:55:00.000Z.
    return QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate)
        .addSecs(qint64(minutes) * 60)
        .toString(Qt::ISODateWithMs)
        .toStdString();
}

// An order that qualifies for automatic printing. Creation lies two minutes before the decision,
// so a test can tell which time was used: with decidedMinutes 0, the decision gives 0 and the
// creation -2.
Json accepted(const std::string& id, int decidedMinutes = 0)
{
    return {{"id", id},
            {"displayCode", "K-" + id},
            {"restaurantId", "rest-1"},
            {"status", "PREPARING"},
            {"source", "YEMEKSEPETI"},
            {"marketplaceDecision", "ACCEPTED"},
            {"marketplaceDecisionAt", at(decidedMinutes)},
            {"createdAt", at(decidedMinutes - 2)},
            {"items", Json::array({{{"name", "Köfte"}, {"quantity", 1}, {"unitPriceKurus", 25000}}})},
            {"totalKurus", 25000}};
}

class ReceiptPrintingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spooler = RecordingSpooler::install();
        spooler->printers = {{QStringLiteral("Fiş"), QStringLiteral("Generic ESC/POS")}};
        // Replaces the process-wide preferences with the test's own and keeps the former ones for
        // TearDown.
        previous = core::Preferences::setCurrent(&prefs);
        prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Fiş"));

        cloud.signIn(FakeCloud::session());
        cloud.serveQuietRestaurant();
        // Automatic printing with two copies is the fixture's default; tests that expect two
        // documents per order rely on it.
        serveRestaurant(true, 2);
        cloud.onJson("GET", "/centers", wrap(Json::array({{{"id", "center-1"}, {"name", "Merkez"}}})));
        cloud.onJson("POST", "/restaurants/rest-1/receipt-print-failures", wrap(Json::object()));
        serveOrders(Json::array());
        workspace = std::make_unique<cloud::Workspace>(*cloud.api);
    }

    void TearDown() override
    {
        // The service was given a reference to the workspace, so it goes first. The former
        // preferences are put back before prefs is destroyed with the fixture, so that no pointer
        // to it stays behind.
        service.reset();
        workspace.reset();
        core::Preferences::setCurrent(previous);
        platform::setSpoolerFactory({});
    }

    void serveRestaurant(bool autoPrint, int copies)
    {
        cloud.onJson("GET", "/restaurants",
                     wrap(Json::array({{{"id", "rest-1"},
                                        {"centerId", "center-1"},
                                        {"status", "ACTIVE"},
                                        {"name", "Köfte Evi"},
                                        {"receiptSettings", {{"autoPrint", autoPrint}, {"copies", copies}}}}})));
    }

    // The active orders; each one can also be read alone, with its customer summary.
    void serveOrders(const Json& list)
    {
        cloud.onJson("GET", "/orders", wrap(list));
        for (const Json& order : list) {
            // Routes for single orders are only added: an order that drops out of a later list can
            // still be read by its id.
            const std::string id = order["id"].get<std::string>();
            cloud.onJson("GET", "/orders/" + id, wrap(order));
            cloud.onJson("GET", "/orders/" + id + "/customer-summary",
                         wrap({{"orderId", id}, {"fullName", "Ayşe Yılmaz"}, {"phone", "+905321234567"}}));
        }
    }

    // Loads what the cloud serves now. Once the service has started, this is also what makes new
    // orders reach its queue.
    void refresh() { runTask(workspace->refresh(), 20000); }

    void startService()
    {
        // The callback collects the texts meant for the user. It captures the fixture, so the
        // service must not outlive it.
        service = std::make_unique<ReceiptPrinting>(*workspace, prefs, [this](const QString& text) { failures.push_back(text); });
        service->start();
    }

    /// The proof before asserting what the service did not print: orders are queued as the
    /// workspace notifies (nothing is queued later), each print begins by reading its order
    /// through the cloud client, and the print in hand ends on a worker, whose end takes the
    /// next order from the queue. Once the workers are done and their ends have run, a marker
    /// passes behind every read a print began.
    void passPrints()
    {
        passWorkerMarker();
        cloud.passMarker();
    }

    QStringList documentNames() const
    {
        // A print adds its documents on a worker while a test polls here, so the names are copied
        // under the spooler's lock.
        QMutexLocker lock(&spooler->lock);
        QStringList names;
        for (const auto& document : spooler->documents)
            names.append(document.name);
        return names;
    }

    TestClock clock;
    core::MemoryPreferences prefs;
    core::Preferences* previous = nullptr;
    std::shared_ptr<RecordingSpooler::State> spooler;
    FakeCloud cloud {FakeHttpServer::Mode::Http};
    std::unique_ptr<cloud::Workspace> workspace;
    std::unique_ptr<ReceiptPrinting> service;
    QStringList failures;
};

} // namespace

// Whether an order may print and which time counts for it are answered separately: a delivered
// order still has a time. Marketplace orders count from the decision and fall back to creation;
// manual orders count from creation.
TEST(ReceiptPrintableTest, Table)
{
    struct Case {
        const char* name;
        Json order;
        bool printable;
        std::optional<int> minutes;
    };
    Json imported = accepted("a");
    imported["marketplaceHistoryImportedAt"] = at(-100);
    Json delivered = accepted("a");
    delivered["status"] = "DELIVERED";
    Json pending = accepted("a");
    pending["marketplaceDecision"] = "PENDING";
    Json noDecisionTime = accepted("a");
    noDecisionTime.erase("marketplaceDecisionAt");
    // The decision time is there to be ignored: for a manual order the expected time is its
    // creation, -5, not 0.
    const Json manualEmpty = {
        {"id", "m"}, {"source", "MANUAL"}, {"status", "CREATED"}, {"items", Json::array()}, {"createdAt", at(-5)}, {"marketplaceDecisionAt", at(0)}};
    Json manualFull = manualEmpty;
    manualFull["items"] = Json::array({{{"name", "Ayran"}}});
    Json manualOnlyNumbers = manualEmpty;
    // The list is not empty but holds no object, so looking at its length alone would not be
    // enough.
    manualOnlyNumbers["items"] = Json::array({1, 2});
    const Case cases[] = {
        {"accepted", accepted("a", 3), true, 3},
        {"history import", imported, false, 0},
        {"delivered", delivered, false, 0},
        {"not decided", pending, false, 0},
        {"no decision time: creation counts", noDecisionTime, true, -2},
        {"manual without items", manualEmpty, false, -5},
        {"manual with an item: creation counts", manualFull, true, -5},
        {"manual items that are no objects", manualOnlyNumbers, false, -5},
    };
    const qint64 now = QDateTime::fromString(QStringLiteral("2025-03-05T09:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();
    for (const auto& c : cases) {
        EXPECT_EQ(receiptPrintable(c.order), c.printable) << c.name;
        if (c.minutes) {
            EXPECT_EQ(receiptPrintableAtMs(c.order), now + qint64(*c.minutes) * 60000) << c.name;
        }
    }
    EXPECT_EQ(receiptOrderLabel({{"id", "o1"}}), QStringLiteral("o1"));
    EXPECT_EQ(receiptOrderLabel({{"id", "o1"}, {"displayCode", "K-7"}}), QStringLiteral("K-7"));
}

TEST_F(ReceiptPrintingTest, AcceptedOrderPrintsOnceAcrossNotificationsAndARestart)
{
    // This order belongs to the state the service starts from, so it must not print although its
    // decision is only a minute old.
    serveOrders(Json::array({accepted("old", -1)}));
    refresh();
    startService();
    passPrints();
    EXPECT_TRUE(service->queue().empty());
    // A print begins by reading its order, so no read means that no print was begun.
    EXPECT_EQ(cloud.count("GET", "/orders/old"), 0);
    EXPECT_TRUE(documentNames().isEmpty()) << "printable at start: never printed";

    serveOrders(Json::array({accepted("old", -1), accepted("new", 0)}));
    refresh();
    refresh(); // a second notification before the print ends
    // The two documents are the two copies of one print. The passPrints that follows gives a
    // second print time to show up before the counts are checked.
    ASSERT_TRUE(waitUntil([&] { return documentNames().size() >= 2; }, 20000));
    passPrints();
    EXPECT_EQ(cloud.count("GET", "/orders/new"), 1);
    EXPECT_EQ(documentNames(), (QStringList {QStringLiteral("Fiş #K-new"), QStringLiteral("Fiş #K-new")})) << "two copies, once";
    EXPECT_TRUE(service->printed().contains(QStringLiteral("new")));
    EXPECT_FALSE(service->printed().contains(QStringLiteral("old")));

    // A restart: the order drops out and comes back, and is still not printed again.
    service.reset();
    // The order has to be missing when the service starts. Were it in the list, it would be
    // skipped as part of the starting state, and the stored memory would not be put to the test.
    serveOrders(Json::array());
    refresh();
    startService();
    serveOrders(Json::array({accepted("new", 0)}));
    refresh();
    passPrints();
    EXPECT_EQ(cloud.count("GET", "/orders/new"), 1);
    EXPECT_EQ(documentNames().size(), 2);
    EXPECT_TRUE(failures.isEmpty());
}

// Each case starts the service on an empty list and then lets one order appear. The cases at 29
// and 31 minutes enclose the age limit; a decision time ahead of the clock is accepted too.
TEST_F(ReceiptPrintingTest, WhatIsQueuedWhenAnOrderAppears)
{
    struct Case {
        const char* name;
        Json order;
        bool autoPrint = true;
        bool printer = true;
        bool printed = false;
    };
    // There is no decision time here, so the age comes from createdAt: 10 minutes, inside the
    // limit.
    Json manual = {{"id", "m1"},
                   {"displayCode", "M-1"},
                   {"restaurantId", "rest-1"},
                   {"source", "MANUAL"},
                   {"status", "CREATED"},
                   {"createdAt", at(-10)},
                   {"items", Json::array({{{"name", "Ayran"}, {"quantity", 1}}})}};
    Json manualEmpty = manual;
    manualEmpty["items"] = Json::array();
    const Case cases[] = {
        {"accepted 29 minutes ago", accepted("a", -29), true, true, true},
        {"accepted 31 minutes ago", accepted("a", -31), true, true, false},
        {"decision time 29 minutes ahead", accepted("a", 29), true, true, true},
        {"manual order with items", manual, true, true, true},
        {"manual order without items", manualEmpty, true, true, false},
        {"automatic printing off", accepted("a"), false, true, false},
        {"no printer chosen", accepted("a"), true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share the id "a"; without clearing the memory, the first print would
        // suppress the later ones.
        prefs.remove(ReceiptPrinting::printedKey(QStringLiteral("rest-1")));
        if (c.printer)
            prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Fiş"));
        else
            prefs.remove(QStringLiteral("receipt.printer"));
        // One copy, so that the number of documents equals the number of prints.
        serveRestaurant(c.autoPrint, 1);
        serveOrders(Json::array());
        refresh();
        spooler->documents.clear();
        startService();
        const std::string orderPath = "/orders/" + c.order["id"].get<std::string>();
        // The request count runs on across the cases, so only the difference from here tells about
        // this one.
        const int reads = cloud.count("GET", orderPath);
        serveOrders(Json::array({c.order}));
        refresh();
        if (c.printed) {
            EXPECT_TRUE(waitUntil([&] { return documentNames().size() == 1; }, 20000));
        }
        passPrints();
        EXPECT_EQ(cloud.count("GET", orderPath), reads + (c.printed ? 1 : 0));
        EXPECT_EQ(documentNames().size(), c.printed ? 1 : 0);
        // The service must be gone before the next case changes the settings and refreshes, or it
        // would react to that refresh as well.
        service.reset();
    }
}

// The order first appears while automatic printing is off and counts as seen from then on, so
// switching it on does not release receipts that piled up in the meantime.
TEST_F(ReceiptPrintingTest, SwitchingAutomaticPrintingOnLaterPrintsNothingSeenMeanwhile)
{
    serveRestaurant(false, 1);
    refresh();
    startService();
    serveOrders(Json::array({accepted("a")}));
    refresh();
    serveRestaurant(true, 1);
    refresh();
    passPrints();
    EXPECT_EQ(cloud.count("GET", "/orders/a"), 0);
    EXPECT_TRUE(documentNames().isEmpty());
}

TEST_F(ReceiptPrintingTest, FailedAutomaticPrintIsToldReportedWithThePlatformAndNotRetried)
{
    // This printer is not among those the spooler offers, and the raw method is the one that
    // yields a detail to report.
    prefs.setValue(QStringLiteral("receipt.printer"), QStringLiteral("Gitti"));
    prefs.setValue(QStringLiteral("receipt.method"), QStringLiteral("raw"));
    refresh();
    startService();
    serveOrders(Json::array({accepted("a")}));
    refresh();
    ASSERT_TRUE(waitUntil([&] { return !failures.isEmpty(); }, 20000));
    EXPECT_EQ(failures.front(),
              QStringLiteral("Sipariş #K-a fişi yazdırılamadı: Yazıcı bulunamadı: Gitti. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin."));
    // The report to the cloud is awaited separately from the text shown to the user, as the two
    // need not arrive together.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/restaurants/rest-1/receipt-print-failures") == 1; }, 20000));
    const Json report = Json::parse(cloud.requests("POST", "/restaurants/rest-1/receipt-print-failures").front().body);
    EXPECT_EQ(report["message"], "Yazıcı bulunamadı: Gitti. Ayarlar › Fiş yazıcısı bölümünden yeniden seçin.");
    EXPECT_TRUE(QString::fromStdString(report["detail"].get<std::string>()).startsWith(QStringLiteral("Doğrudan · OpenPrinter")));
    EXPECT_EQ(report["job"], "Fiş #K-a");
    // The field carries the display code, the label also used in the job name, not the id "a".
    EXPECT_EQ(report["orderId"], "K-a");
    EXPECT_EQ(report["printer"], "Gitti");
    EXPECT_EQ(report["method"], "raw");
    // Neither page mode nor paper was set in the preferences, so these are the defaults. The two
    // copies come from the restaurant's settings.
    EXPECT_EQ(report["pageMode"], "receipt");
    EXPECT_EQ(report["paper"], "auto");
    EXPECT_EQ(report["copies"], 2);
    EXPECT_EQ(report["dark"], false);
    EXPECT_EQ(report["platform"], "linux");
    EXPECT_FALSE(report.contains("driver")); // a printer that is gone tells no driver

    // A failed order stays taken: seeing it again must bring no further read, text or report.
    const int reads = cloud.count("GET", "/orders/a");
    refresh();
    passPrints();
    EXPECT_EQ(cloud.count("GET", "/orders/a"), reads) << "tried again";
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/receipt-print-failures"), 1);
}

TEST_F(ReceiptPrintingTest, ManualPrintsAndTheirFailures)
{
    Json foreign = accepted("x");
    foreign["restaurantId"] = "rest-2";
    serveOrders(Json::array({accepted("a"), foreign}));
    // Both orders are loaded before the service starts, so the documents below come from the calls
    // on demand and not from automatic printing.
    refresh();
    startService();

    // Turns an outcome into a text that can be compared: empty for success, the message for a
    // print failure, and a prefix for a cloud error so that the two kinds cannot be confused.
    const auto failureOf = [&](QCoro::Task<void> task) -> QString {
        try {
            runTask(std::move(task), 20000);
        } catch (const ReceiptPrintException& e) {
            return e.message();
        } catch (const core::ApiException& e) {
            return QStringLiteral("api: ") + e.message();
        }
        return {};
    };
    // The order can be read, but it belongs to rest-2 while the session's restaurant is rest-1, so
    // it is refused.
    EXPECT_EQ(failureOf(service->printOrder(QStringLiteral("x"), QStringLiteral("K-x"))), QStringLiteral("Sipariş restoranınızla eşleşmiyor."));
    EXPECT_EQ(failureOf(service->printOrder(QStringLiteral("a"), std::nullopt)), QString());
    EXPECT_EQ(documentNames().last(), QStringLiteral("Fiş #a")) << "the id stands in for a missing label";
    EXPECT_FALSE(service->printed().contains(QStringLiteral("a"))) << "a print on demand is not remembered";
    EXPECT_EQ(failureOf(service->printTest(true)), QString());
    EXPECT_EQ(documentNames().last(), QStringLiteral("Uzun deneme fişi"));

    // From here on each call must fail for want of a printer. Orders and reports share one text;
    // test prints have another.
    prefs.remove(QStringLiteral("receipt.printer"));
    EXPECT_EQ(failureOf(service->printOrder(QStringLiteral("a"), QStringLiteral("K-a"))), ReceiptPrinting::kNoPrinterForOrders);
    EXPECT_EQ(failureOf(service->printReport({}, QStringLiteral("Gün sonu"))), ReceiptPrinting::kNoPrinterForOrders);
    EXPECT_EQ(failureOf(service->printTest()), ReceiptPrinting::kNoPrinterForTests);
}

TEST_F(ReceiptPrintingTest, AfterDisposeTheQueueIsPrintedToItsEnd)
{
    refresh();
    startService();
    // The first order's read waits at the cloud until the shell has gone.
    auto gate = cloud.server.gate();
    const Json first = accepted("a");
    const Json second = accepted("b");
    serveOrders(Json::array({first, second}));
    // Replaces the route that serveOrders has just registered for this order, so it must come
    // after that call. The handler blocks until the test opens the gate and keeps its own copies
    // of what it needs.
    cloud.on("GET", "/orders/a", [gate, first](const RecordedRequest&) {
        gate->wait();
        return FakeResponse::json(wrap(first));
    });
    refresh();
    // One counted read means that the first print is in hand and held at the gate, while "b" still
    // waits in the queue.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/orders/a") == 1; }, 20000));
    // The service is told first, while its workspace still exists; after that it has to finish the
    // queue without it.
    service->dispose();
    workspace->dispose();
    workspace.reset(); // the shell lets go of the workspace while the print is in hand
    gate->open();
    // Both orders were taken for printing (and remembered): both print, each with the
    // restaurant's two copies although the workspace that told them is gone.
    ASSERT_TRUE(waitUntil([&] { return documentNames().size() == 4; }, 20000));
    passPrints();
    // The sequence shows that orders print one after the other: both copies of the first come
    // before the second.
    EXPECT_EQ(documentNames(),
              (QStringList {QStringLiteral("Fiş #K-a"), QStringLiteral("Fiş #K-a"), QStringLiteral("Fiş #K-b"), QStringLiteral("Fiş #K-b")}));
    EXPECT_EQ(cloud.count("GET", "/orders/b"), 1);
    EXPECT_TRUE(service->queue().empty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(ReceiptPrintingTest, MemoryReadsTolerantlyAndForgetsAfterTwoDays)
{
    refresh();
    startService();
    const QString key = ReceiptPrinting::printedKey(QStringLiteral("rest-1"));
    struct Case {
        const char* stored;
        QStringList ids;
    };
    // Text that is no JSON and JSON that is no object both read as an empty memory. Within an
    // object only whole numbers count as times, so the string "2" and 1.5 drop out and only "a"
    // remains.
    const Case cases[] = {
        {"not json", {}},
        {"[\"a\"]", {}},
        {"{\"a\": 1, \"b\": \"2\", \"c\": 1.5}", {QStringLiteral("a")}},
    };
    for (const auto& c : cases) {
        prefs.setValue(key, QString::fromUtf8(c.stored));
        EXPECT_EQ(service->printed().keys(), c.ids) << c.stored;
    }

    const qint64 now = clock.now().toMSecsSinceEpoch();
    // This also overwrites the last table value, which held "a" and would count the order below as
    // printed already. "stale" lies one millisecond beyond the memory's span, "recent" one second
    // back.
    prefs.setValue(key, QString::fromStdString(Json {{"stale", now - ReceiptPrinting::kMemoryMs - 1}, {"recent", now - 1000}}.dump()));
    serveOrders(Json::array({accepted("a")}));
    refresh();
    ASSERT_TRUE(waitUntil([&] { return service->printed().contains(QStringLiteral("a")); }, 20000));
    EXPECT_EQ(service->printed().keys(), (QStringList {QStringLiteral("a"), QStringLiteral("recent")}));
    // The order is remembered before it prints: the print ends here, not on the next test's
    // spooler after this test has gone.
    ASSERT_TRUE(waitUntil([&] { return documentNames().size() == 2; }, 20000));
    passPrints();
}
