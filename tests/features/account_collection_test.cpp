// Taking a collection on a customer account: the cash pay-in goes to the hub before the cloud
// record and is never booked twice, the amount and method stay fixed once the pay-in has gone
// out, and the messages it shows.

#include "features/accounts/accounts_texts.h"
#include "features/accounts/collection_dialog.h"
#include "pos_widgets/kit_support.h"
#include "support/fake_cloud.h"
#include "support/run_task.h"
#include "support/text_fits.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "widgets/pos_scopes.h"

#include "cloud/api.h"
#include "pos/widgets/pos_kit.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <set>

using kit_test::q;
using testing_support::FakeCloud;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace features::accounts;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// Drives the collection dialog against a scripted hub and a scripted cloud, then compares what the
// dialog shows with the requests both servers recorded. The fixture sets up the answers, connect()
// opens the store with a shift and a set of permissions, and a test opens the dialog and presses
// its controls by object name. The task from showCollectionDialog stays pending while the dialog
// is open: it yields true once a collection is saved and false on cancel. connect() has to come
// before the dialog, and the failure counters before the press that should fail.
const std::string kCollections = "/pos/restaurants/rest-1/accounts/acc-1/collections";

// The default version 3 is what the store learns at connect, so a pay-in must carry it as
// expectedVersion; the hub handler answers with version 4.
Json openShift(qint64 version = 3)
{
    return Json {{"id", "shift-1"},
                 {"hubEpoch", 1},
                 {"businessDate", "2025-03-05"},
                 {"status", "OPEN"},
                 {"openedAt", "2025-03-05T06:00:00.000Z"},
                 {"openingCashKurus", 10000},
                 {"movements", Json::array()},
                 {"version", version}};
}

// The shift is open whatever the permissions are, so a test that drops a permission changes that
// one condition alone.
Json bootstrapWithShift(Json permissions)
{
    Json bootstrap = kit_test::bootstrapJson(
        kit_test::menu(), Json::object(), Json::array(),
        Json {{"userId", "user-1"}, {"fullName", "Kader"}, {"restaurantStaffRole", "CASHIER"}, {"permissions", std::move(permissions)}});
    bootstrap["openShift"] = openShift();
    return bootstrap;
}

// The balance is in kurus: 12345 stands for 123,45 TL. It may be negative. The id has to match the
// account in kCollections, or the POST finds no scripted answer.
PosAccountView account(qint64 balance)
{
    PosAccountView view;
    view.id = q("acc-1");
    view.name = q("Ahmet Yılmaz");
    view.balanceKurus = balance;
    return view;
}

class AccountCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.signIn();
        PosStoreTimings timings;
        // Three short retries: one press can reach the hub four times, the first attempt and one
        // after each 5 ms delay.
        timings.retryDelaysMs = {5, 5, 5};
        // Replaced here, before connect() hands the raw store pointer to the scope; replacing it
        // later would leave the scope pointing at a destroyed store.
        hub.store = std::make_unique<PosStore>(std::function<void()> {}, timings);
        hub.hub.on("POST", "/hub/v1/commands", [this](const RecordedRequest& request) {
            const Json body = request.json();
            int call = 0;
            {
                std::lock_guard lock(mutex);
                // Recorded before the outcome is chosen, so a command whose answer is lost still
                // counts as one the hub received.
                commands.push_back(body);
                call = int(commands.size());
            }
            // call starts at 1: with lostHubAnswers at 4, calls 1 to 4 get a 503 and call 5 is
            // answered; with 0 the first call already succeeds.
            if (call <= lostHubAnswers)
                return FakeResponse::json(Json {{"message", "geçici"}}, 503);
            // The answer repeats the movement id, amount and reason from the command, so the shift
            // that comes back holds the very pay-in the dialog asked for.
            Json shift = openShift(4);
            shift["movements"] = Json::array({Json {{"id", body["payload"]["movementId"]},
                                                    {"kind", "PAY_IN"},
                                                    {"amountKurus", body["payload"]["amountKurus"]},
                                                    {"reason", body["payload"]["reason"]},
                                                    {"at", "2025-03-05T09:00:00.000Z"},
                                                    {"byUserId", "user-1"}}});
            return FakeResponse::json(Json {{"seq", 11}, {"shifts", Json::array({shift})}});
        });
        cloud.on("POST", kCollections, [this](const RecordedRequest&) {
            // The counter is compared before it is lowered: starting at 1, the first request sees
            // 1 and gets a 500, the second sees 0 and gets a 204. It then runs below zero, which
            // still means success.
            return cloudFailures-- > 0 ? FakeResponse::json(Json {{"message", "Sunucu şu an yanıt veremiyor."}}, 500) : FakeResponse::empty(204);
        });
    }

    void connect(Json permissions = Json::array({"CASH_SHIFT", "POS_PAYMENT"}))
    {
        hub.connect(bootstrapWithShift(std::move(permissions)));
        new widgets::PosStoreScope(window.page, hub.store.get());
    }

    PosCloudApi api() { return PosCloudApi(cloud.api.get(), q("rest-1")); }

    // Looked up anew on each call and null until the dialog is on the page, which is why tests
    // wait for it before touching its fields.
    AccountCollectionDialog* dialog() const { return window.find<AccountCollectionDialog>(q("collection-dialog")); }
    QLineEdit* amount() const { return window.find<QLineEdit>(q("collection-amount")); }

    void press(const char* key) { kit_test::click(window.find(q(key))); }

    // Returns a copy taken under the handler's lock, so a test can walk through it while requests
    // may still arrive.
    std::vector<Json> hubCommands()
    {
        std::lock_guard lock(mutex);
        return commands;
    }

    // The answers come before the servers: a request still arriving at teardown reads them.
    std::mutex mutex;
    std::vector<Json> commands;
    // Counts hub requests over the whole test, not per command or per press.
    int lostHubAnswers = 0;
    int cloudFailures = 0;
    FakeCloud cloud;
    kit_test::HubStore hub;
    // Declared last and so destroyed first: the page goes while the store, the servers and the
    // answers above still exist.
    kit_test::Window window;
};

