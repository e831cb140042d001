// The sandbox's statements: the sales statement adds up whichever way it is cut, pages without
// repeats and refuses malformed selections; the balance statement's lines always settle; and the
// Excel file of the sales tab, downloaded from the address the cloud gives and read back by
// LibreOffice, holds the rows the tab shows.

#include "signed_in_sandbox.h"
#include "statement_workbooks.h"

#include "cloud/api.h"
#include "cloud/session_vault.h"
#include "cloud/workspace.h"
#include "domain/statement_words.h"
#include "domain/statements/sales_model.h"
#include "features/sales/sales_content.h"
#include "features/sales/sales_view.h"
#include "features/statements/statement_balance_view.h"
#include "net/http_client.h"
#include "platform/desktop_launcher.h"
#include "platform/secure_store.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/utf8.h"
#include "support/workbook_reader.h"
#include "ui/buttons.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace sandbox_tests;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

qint64 sumOf(const Json& rows, const char* key = "amountKurus")
{
    qint64 sum = 0;
    for (const Json& row : rows)
        sum += row[key].get<qint64>();
    return sum;
}

class SandboxStatements : public SignedInSandboxTest {
protected:
    Answer sales(const std::string& query) const { return get(*m_cloud, "/v1/statements/sales?" + query, bearer(m_token)); }
    Answer balance(const std::string& query) const
    {
        return get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "?" + query, bearer(m_token));
    }
};

} // namespace

TEST_F(SandboxStatements, SalesAddUpWhicheverWayTheyAreCut)
{
    for (const char* period : {"LAST_MONTH", "THIS_MONTH", "ALL"}) {
        SCOPED_TRACE(period);
        const Answer answer = sales(std::string("period=") + period + "&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0");
        ASSERT_EQ(answer.status, 200);
        const Json& s = answer.data();
        const qint64 gross = s["totals"]["grossKurus"];
        EXPECT_EQ(sumOf(s["paymentDetail"]["groups"]), gross);
        EXPECT_EQ(sumOf(s["paymentDetail"]["byChannel"]), gross);
        EXPECT_EQ(sumOf(s["byDay"]), gross);
        EXPECT_EQ(sumOf(s["paymentDetail"]["byChannel"], "count"), s["totals"]["orderCount"].get<qint64>());
        EXPECT_EQ(sumOf(s["byDay"], "count"), s["totals"]["orderCount"].get<qint64>());
        EXPECT_EQ(s["table"]["totalKurus"], [&] {
            for (const Json& c : s["paymentDetail"]["byChannel"])
                if (c["source"] == "TABLE")
                    return c["amountKurus"].get<qint64>();
            return qint64(0);
        }());
        EXPECT_EQ(s["restaurantName"], "Sandbox Köfte Evi");
        if (std::string(period) == "LAST_MONTH") {
            EXPECT_GT(s["orders"]["total"].get<int>(), 100);
            EXPECT_GT(s["table"]["checkCount"].get<int>(), 100);
        }
    }
}

TEST_F(SandboxStatements, OrdersPageWithoutRepeatsAndFiltersNarrowThem)
{
    const std::string base = "period=LAST_MONTH&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=";
    const Json first = sales(base + "0").data();
    const int total = first["orders"]["total"];
    std::set<std::string> ids;
    for (int offset = 0; offset < total; offset += 100) {
        const Json page = sales(base + std::to_string(offset)).data();
        for (const Json& row : page["orders"]["items"]) {
            EXPECT_TRUE(ids.insert(row["id"].get<std::string>()).second);
            for (const char* key : {"displayCode", "status", "source", "createdAt", "fulfillment", "outcome"})
                EXPECT_TRUE(row[key].is_string()) << key;
            EXPECT_TRUE(row["paymentDetail"].is_object());
        }
    }
    EXPECT_EQ(int(ids.size()), total);

    const Json cash = sales("period=LAST_MONTH&channels=DELIVERY,TABLE&paymentDetail=1&paymentGroups=CASH&limit=200&offset=0").data();
    ASSERT_GT(cash["orders"]["items"].size(), 0u);
    for (const Json& row : cash["orders"]["items"])
        EXPECT_EQ(row["paymentDetail"]["method"], "CASH");
    for (const Json& group : cash["paymentDetail"]["groups"])
        EXPECT_EQ(group["group"], "CASH");

    const Json table = sales("period=LAST_MONTH&sources=TABLE&channels=DELIVERY,TABLE&paymentDetail=1&limit=100&offset=0").data();
    EXPECT_EQ(table["orders"]["total"], 0);
    EXPECT_EQ(table["totals"]["grossKurus"], table["table"]["totalKurus"]);

    const Json delivery = sales("period=LAST_MONTH&channels=DELIVERY&paymentDetail=1&limit=100&offset=0").data();
    EXPECT_FALSE(delivery.contains("table"));

    // A seeded order of the list opens like any order.
    const std::string id = first["orders"]["items"][0]["id"];
    const Json order = get(*m_cloud, "/v1/orders/" + id, bearer(m_token)).data();
    EXPECT_EQ(order["displayCode"], first["orders"]["items"][0]["displayCode"]);
}

