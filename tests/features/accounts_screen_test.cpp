// The customer accounts page: the list with its debt summary, search and archive, one account's
// statement in order with its amounts, voiding a collection, and the account form.

#include "features/accounts/account_detail.h"
#include "features/accounts/accounts_screen.h"
#include "features/accounts/accounts_texts.h"
#include "pos_widgets/kit_support.h"
#include "support/answering_dialogs.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"

#include "cloud/api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>

using kit_test::q;
using testing_support::AnsweringDialogs;
using testing_support::FakeCloud;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace features::accounts;
using namespace pos;
using namespace pos::client;

namespace {

// Drives a real accounts screen inside a test window against a fake cloud and reads the results
// back from named widgets, accessors and recorded requests. The fixture's JSON members are the
// cloud's data: route handlers read them when a request arrives, so a test changes them first and
// then triggers a load. The usual path is open(), which waits for the first list read, then a
// click on a row, a wait for the statement, and checks on the widgets. Reloads are followed
// through loadCount(), which stands at 1 after open(). The last test calls the time formatting
// directly and needs no window.
const std::string kList = "/pos/restaurants/rest-1/accounts";

// The balance is derived here as charged minus collected, so 125000 and 50000 give 75000, and 0
// and 5000 give -5000. A positive balance is the customer's debt and a negative one is credit.
Json account(const char* id, const char* name, Json phone, qint64 charged, qint64 collected, bool archived = false)
{
    return Json {{"id", id},
                 {"name", name},
                 {"phone", phone},
                 {"note", nullptr},
                 {"archived", archived},
                 {"registered", true},
                 {"chargedKurus", charged},
                 {"collectedKurus", collected},
                 {"balanceKurus", charged - collected},
                 {"lastChargeAt", "2025-03-04T18:15:00.000Z"},
                 {"lastCollectionAt", nullptr}};
}

// The number and table are Json so that a caller can pass null for either. The business date is
// the same whatever the given time is, which lets a test tell the two dates apart.
Json charge(const char* paymentId, const char* at, qint64 amount, Json number, Json table)
{
    return Json {{"kind", "CHARGE"},         {"at", at},
                 {"amountKurus", amount},    {"paymentId", paymentId},
                 {"checkNumber", number},    {"businessDate", "2025-03-04"},
                 {"tableName", table},       {"label", nullptr},
                 {"byName", "Gökhan Garson"}};
}

// The void reason follows the flag: a voided collection carries a reason and a live one carries
// null, so the two cannot disagree.
Json collection(const char* id, const char* at, qint64 amount, const char* method, bool voided = false)
{
    return Json {{"kind", "COLLECTION"},      {"at", at},         {"amountKurus", amount},
                 {"collectionId", id},        {"method", method}, {"note", "Mart"},
                 {"byName", "Kader Kasiyer"}, {"voided", voided}, {"voidReason", voided ? Json("Yanlış") : Json(nullptr)}};
}

class AccountsScreenTest : public ::testing::Test {
protected:
    // The handlers capture the fixture and build each answer on request, so a later change to the
    // members shows up at the next load. Only a1 has a statement route, and its account part is
    // whatever stands first in the accounts array.
    void SetUp() override
    {
        cloud.signIn();
        cloud.on("GET", kList, [this](const RecordedRequest&) { return FakeResponse::json(Json {{"accounts", accounts}}); });
        cloud.on("GET", kList + "/a1/statement", [this](const RecordedRequest&) {
            return FakeResponse::json(Json {{"account", accounts[0]}, {"entries", entries}, {"truncated", truncated}});
        });
    }