// Takes one open dialog through three refused saves and then a good one; a refusal leaves the task
// pending and the entries open to change.
TEST_F(AccountCollectionTest, OpensWithTheBalanceAndChecksTheEntries)
{
    connect();
    auto task = showCollectionDialog(window.page, account(12345), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(amount()->text(), q("123,45"));
    amount()->setText(q("0,00"));
    press("collection-save");
    EXPECT_EQ(dialog()->problem(), collectionText::noAmount);
    EXPECT_NE(window.find(q("collection-problem")), nullptr);
    amount()->setText(QString());
    press("collection-save");
    EXPECT_EQ(dialog()->problem(), q("Tutarı girin."));
    // The dot groups thousands and the comma starts the decimals, so a single 5 after it means 50
    // kurus: 1250,50 TL, sent as 125050.
    amount()->setText(q("1.250,5"));
    press("collection-method-MEAL_VOUCHER");
    press("collection-save");
    EXPECT_EQ(dialog()->problem(), q("Yemek kartı markasını seçin."));
    // The brands of the built-in settings while the store has no configuration.
    ASSERT_NE(window.find(q("collection-brand-Multinet")), nullptr);
    press("collection-brand-Multinet");
    EXPECT_EQ(dialog()->brand(), q("Multinet"));
    // Leaving the meal voucher method drops the chosen brand, so it cannot travel with a card
    // collection.
    press("collection-method-CARD");
    EXPECT_EQ(dialog()->brand(), std::nullopt);
    press("collection-save");
    ASSERT_TRUE(runTask(std::move(task)));
    // A card collection never touches the hub and carries no shift reference.
    EXPECT_TRUE(hubCommands().empty());
    const auto sent = cloud.requests("POST", kCollections);
    ASSERT_EQ(sent.size(), 1u);
    const Json body = sent[0].json();
    EXPECT_EQ(body["method"], "CARD");
    EXPECT_EQ(body["amountKurus"], 125050);
    EXPECT_FALSE(body.contains("mealVoucherBrand"));
    EXPECT_FALSE(body.contains("shiftId"));
    EXPECT_FALSE(body.contains("cashMovementId"));
    EXPECT_EQ(window.toastTexts().value(0), q("1.250,50 TL tahsilat kaydedildi."));
}

TEST_F(AccountCollectionTest, AnEmptyBalanceOpensWithAnEmptyAmount)
{
    // A balance of -500 leaves nothing to collect, so the field starts empty instead of showing a
    // negative amount.
    connect();
    auto task = showCollectionDialog(window.page, account(-500), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(amount()->text(), QString());
    press("collection-cancel");
    EXPECT_FALSE(runTask(std::move(task)));
    cloud.passMarker();
    EXPECT_TRUE(cloud.requests("POST", kCollections).empty());
}

TEST_F(AccountCollectionTest, CashGoesIntoTheShiftFirstAndTheCollectionCarriesItsIds)
{
    connect();
    auto task = showCollectionDialog(window.page, account(5000), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // Nothing else is touched: cash is the method the dialog opens with and the amount is the
    // prefilled balance, so this press alone sends 5000 kurus.
    press("collection-save");
    ASSERT_TRUE(runTask(std::move(task)));
    const auto commands = hubCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["type"], "SHIFT_CASH_MOVEMENT_ADDED");
    EXPECT_EQ(commands[0]["expectedVersion"], 3);
    const Json& payload = commands[0]["payload"];
    EXPECT_EQ(payload["shiftId"], "shift-1");
    EXPECT_EQ(payload["kind"], "PAY_IN");
    EXPECT_EQ(payload["amountKurus"], 5000);
    EXPECT_EQ(payload["reason"], "Cari tahsilat: Ahmet Yılmaz");
    const Json body = cloud.requests("POST", kCollections).at(0).json();
    EXPECT_EQ(body["shiftId"], "shift-1");
    // The movement id ties the two records together: the cloud's collection names the pay-in that
    // the hub booked.
    EXPECT_EQ(body["cashMovementId"], payload["movementId"]);
    EXPECT_EQ(window.toastTexts().value(0), q("50,00 TL tahsilat kaydedildi. Kasaya para girişi yapıldı."));
}

TEST_F(AccountCollectionTest, CashWithoutTheShiftRightIsRecordedWithoutAPayIn)
{
    // The shift is open here too; the missing CASH_SHIFT permission is what keeps the pay-in away
    // from the hub.
    connect(Json::array({"POS_PAYMENT"}));
    auto task = showCollectionDialog(window.page, account(5000), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    press("collection-save");
    ASSERT_TRUE(runTask(std::move(task)));
    EXPECT_TRUE(hubCommands().empty());
    EXPECT_FALSE(cloud.requests("POST", kCollections).at(0).json().contains("shiftId"));
    EXPECT_EQ(window.toastTexts().value(0), q("50,00 TL tahsilat kaydedildi. Nakit kasaya işlenmedi (kasa kapalı ya da yetki yok)."));
}

// The hub took the pay-in but its answers were lost: every attempt, the store's own retries and
// the user's second "Tahsil et", carries the same command, so the drawer gets one pay-in.
TEST_F(AccountCollectionTest, ALostPayInAnswerIsRetriedWithTheSameCommandNeverASecondPayIn)
{
    connect();
    lostHubAnswers = 4; // the first attempt and its three retries
    auto task = showCollectionDialog(window.page, account(5000), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    press("collection-save");
    // A failed save keeps the dialog open and its task pending, so the wait is for saving() to
    // end, not for the task.
    ASSERT_TRUE(waitUntil([&] { return !dialog()->saving(); }));
    EXPECT_EQ(dialog()->problem(), q("İşlem gönderilemedi. Tekrar deneyin."));
    cloud.passMarker();
    // While it is unknown whether the hub booked the pay-in, no collection may go to the cloud.
    EXPECT_TRUE(cloud.requests("POST", kCollections).empty());
    // The pay-in may have been booked: amount and method stay as they were sent.
    EXPECT_TRUE(dialog()->frozen());
    EXPECT_FALSE(amount()->isEnabled());
    EXPECT_FALSE(window.find<QWidget>(q("collection-method-CARD"))->isEnabled());

    press("collection-save");
    ASSERT_TRUE(runTask(std::move(task)));
    const auto commands = hubCommands();
    // Four requests with lost answers from the first press plus the answered one from the second.
    ASSERT_EQ(commands.size(), 5u);
    std::set<std::string> commandIds;
    std::set<std::string> movementIds;
    for (const Json& command : commands) {
        commandIds.insert(command["commandId"].get<std::string>());
        movementIds.insert(command["payload"]["movementId"].get<std::string>());
        EXPECT_EQ(command["payload"]["amountKurus"], 5000);
    }
    // Five commands collapse to one id in each set; a fresh id on any attempt would make it two
    // and could book the cash twice.
    EXPECT_EQ(commandIds.size(), 1u);
    EXPECT_EQ(movementIds.size(), 1u);
    // The collection names the pay-in the hub knows.
    EXPECT_EQ(cloud.requests("POST", kCollections).at(0).json()["cashMovementId"], *movementIds.begin());
}

// The pay-in went through, the cloud record failed: the retry sends the same collection with the
// same key and no second pay-in, and the amount can no longer be changed.
TEST_F(AccountCollectionTest, AFailedCollectionAfterThePayInFreezesTheAmountAndIsRetriedAlone)
{
    connect();
    cloudFailures = 1;
    auto task = showCollectionDialog(window.page, account(5000), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    press("collection-save");
    ASSERT_TRUE(waitUntil([&] { return !dialog()->saving(); }));
    ASSERT_TRUE(dialog()->problem().has_value());
    // The reason for the failure stands between the brackets, so the fixed start and end of the
    // message are checked separately.
    EXPECT_TRUE(dialog()->problem()->startsWith(q("Kasa girişi yapıldı ama tahsilat kaydedilemedi (")));
    EXPECT_TRUE(dialog()->problem()->endsWith(q("). Tekrar deneyin; kasa girişi ikinci kez yapılmaz.")));
    EXPECT_TRUE(dialog()->cashMovementId().has_value());
    EXPECT_FALSE(amount()->isEnabled());
    EXPECT_FALSE(window.find<QWidget>(q("collection-method-CASH"))->isEnabled());
    // A typed change cannot reach the request either.
    amount()->setText(q("99,00"));
    // The chip is disabled by now, so the click must leave the method at cash.
    press("collection-method-CARD");
    EXPECT_EQ(dialog()->method(), PosPaymentMethod::cash);

    press("collection-save");
    ASSERT_TRUE(runTask(std::move(task)));
    EXPECT_EQ(hubCommands().size(), 1u);
    const auto sent = cloud.requests("POST", kCollections);
    ASSERT_EQ(sent.size(), 2u);
    // The bodies are compared as raw text, so a value made anew per attempt, such as another
    // movement id, would fail here.
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[1].json()["amountKurus"], 5000);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    // The retry's toast carries no cash note.
    EXPECT_EQ(window.toastTexts().value(0), q("50,00 TL tahsilat kaydedildi."));
}

TEST(CollectionTexts, CashReasonIsCutTo120Characters)
{
    EXPECT_EQ(posCollectionCashReason(q("Ayşe")), q("Cari tahsilat: Ayşe"));
    const QString reason = posCollectionCashReason(QString(120, u'x'));
    EXPECT_EQ(reason.size(), 120);
    // The prefix takes 15 characters, which leaves 105 of the 120 in the name; the cut falls on
    // the name's end, not on the prefix.
    EXPECT_EQ(reason, q("Cari tahsilat: ") + QString(105, u'x'));
}

TEST_F(AccountCollectionTest, OnA1366WindowMethodsReadWholeAndTheActionsStayInViewUnderAMessage)
{
    window.root->resize(1366, 800);
    window.settle();
    connect();
    auto task = showCollectionDialog(window.page, account(12345), api());
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    window.settle();
    // Saving without an amount brings up the problem message, which takes room of its own in the
    // dialog; the sizes below are measured with it showing.
    amount()->setText(QString());
    press("collection-save");
    window.settle();
    EXPECT_EQ(dialog()->problem(), q("Tutarı girin."));
    for (const char* method : {"collection-method-CASH", "collection-method-CARD", "collection-method-MEAL_VOUCHER"}) {
        auto* chip = window.find<PosChoiceChip>(q(method));
        ASSERT_NE(chip, nullptr) << method;
        EXPECT_TRUE(testing_support::textFits(chip)) << method << " is " << chip->width() << " of " << chip->sizeHint().width();
    }
    for (const char* key : {"collection-cancel", "collection-save"}) {
        QWidget* button = window.find<QWidget>(q(key));
        ASSERT_NE(button, nullptr) << key;
        EXPECT_TRUE(button->isVisible()) << key;
        // Button and dialog are both mapped to the root's coordinates, so their rectangles can be
        // compared directly.
        const QRect box(button->mapTo(window.root.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(window.root->rect().contains(box)) << key;
        // Not under the card's edge: the whole button lies inside the dialog.
        const QRect card(dialog()->mapTo(window.root.get(), QPoint(0, 0)), dialog()->size());
        EXPECT_TRUE(card.contains(box)) << key;
    }
    press("collection-cancel");
    EXPECT_FALSE(runTask(std::move(task)));
}

} // namespace