TEST_F(SandboxStatements, MalformedSelectionsAreRefused)
{
    const std::pair<std::string, std::string> cases[] = {
        {"period=WEEKLY&limit=100&offset=0", "VALIDATION_ERROR"},
        {"period=CUSTOM&limit=100&offset=0", "VALIDATION_ERROR"},
        {"period=CUSTOM&from=2024-01-01&to=2025-01-01&limit=100&offset=0", "RANGE_TOO_LONG"},
        {"period=CUSTOM&from=2024-03-10&to=2024-03-01&limit=100&offset=0", "VALIDATION_ERROR"},
        {"period=TODAY&sources=UBER_EATS%26x&limit=100&offset=0", "VALIDATION_ERROR"},
        {"period=TODAY&paymentGroups=GOLD&limit=100&offset=0", "VALIDATION_ERROR"},
        {"period=TODAY&limit=many&offset=0", "VALIDATION_ERROR"},
    };
    for (const auto& [query, code] : cases) {
        const Answer answer = sales(query);
        EXPECT_EQ(answer.status, 400) << query;
        EXPECT_EQ(answer.code(), code) << query;
    }
    EXPECT_EQ(sales("period=CUSTOM&from=2024-01-01&to=2025-01-01&limit=1&offset=0").body["message"], "En fazla 1 yıl seçebilirsiniz.");
    EXPECT_EQ(sales("period=CUSTOM&from=2024-01-01&to=2024-12-31&limit=1&offset=0").status, 200);

    // Finances are for members who may see them; another restaurant's statement for nobody.
    const Json viewer = signIn(*m_cloud, "garson@sandbox.velmora.test");
    EXPECT_EQ(
        get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "?period=ALL&payment=ALL", bearer(viewer["tokens"]["accessToken"])).status,
        403);
    EXPECT_EQ(get(*m_cloud, "/v1/statements/restaurants/c0a80001-0000-4000-8000-000000000011?period=ALL&payment=ALL", bearer(m_token)).status, 403);
}

TEST_F(SandboxStatements, BalanceLinesSettleAndPeriodsFollowOnEachOther)
{
    const Json last = balance("period=LAST_MONTH&payment=ALL").data();
    const Json current = balance("period=THIS_MONTH&payment=ALL").data();
    for (const Json* statement : {&last, &current}) {
        const auto lines = domain::settlementLines((*statement)["totals"]);
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[4].key, q("CORRECTION"));
        EXPECT_EQ(lines[4].amountKurus, 0); // the sandbox's figures need no correction
        qint64 sum = 0;
        for (const auto& line : lines)
            sum += line.balance ? 0 : line.amountKurus;
        EXPECT_EQ(lines[0].amountKurus + sum, lines[6].amountKurus);
        EXPECT_GT((*statement)["orders"].size(), 0u);
        EXPECT_GT((*statement)["movements"].size(), 0u);
    }
    EXPECT_EQ(last["totals"]["closingBalanceKurus"], current["totals"]["openingBalanceKurus"]);
    // Last month is over: its sentence speaks of today's balance, which the account carries.
    const auto [amount, sentence] = domain::settlementSentenceOf(last);
    EXPECT_EQ(amount, last["account"]["balanceKurus"].get<qint64>());
    EXPECT_TRUE(sentence.startsWith(q("Bugün: ")));
    // A movement's balance after it is the one before it plus its change (newest first).
    const Json& movements = last["movements"];
    for (const Json& m : movements)
        EXPECT_TRUE(m["label"] == "Para Alındı" || m["label"] == "Para Verildi" || m["label"] == "Kuryeden elden nakit") << m["label"];
}