    // Returns once the first list read has ended either way, with accounts or with an error, so
    // the failure test can use it too. It uses EXPECT because the ASSERT macros cannot be used in
    // a function that returns a value.
    AccountsScreen* open(core::RestaurantStaffRole role = core::RestaurantStaffRole::owner, QSize size = {1200, 800})
    {
        window.root->resize(size);
        // The role reaches the screen only through this scope on the page, since the screen's
        // constructor is not given it.
        new ui::StaffAccessScope(window.page, core::StaffAccess(role));
        auto* screen = new AccountsScreen(nullptr, [this]() -> std::optional<PosCloudApi> { return PosCloudApi(cloud.api.get(), q("rest-1")); });
        window.page->layout()->addWidget(screen);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->accounts().has_value() || screen->error().has_value(); }));
        window.settle();
        return screen;
    }

    // The label is dereferenced at once, so this is for labels that must be present; look up
    // possibly absent widgets with find and compare with nullptr.
    QString textOf(const char* key) const { return window.find<QLabel>(q(key))->text(); }

    // The answers come before the servers: a request still arriving at teardown reads them.
    Json accounts = Json::array({account("a1", "Ahmet Yılmaz", "05321234567", 125000, 50000), account("a2", "Selin Aksoy", nullptr, 0, 5000),
                                 account("a3", "Eski Firma", "02160000000", 3000, 0, true)});
    // Newest first, as the cloud sends them.
    Json entries = Json::array({charge("pay-3", "2025-03-04T18:15:00.000Z", 30000, 9, "4"),
                                collection("col-2", "2025-03-02T10:00:00.000Z", 2000, "CASH", true),
                                collection("col-1", "2025-02-27T09:05:00.000Z", 50000, "MEAL_VOUCHER"),
                                charge("pay-1", "2025-02-20T19:40:00.000Z", 145000, nullptr, nullptr)});
    bool truncated = false;
    FakeCloud cloud;
    // Declared last so that it is destroyed first, while the cloud whose api the screen's callback
    // uses still exists.
    kit_test::Window window;
};