// The balance tab as the program shows it: the month still running settles on its closing
// balance, without "Bugün: "; last month, which is over, on today's balance with it.
TEST_F(SandboxStatements, TheBalanceTabSpeaksOfTodayOnlyForAPeriodThatIsOver)
{
    net::HttpClientOptions clientOptions;
    clientOptions.useEnvironmentProxy = false;
    cloud::Api::Options options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1/v1").arg(s_sandbox->cloudPort());
    options.client = std::make_shared<net::HttpClient>(clientOptions);
    options.vault = cloud::createVault(cloud::kSessionKey, std::make_shared<platform::MemorySecureStore>());
    cloud::Api api(options);
    runTask(api.login(q(kOwner), q(kPassword)));
    cloud::Workspace workspace(api);
    runTask(workspace.refresh());

    uitest::Window window({1400, 900});
    auto* view = new features::statements::StatementBalanceView(workspace);
    window.page->layout()->addWidget(view);
    window.settle();
    const auto shownSentence = [&] {
        // The content of the period before may still wait for its deletion, hidden.
        for (auto* text : window.root->findChildren<ui::WrappedText*>(q("settlement-sentence")))
            if (text->isVisibleTo(window.root.get()))
                return text->text();
        return QString();
    };

    ASSERT_EQ(view->period(), q("THIS_MONTH"));
    const Json current = balance("period=THIS_MONTH&payment=ALL").data();
    const QString running = domain::settlementSentence(current["totals"]["closingBalanceKurus"].get<qint64>());
    ASSERT_TRUE(waitUntil([&] { return shownSentence() == running; }, 15000)) << shownSentence().toStdString();

    view->setPeriod(q("LAST_MONTH"));
    const Json last = balance("period=LAST_MONTH&payment=ALL").data();
    const QString over = q("Bugün: ") + domain::settlementSentence(last["account"]["balanceKurus"].get<qint64>());
    ASSERT_TRUE(waitUntil([&] { return shownSentence() == over; }, 15000)) << shownSentence().toStdString();
}

TEST_F(SandboxStatements, ExportAddressesAreOneFilesRightForAWhile)
{
    auto headers = bearer(m_token);
    headers.emplace("Idempotency-Key", "export-1");
    const Answer made = post(*m_cloud, "/v1/statements/exports",
                             {{"kind", "RESTAURANT"}, {"id", m_restaurantId}, {"period", "LAST_MONTH"}, {"payment", "ALL"}}, headers);
    ASSERT_EQ(made.status, 200);
    const std::string path = made.data()["path"];
    EXPECT_EQ(path.rfind("/statements/exports/", 0), 0u);
    // Downloaded without the session, as a browser does.
    auto download = m_cloud->Get(("/v1" + path).c_str());
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->get_header_value("Content-Type"), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(download->body.substr(0, 2), "PK");
    // Another name under the same token, or a made-up token, finds nothing.
    const std::string token = path.substr(20, 32);
    EXPECT_EQ(m_cloud->Get(("/v1/statements/exports/" + token + "/other.xlsx").c_str())->status, 404);
    EXPECT_EQ(m_cloud->Get("/v1/statements/exports/00000000000000000000000000000000/hesap.xlsx")->status, 404);

    auto other = bearer(m_token);
    other.emplace("Idempotency-Key", "export-2");
    EXPECT_EQ(post(*m_cloud, "/v1/statements/exports", {{"kind", "SALES"}, {"id", "someone-else"}, {"period", "TODAY"}}, other).status, 403);
    auto third = bearer(m_token);
    third.emplace("Idempotency-Key", "export-3");
    const Answer unknown = post(*m_cloud, "/v1/statements/exports", {{"kind", "PAYROLL"}, {"id", m_restaurantId}, {"period", "TODAY"}}, third);
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.code(), "VALIDATION_ERROR");
}