// Checks the summary first, then reveals the archive, and searches last with the archive still
// shown, so each search runs over all three accounts.
TEST_F(AccountsScreenTest, ListSummarySearchAndArchive)
{
    AccountsScreen* screen = open();
    EXPECT_TRUE(screen->wide());
    // Archived accounts count in the summary even while hidden; negative balances never do.
    EXPECT_EQ(textOf("accounts-total"), q("2 müşteride toplam alacak 780,00 TL"));
    // Hiding a3 leaves the sum alone: 75000 from a1 plus 3000 from a3 make the 780,00 TL above,
    // and a2's -5000 is left out.
    EXPECT_EQ(screen->shownIds(), (QStringList {q("a1"), q("a2")}));
    auto* toggle = window.find<ui::AppButton>(q("accounts-archive"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->label(), q("Arşivi göster"));
    kit_test::click(toggle);
    window.settle();
    EXPECT_EQ(screen->shownIds(), (QStringList {q("a1"), q("a2"), q("a3")}));
    EXPECT_EQ(window.find<ui::AppButton>(q("accounts-archive"))->label(), q("Arşivi gizle"));
    auto* row = window.find(q("accounts-row-a3"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<ui::ElidedLabel*>(q("accounts-row-name"))->text(), q("Eski Firma (arşivde)"));
    // The stored time is 18:15 UTC and the row shows Istanbul time, three hours ahead.
    EXPECT_EQ(window.find(q("accounts-row-a1"))->findChild<ui::ElidedLabel*>(q("accounts-row-detail"))->text(),
              q("05321234567 · Son yazılan 04.03.2025 21:15"));
    EXPECT_EQ(window.find(q("accounts-row-a1"))->findChild<QLabel*>(q("accounts-row-balance"))->text(), q("Borç 750,00 TL"));
    // The balance is -5000; the word carries the direction, so the amount is shown without a sign.
    EXPECT_EQ(window.find(q("accounts-row-a2"))->findChild<QLabel*>(q("accounts-row-balance"))->text(), q("Alacak 50,00 TL"));

    auto* search = window.find<ui::AppSearchField>(q("accounts-search"));
    // insert() adds at the cursor, so the field is cleared first; otherwise each search would be
    // appended to the previous one.
    const auto type = [&](const QString& text) {
        search->lineEdit()->clear();
        search->lineEdit()->insert(text);
    };
    // a1's phone number begins with these two digits and still must not match, so such a short run
    // of digits does not search the phones.
    type(q("05"));
    window.settle();
    EXPECT_TRUE(screen->shownIds().isEmpty());
    ASSERT_NE(window.find<ui::EmptyState>(q("accounts-empty")), nullptr);
    EXPECT_EQ(window.find<ui::EmptyState>(q("accounts-empty"))->title(), q("Bu aramaya uyan müşteri yok."));
    // The stored number has no space, so the match has to ignore the one typed here.
    type(q("0532 123"));
    window.settle();
    EXPECT_EQ(screen->shownIds(), QStringList {q("a1")});
    // Needs Turkish case rules: the capital dotted İ has to match the plain i in Selin, while
    // default Unicode lowercasing turns it into an i followed by a combining dot.
    type(q("SELİN"));
    window.settle();
    EXPECT_EQ(screen->shownIds(), QStringList {q("a2")});
}

// The rows are kept by account: choosing an account far down the list, searching and reloading
// keep the row widgets and the list's scroll position, and a reload shows a changed balance on
// the same row.
TEST_F(AccountsScreenTest, ChoosingSearchingAndReloadingKeepTheRowsAndTheScrollPosition)
{
    Json many = Json::array();
    for (int i = 1; i <= 24; ++i) {
        const std::string id = "f" + std::to_string(i);
        const std::string name = "Firma " + std::to_string(i);
        many.push_back(account(id.c_str(), name.c_str(), nullptr, 1000 * i, 0));
    }
    // Added after the 24 others, so a1 has index 24 and its row lies at the far end of the list.
    many.push_back(accounts[0]);
    accounts = many;
    AccountsScreen* screen = open();
    auto* list = window.find<QScrollArea>(q("accounts-list"));
    ASSERT_NE(list, nullptr);
    // Without room to scroll the position would be 0 throughout, and the later comparisons would
    // prove nothing.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the list is long enough to scroll";
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    const int scrolled = list->verticalScrollBar()->value();
    // A QPointer turns null when its widget is deleted, so comparing it with a fresh lookup tells
    // a kept row from a rebuilt one with the same name.
    const QPointer<AccountListItem> last = window.find<AccountListItem>(q("accounts-row-a1"));
    const QPointer<AccountListItem> first = window.find<AccountListItem>(q("accounts-row-f1"));
    ASSERT_FALSE(last.isNull());
    ASSERT_FALSE(first.isNull());

    kit_test::click(last);
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->statement().has_value(); }));
    window.settle();
    EXPECT_TRUE(last->isSelectedRow());
    EXPECT_EQ(window.find<AccountListItem>(q("accounts-row-a1")), last.data());
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled) << "choosing a row keeps the list where it was";

    // Only the balance changes; charged minus collected still gives 75000. The row must therefore
    // show the balance the cloud sent, 900,00 TL, and not work it out again.
    accounts[24]["balanceKurus"] = 90000;
    // Taken before the click, so the wait below cannot be satisfied by the load that open()
    // already waited for.
    const qint64 loads = screen->loadCount();
    kit_test::click(window.find(q("accounts-reload")));
    ASSERT_TRUE(waitUntil([&] { return screen->loadCount() > loads; }));
    window.settle();
    // Asserted, not just expected, because the next lines dereference the pointer, which would be
    // null if the row had been replaced.
    ASSERT_EQ(window.find<AccountListItem>(q("accounts-row-a1")), last.data());
    EXPECT_EQ(last->findChild<QLabel*>(q("accounts-row-balance"))->text(), q("Borç 900,00 TL"));
    EXPECT_TRUE(last->isSelectedRow());
    EXPECT_EQ(window.find<AccountListItem>(q("accounts-row-f1")), first.data());
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);

    auto* search = window.find<ui::AppSearchField>(q("accounts-search"));
    search->lineEdit()->insert(q("Ahmet"));
    window.settle();
    EXPECT_EQ(screen->shownIds(), QStringList {q("a1")});
    EXPECT_EQ(window.find<AccountListItem>(q("accounts-row-a1")), last.data()) << "the row the search keeps is the same row";
}

TEST_F(AccountsScreenTest, OnlyArchivedAccountsAndNoDebtors)
{
    // The one account is archived and has a zero balance, so the list is empty and nobody counts
    // as a debtor. The empty text is the one used for a search without matches, although nothing
    // was typed.
    accounts = Json::array({account("a3", "Eski Firma", nullptr, 0, 0, true)});
    open();
    EXPECT_EQ(textOf("accounts-total"), q("Borçlu müşteri yok."));
    EXPECT_EQ(window.find<ui::EmptyState>(q("accounts-empty"))->title(), q("Bu aramaya uyan müşteri yok."));
}

TEST_F(AccountsScreenTest, AFailedFirstLoadOffersARetry)
{
    // Takes the place of the list route from SetUp, and has to do so before open() sends the first
    // request.
    cloud.on("GET", kList, [](const RecordedRequest&) { return FakeResponse::json(Json {{"message", "Liste okunamadı."}}, 404); });
    AccountsScreen* screen = open();
    auto* error = window.find<ui::EmptyState>(q("accounts-error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->title(), q("Cari hesaplar okunamadı."));
    // The screen keeps the cloud's own message as its error, while the title on the page is a
    // fixed text.
    EXPECT_EQ(screen->error(), q("Liste okunamadı."));
    // The good answer is put in place before the retry is pressed, so that the second request
    // already finds it.
    cloud.on("GET", kList, [this](const RecordedRequest&) { return FakeResponse::json(Json {{"accounts", accounts}}); });
    kit_test::click(window.find(q("accounts-retry")));
    ASSERT_TRUE(waitUntil([&] { return screen->accounts().has_value(); }));
    window.settle();
    EXPECT_EQ(window.find(q("accounts-error")), nullptr);
}

TEST_F(AccountsScreenTest, TheStatementListsEntriesInTheOrderReceivedWithTheirAmounts)
{
    // Set before the row is clicked, because the flag travels with the statement answer.
    truncated = true;
    AccountsScreen* screen = open();
    EXPECT_EQ(window.find<ui::EmptyState>(q("accounts-panel-empty"))->title(), q("Bir müşteri seçin."));
    kit_test::click(window.find(q("accounts-row-a1")));
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->statement().has_value(); }));
    window.settle();
    // The name ends in 1 after the first load and in 2 after the reload in the next test, though
    // the widget stays the same.
    EXPECT_EQ(screen->detail()->objectName(), q("account-detail-a1-1"));
    auto* list = window.find(q("account-entries"));
    ASSERT_NE(list, nullptr);
    QStringList keys;
    // findChildren follows the order of the children in their parent, not their place on the
    // screen; the reload test below sorts by position instead.
    for (QWidget* row : list->findChildren<AccountEntryRow*>())
        keys << row->objectName();
    EXPECT_EQ(keys, (QStringList {q("account-entry-pay-3"), q("account-entry-col-2"), q("account-entry-col-1"), q("account-entry-pay-1")}));
    const auto texts = [&](const char* key) {
        QWidget* row = window.find(q(key));
        return QStringList {row->findChild<QLabel*>(q("account-entry-title"))->text(), row->findChild<QLabel*>(q("account-entry-detail"))->text(),
                            row->findChild<QLabel*>(q("account-entry-amount"))->text()};
    };
    EXPECT_EQ(texts("account-entry-pay-3"), (QStringList {q("Adisyon 9 · Masa 4"), q("04.03.2025 21:15 · Gökhan Garson"), q("+300,00 TL")}));
    // A voided collection keeps its amount and gains the reason at the end of its detail. The sign
    // is the typographic minus, not a hyphen, so an ASCII "-" would not compare equal.
    EXPECT_EQ(texts("account-entry-col-2"),
              (QStringList {q("Tahsilat · Nakit · Mart"), q("02.03.2025 13:00 · Kader Kasiyer · iptal: Yanlış"), q("−20,00 TL")}));
    EXPECT_EQ(texts("account-entry-col-1"),
              (QStringList {q("Tahsilat · Yemek kartı · Mart"), q("27.02.2025 12:05 · Kader Kasiyer"), q("−500,00 TL")}));
    // With no check number the title shows a dash, and with no table that part is dropped. The
    // date is the business date, 04.03.2025, while the clock time comes from the entry's own time:
    // 19:40 UTC on 20 February reads as 22:40.
    EXPECT_EQ(texts("account-entry-pay-1"), (QStringList {q("Adisyon —"), q("04.03.2025 22:40 · Gökhan Garson"), q("+1.450,00 TL")}));
    EXPECT_TRUE(window.find(q("account-entry-col-2"))->findChild<QLabel*>(q("account-entry-title"))->font().strikeOut());
    // Only four entries were sent, so the notice depends on the truncated flag and not on counting
    // rows.
    EXPECT_EQ(textOf("account-truncated"), q("Yalnız son 500 hareket gösteriliyor."));
    // These are the account's own totals, 125000 and 50000. Adding up the listed charges would
    // give 30000 + 145000 = 175000, so the entries are not the source.
    EXPECT_EQ(textOf("account-sums"), q("Yazılan 1.250,00 TL · Ödenen 500,00 TL"));
    // Only the live collection can be voided.
    EXPECT_EQ(window.find(q("account-entry-pay-3"))->findChild<QWidget*>(q("account-entry-void")), nullptr);
    EXPECT_EQ(window.find(q("account-entry-col-2"))->findChild<QWidget*>(q("account-entry-void")), nullptr);
    EXPECT_NE(window.find(q("account-entry-col-1"))->findChild<QWidget*>(q("account-entry-void")), nullptr);
}