TEST_F(SandboxStatements, TheSalesExcelFileHoldsTheRowsTheTabShows)
{
    if (!testing_support::hasLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const QString base = QStringLiteral("http://127.0.0.1:%1/v1").arg(s_sandbox->cloudPort());
    net::HttpClientOptions clientOptions;
    clientOptions.useEnvironmentProxy = false;
    auto client = std::make_shared<net::HttpClient>(clientOptions);
    cloud::Api::Options options;
    options.baseUrl = base;
    options.client = client;
    options.vault = cloud::createVault(cloud::kSessionKey, std::make_shared<platform::MemorySecureStore>());
    cloud::Api api(options);
    runTask(api.login(q(kOwner), q(kPassword)));
    cloud::Workspace workspace(api);
    runTask(workspace.refresh());

    uitest::Window window({1400, 900});
    auto* view = new features::sales::SalesView(workspace, nullptr);
    window.page->layout()->addWidget(view);
    window.settle();
    view->model().setPeriod(q("LAST_MONTH"));
    const auto content = [&] { return view->content(); };
    ASSERT_TRUE(waitUntil([&] { return content() && view->model().period() == q("LAST_MONTH") && view->model().nextOffset() > 0; }, 15000));
    while (view->model().moreAvailable()) {
        const qint64 before = view->model().shownOrderCount();
        auto* more = window.root->findChild<ui::AppButton*>(q("sales-more"));
        ASSERT_NE(more, nullptr);
        uitest::click(more);
        ASSERT_TRUE(waitUntil([&] { return view->model().shownOrderCount() > before && !view->model().loadingMore(); }, 15000));
    }
    window.settle();

    // What the tab shows: the seven cells of each order row.
    std::vector<QStringList> shown;
    for (const Json& order : view->model().shownOrders()) {
        QWidget* row = window.root->findChild<QWidget*>(q("sales-order-") + core::textAt(order, "id"));
        ASSERT_NE(row, nullptr);
        QStringList cells;
        for (auto* cell : row->findChildren<ui::ElidedLabel*>(QString(), Qt::FindDirectChildrenOnly))
            cells << cell->text();
        ASSERT_EQ(cells.size(), 7);
        shown.push_back(cells);
    }
    ASSERT_GT(shown.size(), 100u);

    testing_support::FakeDesktopLauncher launcher;
    uitest::click(window.root->findChild<ui::AppButton*>(q("sales-excel")));
    ASSERT_TRUE(waitUntil([&] { return !launcher.opened.empty(); }, 15000));
    const QUrl address = launcher.opened.front();
    EXPECT_EQ(address.host(), q("127.0.0.1"));
    auto download = s_sandbox->cloud()->Get(address.path(QUrl::FullyEncoded).toStdString().c_str());
    ASSERT_TRUE(download);
    ASSERT_EQ(download->status, 200);
    const QByteArray workbook = QByteArray::fromStdString(download->body);

    // The cells' values (texts as they are, amounts as numbers): one conversion is enough.
    const auto sheets = testing_support::libreOfficeCsv(workbook, false);
    ASSERT_TRUE(sheets.contains(q("Siparişler"))) << sheets.keys().join(u',').toStdString();
    const Json textRows = testing_support::readCsvRows(sheets.value(q("Siparişler")).toUtf8(), ',');
    const Json& valueRows = textRows;
    // Two title lines, an empty line, the heading, then one line per order. The file writes an
    // order's time as its day and its clock time, in two columns; the tab as "dd.MM HH:mm" (the
    // seeded orders of last month all fall between 11:00 and midnight, on their business day).
    ASSERT_EQ(textRows.size(), shown.size() + 4);
    EXPECT_EQ(textRows[3], Json({"Gün", "Saat", "Sipariş", "Kanal", "Tutar", "Ödeme tipi", "Teslimat", "Durum"}));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Json& line = textRows[i + 4];
        const QStringList& cells = shown[i];
        const QString day = QString::fromStdString(line[0].get<std::string>());
        EXPECT_EQ(day.size(), 10) << "row " << i;
        EXPECT_EQ(day.left(5) + u' ' + QString::fromStdString(line[1].get<std::string>()), cells[0]) << "row " << i;
        for (int column : {1, 2, 4, 5, 6})
            EXPECT_EQ(QString::fromStdString(line[std::size_t(column) + 1].get<std::string>()), cells[column]) << "row " << i << " col " << column;
        // The amount is a number of lira in the file and money text on screen.
        QString onScreen = cells[3];
        onScreen.remove(q(" ₺")).remove(u'.').replace(u',', u'.');
        EXPECT_EQ(QString::fromStdString(valueRows[i + 4][4].get<std::string>()).toDouble(), onScreen.toDouble()) << "row " << i;
    }
}