// Remembers the widgets before a reload and compares them by pointer afterwards; rebuilding the
// detail would lose the keyboard focus and fail these checks.
TEST_F(AccountsScreenTest, AReloadKeepsTheDetailItsFocusAndTheEntryRowsByKey)
{
    AccountsScreen* screen = open();
    kit_test::click(window.find(q("accounts-row-a1")));
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->statement().has_value(); }));
    window.settle();
    const QPointer<AccountDetail> detail = screen->detail();
    const QPointer<QWidget> edit = window.shown(q("account-edit"));
    const QPointer<QWidget> balance = window.shown(q("account-balance"));
    const QPointer<AccountEntryRow> charge3 = window.shown<AccountEntryRow>(q("account-entry-pay-3"));
    const QPointer<AccountEntryRow> collection1 = window.shown<AccountEntryRow>(q("account-entry-col-1"));
    const QPointer<AccountEntryRow> charge1 = window.shown<AccountEntryRow>(q("account-entry-pay-1"));
    ASSERT_TRUE(edit && balance && charge3 && collection1 && charge1);
    edit->setFocus();
    ASSERT_TRUE(waitUntil([&] { return edit->hasFocus(); }));

    // The list is read again: the balance moved, the live collection was voided elsewhere, the
    // oldest charge fell out of the statement and a new charge came between the others.
    accounts[0] = account("a1", "Ahmet Yılmaz", "05321234567", 135000, 0);
    // Each entry tests one case: pay-3 stays, pay-4 is inserted between kept rows, col-2 is
    // unchanged, col-1 changes to voided in place, and pay-1 is gone.
    entries = Json::array({charge("pay-3", "2025-03-04T18:15:00.000Z", 30000, 9, "4"), charge("pay-4", "2025-03-03T18:00:00.000Z", 10000, 11, "2"),
                           collection("col-2", "2025-03-02T10:00:00.000Z", 2000, "CASH", true),
                           collection("col-1", "2025-02-27T09:05:00.000Z", 50000, "MEAL_VOUCHER", true)});
    screen->reload();
    ASSERT_TRUE(waitUntil([&] { return screen->loadCount() == 2; }));
    // The count covers the list read, but the statement is a request of its own. pay-4 exists only
    // in the new entries, so its row shows that the new statement has arrived.
    ASSERT_TRUE(waitUntil([&] { return window.shown(q("account-entry-pay-4")) != nullptr; }));
    window.settle();

    EXPECT_EQ(screen->detail(), detail.data()) << "the same account keeps its detail";
    // The comparison above would also hold with both sides null, so the pointer is checked before
    // it is used; the edit button and the collection row get the same check below.
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->objectName(), q("account-detail-a1-2"));
    EXPECT_EQ(window.shown(q("account-edit")), edit.data());
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(window.shown(q("account-balance")), balance.data());
    EXPECT_EQ(textOf("account-balance"), q("Borç 1.350,00 TL"));
    EXPECT_EQ(window.shown<AccountEntryRow>(q("account-entry-pay-3")), charge3.data());
    EXPECT_EQ(window.shown<AccountEntryRow>(q("account-entry-col-1")), collection1.data());
    ASSERT_TRUE(collection1);
    EXPECT_TRUE(collection1->findChild<QLabel*>(q("account-entry-title"))->font().strikeOut());
    EXPECT_EQ(collection1->findChild<QWidget*>(q("account-entry-void")), nullptr) << "a voided collection cannot be voided again";
    // Either outcome is accepted, a deleted row or one that is merely hidden.
    EXPECT_TRUE(!charge1 || !charge1->isVisible()) << "the entry that went takes its row";
    QStringList order;
    for (QWidget* row : window.shown(q("account-entries"))->findChildren<AccountEntryRow*>()) {
        if (row->isVisible())
            order.append(row->objectName());
    }
    // A row added in a reload may come last among the children while standing higher on the
    // screen, so the order is judged by vertical position. Hidden rows were skipped above because
    // their position means nothing.
    std::sort(order.begin(), order.end(), [&](const QString& a, const QString& b) { return window.shown(a)->y() < window.shown(b)->y(); });
    EXPECT_EQ(order, (QStringList {q("account-entry-pay-3"), q("account-entry-pay-4"), q("account-entry-col-2"), q("account-entry-col-1")}));
}