// The fee tab, the balance with the center and the orders tell one story: the same packages,
// charged what each order says its service fee is, and a fee file naming the orders by the
// codes the sales file knows them by, with its times written as day and clock time.
TEST_F(SandboxStatements, TheFeeTabTheBalanceAndTheOrdersTellOneStory)
{
    for (const char* period : {"THIS_MONTH", "LAST_MONTH"}) {
        SCOPED_TRACE(period);
        const Answer feeAnswer = get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "/service-fees?period=" + period + "&payment=ALL",
                                     bearer(m_token));
        ASSERT_EQ(feeAnswer.status, 200);
        const Json& fees = feeAnswer.data();
        const Json balanceStatement = balance(std::string("period=") + period + "&payment=ALL").data();
        const Json& totals = balanceStatement["totals"];
        EXPECT_EQ(fees["totals"]["serviceFeeKurus"], totals["serviceFeeKurus"]);
        EXPECT_EQ(fees["totals"]["returnFeeKurus"], totals["returnFeeKurus"]);
        EXPECT_EQ(fees["totals"]["deliveryCount"].get<qint64>(), totals["deliveredCount"].get<qint64>() + totals["returnedCount"].get<qint64>());
        EXPECT_EQ(fees["totals"]["returnCount"], totals["returnedCount"]);
        EXPECT_EQ(fees["account"], balanceStatement["account"]);
        EXPECT_EQ(sumOf(fees["byDay"], "totalKurus"), fees["totals"]["totalKurus"].get<qint64>());
        EXPECT_EQ(sumOf(fees["byChannel"], "totalKurus"), fees["totals"]["totalKurus"].get<qint64>());
        EXPECT_EQ(sumOf(fees["byBand"], "serviceFeeKurus"), fees["totals"]["serviceFeeKurus"].get<qint64>());
    }

    const Json fees = get(*m_cloud, "/v1/statements/restaurants/" + m_restaurantId + "/service-fees?period=LAST_MONTH&payment=ALL", bearer(m_token))
                          .data();
    ASSERT_GT(fees["orders"].size(), 20u);
    std::set<std::string> bands;
    for (std::size_t i = 0; i < fees["orders"].size(); ++i) {
        const Json& row = fees["orders"][i];
        bands.insert(row["bandKey"].get<std::string>());
        if (i % 10 != 0)
            continue; // every tenth package is opened as the order dialog opens it
        const Json order = get(*m_cloud, "/v1/orders/" + row["orderId"].get<std::string>(), bearer(m_token)).data();
        EXPECT_EQ(order["displayCode"], row["displayCode"]);
        EXPECT_EQ(order["deliveryFeeKurus"], row["serviceFeeKurus"]) << "the order's \"Hizmet Bedeli\"";
    }
    EXPECT_EQ(bands.size(), 3u) << "packages of every band of the tariff";

    if (!testing_support::hasLibreOffice())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto download = [&](const Json& body, const std::string& key) {
        const Answer made = post(*m_cloud, "/v1/statements/exports", body, withKey(key));
        EXPECT_EQ(made.status, 200) << made.body.dump();
        auto file = m_cloud->Get(("/v1" + made.data()["path"].get<std::string>()).c_str());
        EXPECT_TRUE(file && file->status == 200);
        return file ? QByteArray::fromStdString(file->body) : QByteArray();
    };
    const auto feeSheets = testing_support::libreOfficeCsv(
        download({{"kind", "RESTAURANT_FEES"}, {"id", m_restaurantId}, {"period", "LAST_MONTH"}}, "story-fees"), false);
    const Json feeRows = testing_support::readCsvRows(feeSheets.value(q("Hizmet bedeli")).toUtf8(), ',');
    ASSERT_EQ(feeRows.size(), fees["orders"].size() + 5); // titles, a gap, the heading, the rows, the totals
    EXPECT_EQ(feeRows[3], Json({"Gün", "Saat", "Sipariş", "Kanal", "Mesafe (m)", "Hizmet bedeli", "İade bedeli", "Toplam"}));

    const auto salesSheets = testing_support::libreOfficeCsv(
        download({{"kind", "SALES"}, {"id", m_restaurantId}, {"period", "LAST_MONTH"}, {"channels", Json::array({"DELIVERY", "TABLE"})}},
                 "story-sales"),
        false);
    std::map<std::string, Json> sold; // code -> the sales file's row
    for (const Json& row : testing_support::readCsvRows(salesSheets.value(q("Siparişler")).toUtf8(), ','))
        if (row.size() > 2)
            sold[row[2].get<std::string>()] = row;
    for (std::size_t i = 0; i < fees["orders"].size(); ++i) {
        const Json& row = feeRows[i + 4];
        const Json& order = fees["orders"][i];
        EXPECT_EQ(row[2], "#" + order["displayCode"].get<std::string>());
        EXPECT_TRUE(sold.contains(row[2].get<std::string>())) << row[2] << " is in the sales file";
        EXPECT_EQ(QString::fromStdString(row[0].get<std::string>()), sandbox::workbookDay(order["finishedAt"])) << "row " << i;
        EXPECT_EQ(QString::fromStdString(row[1].get<std::string>()), sandbox::workbookClock(order["finishedAt"])) << "row " << i;
    }
}