TEST_F(AccountsScreenTest, VoidingACollectionPostsTheReasonAndReloadsStatementThenList)
{
    AnsweringDialogs forms(false);
    // The answer for the form has to be ready before the void button is pressed.
    forms.fieldValues = {Json {{"reason", "Yanlış hesap"}}};
    cloud.on("POST", kList + "/a1/collections/col-1/void", [](const RecordedRequest&) { return FakeResponse::empty(204); });
    AccountsScreen* screen = open();
    kit_test::click(window.find(q("accounts-row-a1")));
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->statement().has_value(); }));
    window.settle();
    kit_test::click(window.find(q("account-entry-col-1"))->findChild<QWidget*>(q("account-entry-void")));
    // The checks below do not wait again, so they hold only if the POST and the second statement
    // read went out before the list's second read finished.
    ASSERT_TRUE(waitUntil([&] { return screen->loadCount() == 2; }));
    ASSERT_EQ(forms.editors.size(), 1u);
    EXPECT_EQ(forms.editors[0].title, q("Tahsilatı iptal et"));
    EXPECT_EQ(forms.editors[0].action, q("İptal et"));
    EXPECT_EQ(forms.editors[0].detail, q("500,00 TL tahsilat iptal edilir; borç geri yazılır. Nakit tahsilatın kasa girişi ayrıca düzeltilmez."));
    EXPECT_EQ(forms.editors[0].fields.at(0).minLength, 2);
    EXPECT_EQ(forms.editors[0].fields.at(0).maxLength, 120);
    const auto voids = cloud.requests("POST", kList + "/a1/collections/col-1/void");
    ASSERT_EQ(voids.size(), 1u);
    EXPECT_EQ(voids[0].body, R"({"reason":"Yanlış hesap"})");
    // At least two, since reloading the list can read the open account's statement once more.
    EXPECT_GE(cloud.requests("GET", kList + "/a1/statement").size(), 2u);
    EXPECT_EQ(window.toastTexts().value(0), q("Tahsilat iptal edildi."));
}

TEST_F(AccountsScreenTest, NewAccountIsPutWithNullsThenListedAndOpened)
{
    AnsweringDialogs forms(false);
    forms.fieldValues = {Json {{"name", "Yeni Firma"}}};
    // The screen chooses the new account's id, so the route takes any id and the handler reads it
    // back from the text after the last slash.
    cloud.on("PUT", kList + "/*", [this](const RecordedRequest& request) {
        const std::string id = request.path.substr(request.path.rfind('/') + 1);
        Json made = account(id.c_str(), "Yeni Firma", nullptr, 0, 0);
        // Stored in the fixture's data so that the list read after the PUT contains the new
        // account.
        accounts.push_back(made);
        return FakeResponse::json(made);
    });
    AccountsScreen* screen = open();
    kit_test::click(window.find(q("accounts-new")));
    ASSERT_TRUE(waitUntil([&] { return screen->selectedId().has_value(); }));
    ASSERT_EQ(forms.editors.size(), 1u);
    EXPECT_EQ(forms.editors[0].title, q("Yeni cari müşteri"));
    EXPECT_EQ(forms.editors[0].fields.size(), 3u);
    std::vector<RecordedRequest> puts;
    // The path holds an id the test cannot know beforehand, so the PUT is found by its method
    // among all requests.
    for (const RecordedRequest& request : cloud.server.requests()) {
        if (request.method == "PUT")
            puts.push_back(request);
    }
    ASSERT_EQ(puts.size(), 1u);
    // Fields left empty are sent as explicit nulls and not left out of the body.
    EXPECT_EQ(puts[0].body, R"({"name":"Yeni Firma","phone":null,"note":null})");
    // 36 characters is the length of a UUID written with its hyphens.
    EXPECT_EQ(screen->selectedId()->size(), 36);
    // Checked without another wait, so the account must already be listed by the time it is
    // selected.
    EXPECT_TRUE(screen->shownIds().contains(*screen->selectedId()));
}

TEST_F(AccountsScreenTest, WithoutPaymentRightsThereIsNothingToCreateCollectOrEdit)
{
    AccountsScreen* screen = open(core::RestaurantStaffRole::viewer);
    EXPECT_EQ(window.find(q("accounts-new")), nullptr);
    screen->open(q("a1"));
    ASSERT_TRUE(waitUntil([&] { return screen->detail() && screen->detail()->statement().has_value(); }));
    window.settle();
    EXPECT_EQ(window.find(q("account-collect")), nullptr);
    EXPECT_EQ(window.find(q("account-edit")), nullptr);
    // col-1 is the live collection that an owner can void in the statement test, so the missing
    // button here is due to the role.
    EXPECT_EQ(window.find(q("account-entry-col-1"))->findChild<QWidget*>(q("account-entry-void")), nullptr);
}

// At 700 pixels there is no panel beside the list: the same click pushes a route instead, and the
// button for a new account gets a shorter label.
TEST_F(AccountsScreenTest, NarrowLayoutOpensTheAccountOnAPageOfItsOwn)
{
    AccountsScreen* screen = open(core::RestaurantStaffRole::owner, {700, 800});
    EXPECT_FALSE(screen->wide());
    EXPECT_EQ(window.find<ui::AppButton>(q("accounts-new"))->label(), q("Yeni"));
    kit_test::click(window.find(q("accounts-row-a1")));
    ASSERT_TRUE(waitUntil([&] { return window.find(q("account-page")) != nullptr; }));
    EXPECT_EQ(window.navigator->top()->name(), q("pos-account"));
    // The page appears before its statement has been read, so the entries need a wait of their
    // own.
    ASSERT_TRUE(waitUntil([&] { return window.find(q("account-entries")) != nullptr; }));
}

TEST(AccountTexts, TimesAndSummaries)
{
    // Three hours are added for Istanbul, which carries 21:30 on the 7th past midnight into the
    // 8th.
    EXPECT_EQ(posAccountTimeText(q("2025-03-07T21:30:00Z")), q("08.03.2025 00:30"));
    EXPECT_EQ(posAccountTimeText(std::nullopt), q("—"));
    // Text that is not a time gives the same dash as a missing value, not an error.
    EXPECT_EQ(posAccountTimeText(q("dün")), q("—"));
}

} // namespace
