// The account picker: archived accounts never show, search, a new customer chosen at once (also
// when the cloud cannot be reached), and the balance wording.

#include "kit_support.h"
#include "pos/widgets/account_picker.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/status.h"

#include "support/fake_cloud.h"
#include "support/run_task.h"

#include "cloud/api.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>

using kit_test::q;
using testing_support::FakeCloud;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// Balances are in kurus, 100 to the lira. A positive one is a debt of the customer and a negative
// one a credit: 12500 reads as "Borç 125,00 TL", -5000 as "Alacak 50,00 TL".
Json account(const char* id, const char* name, const char* phone, qint64 balance, bool archived = false)
{
    return Json {{"id", id}, {"name", name}, {"phone", phone}, {"archived", archived}, {"balanceKurus", balance}};
}

// Gives each test a signed-in fake cloud with an account list and a window to open the picker in.
// A test that needs another answer registers the same route again after SetUp.
class AccountPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cloud.signIn();
        // The data is made to tempt the search: a1 and the archived a3 are both called Ahmet, and
        // all three phone numbers begin with 0532. A filter that looked only at the text would let
        // a3 through.
        cloud.onJson(
            "GET", "/pos/restaurants/rest-1/accounts",
            Json {{"accounts", Json::array({account("a1", "Ahmet Yılmaz", "05321234567", 12500), account("a2", "Ayşe Kaya", "05329876543", -5000),
                                            account("a3", "Ahmet Eski", "05320000000", 0, true)})}});
    }

    // The id must match the one in the registered routes, or the picker would ask for a path that
    // has no answer here.
    PosCloudApi api() { return PosCloudApi(cloud.api.get(), q("rest-1")); }

    FakeCloud cloud;
    kit_test::Window window;
};

TEST_F(AccountPickerTest, ArchivedAccountsNeverShowEvenWhenTheSearchMatches)
{
    // The picker opens on this call, before anything waits for the task. The task is kept and
    // collected at the end, because it yields its result only once a row is chosen or the dialog
    // is closed.
    auto task = showAccountPicker(window.page, api());
    // Waits for a list or an error, so a failed load ends the wait at once and is reported below
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] {
        auto* p = window.find<AccountPicker>(q("account-picker"));
        return p && (p->accounts() || p->loadError());
    }));
    auto* picker = window.find<AccountPicker>(q("account-picker"));
    ASSERT_EQ(picker->loadError(), std::nullopt);
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(window.find(q("account-picker-dialog")), nullptr);
    EXPECT_EQ(picker->shownIds(), (QStringList {q("a1"), q("a2")}));
    // Typed as key events into the inner line edit, the way a user would; the later searches set
    // the text directly.
    QTest::keyClicks(window.find<ui::AppSearchField>(q("account-search"))->lineEdit(), q("ahmet"));
    window.settle();
    EXPECT_EQ(picker->shownIds(), QStringList {q("a1")});
    EXPECT_EQ(window.find(q("account-row-a3")), nullptr);
    // By phone digits too, but never the archived one.
    window.find<ui::AppSearchField>(q("account-search"))->setText(q("0532"));
    window.settle();
    EXPECT_EQ(picker->shownIds(), (QStringList {q("a1"), q("a2")}));
    // Only the archived a3 matches "eski", so the list is empty and the text for a search without
    // results is shown.
    window.find<ui::AppSearchField>(q("account-search"))->setText(q("eski"));
    window.settle();
    EXPECT_TRUE(picker->shownIds().isEmpty());
    EXPECT_EQ(window.find<QLabel>(q("account-empty"))->text(), q("Bu aramaya uyan müşteri yok."));
    // Clearing the search brings the row of a2 back; after "eski" there would be no row to click.
    window.find<ui::AppSearchField>(q("account-search"))->setText(QString());
    window.settle();
    kit_test::click(window.find(q("account-row-a2")));
    const std::optional<PosAccountChoice> choice = runTask(std::move(task));
    ASSERT_TRUE(choice.has_value());
    // The choice carries the balance along with id and name, with its sign.
    EXPECT_EQ(*choice, (PosAccountChoice {q("a2"), q("Ayşe Kaya"), -5000}));
}

// The list is at most 0.45 of the screen's height high (160 to 420), whatever the window's.
TEST_F(AccountPickerTest, TheListIsBoundedByTheScreensHeight)
{
    // A window of its own with a height of 1000, so that a limit taken from the window would
    // differ from one taken from the screen.
    kit_test::Window tall(QSize(1200, 1000));
    auto task = showAccountPicker(tall.page, api());
    ASSERT_TRUE(waitUntil([&] { return tall.find(q("account-row-a1")) != nullptr; }));
    tall.settle();
    auto* list = tall.find<QWidget>(q("account-list"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->screen(), nullptr);
    const int screenHeight = list->screen()->geometry().height();
    // A height of 1000 gives 450, cut to 420. A screen of 934 or more also ends at 420 and could
    // not tell the two apart, so this test needs a lower one: 800, for example, gives 360.
    ASSERT_NE(std::clamp(int(0.45 * screenHeight), 160, 420), std::clamp(int(0.45 * 1000), 160, 420)) << "the window must not pass for the screen";
    EXPECT_EQ(list->maximumHeight(), std::clamp(int(0.45 * screenHeight), 160, 420));
    // Choosing a row ends the picker's task before its window goes out of scope.
    kit_test::click(tall.find(q("account-row-a1")));
    EXPECT_TRUE(runTask(std::move(task)).has_value());
}

// The rows are kept by account: narrowing and widening the search keeps the row of an account
// that stays listed, and that row still chooses its account.
TEST_F(AccountPickerTest, TheSearchKeepsTheRowsOfTheAccountsItStillLists)
{
    auto task = showAccountPicker(window.page, api());
    ASSERT_TRUE(waitUntil([&] { return window.find(q("account-row-a1")) != nullptr; }));
    window.settle();
    auto* picker = window.find<AccountPicker>(q("account-picker"));
    ASSERT_NE(picker, nullptr);
    // A QPointer turns null when its widget is destroyed. A raw pointer could by chance equal a
    // new row created at the same address and hide that the row was rebuilt.
    const QPointer<QWidget> ahmet = window.find(q("account-row-a1"));
    auto* search = window.find<ui::AppSearchField>(q("account-search"))->lineEdit();
    QTest::keyClicks(search, q("ahmet"));
    window.settle();
    EXPECT_EQ(picker->shownIds(), QStringList {q("a1")});
    EXPECT_EQ(window.find(q("account-row-a1")), ahmet.data()) << "the row the search keeps is the same row";
    search->clear();
    window.settle();
    EXPECT_EQ(picker->shownIds(), (QStringList {q("a1"), q("a2")}));
    // Stops the test on failure, since the row is dereferenced and clicked next.
    ASSERT_EQ(window.find(q("account-row-a1")), ahmet.data());
    EXPECT_EQ(ahmet->accessibleName(), q("Ahmet Yılmaz, Borç 125,00 TL"));
    kit_test::click(ahmet);
    const std::optional<PosAccountChoice> choice = runTask(std::move(task));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(*choice, (PosAccountChoice {q("a1"), q("Ahmet Yılmaz"), 12500}));
}

TEST_F(AccountPickerTest, NewCustomerFromTheSearchTextIsWrittenAndChosen)
{
    // The star stands for the account id, which the client itself puts into the path, so it is not
    // known here. The answer echoes name and phone and carries no balance.
    cloud.on("PUT", "/pos/restaurants/rest-1/accounts/*", [](const RecordedRequest& request) {
        Json body = request.json();
        return FakeResponse::json(Json {{"data", Json {{"id", "x"}, {"name", body["name"]}, {"phone", body["phone"]}}}});
    });
    auto task = showAccountPicker(window.page, api());
    ASSERT_TRUE(waitUntil([&] { return window.find(q("account-row-a1")) != nullptr; }));
    // The search text is taken over as the name of the new customer, trimmed: "  Ayşe " arrives as
    // "Ayşe".
    window.find<ui::AppSearchField>(q("account-search"))->setText(q("  Ayşe "));
    kit_test::click(window.find(q("account-new")));
    window.settle();
    auto* name = window.find<QLineEdit>(q("account-new-name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), q("Ayşe"));
    auto* save = window.find<ui::AppButton>(q("account-new-save"));
    // Blanks alone are no name, so saving is locked until real text is entered.
    name->setText(q("   "));
    EXPECT_FALSE(save->isEnabled());
    name->setText(q("Ayşe Demir"));
    EXPECT_TRUE(save->isEnabled());
    kit_test::click(save);
    const std::optional<PosAccountChoice> choice = runTask(std::move(task));
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->name, q("Ayşe Demir"));
    // The cloud has accepted the new account, so its balance is known to be 0. When the write
    // fails it stays empty instead.
    EXPECT_EQ(choice->balanceKurus, 0);
    EXPECT_FALSE(choice->accountId.isEmpty());
}

TEST_F(AccountPickerTest, UnreachableCloudStillChoosesTheNewCustomerWithoutBalance)
{
    // Replaces the list from SetUp with a refusal. Its message reappears in parentheses inside the
    // picker's own error text.
    cloud.on("GET", "/pos/restaurants/rest-1/accounts", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"message", "Hesaplar şu an okunamıyor."}}, 400);
    });
    // The write fails too, so the new customer is chosen without having been stored in the cloud.
    cloud.on("PUT", "/pos/restaurants/rest-1/accounts/*", [](const RecordedRequest&) { return FakeResponse::text("down", 503); });
    auto task = showAccountPicker(window.page, api());
    ASSERT_TRUE(waitUntil([&] {
        auto* picker = window.find<AccountPicker>(q("account-picker"));
        return picker && picker->loadError().has_value();
    }));
    EXPECT_EQ(*window.find<AccountPicker>(q("account-picker"))->loadError(),
              q("Müşteri listesi okunamadı (Hesaplar şu an okunamıyor.). Yeni müşteri yine de eklenebilir."));
    // A list that could not be read must not look like a search without results.
    EXPECT_FALSE(window.find(q("account-empty"))->isVisible());
    kit_test::click(window.find(q("account-new")));
    window.find<QLineEdit>(q("account-new-name"))->setText(q("Mehmet"));
    kit_test::click(window.find(q("account-new-save")));
    const std::optional<PosAccountChoice> choice = runTask(std::move(task), 20000);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->name, q("Mehmet"));
    // Empty and not 0: nobody has confirmed a balance. The toast tells the user that the customer
    // joins the list later.
    EXPECT_EQ(choice->balanceKurus, std::nullopt);
    EXPECT_EQ(window.toastTexts(), QStringList {q("Müşteri internete bağlanınca listeye eklenecek.")});
}

TEST_F(AccountPickerTest, WithoutACloudClientNothingIsAskedAndTheBannerSaysWhy)
{
    // No client is passed, so the error is there without waiting for an answer. The fake cloud
    // still has its list ready, which makes the count of 0 below mean that nobody asked.
    auto task = showAccountPicker(window.page, std::nullopt);
    window.settle();
    auto* picker = window.find<AccountPicker>(q("account-picker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->loadError(), q("İnternet yok: müşteri listesi okunamadı."));
    EXPECT_EQ(window.find<ui::InlineBanner>(q("account-load-error"))->text(), q("İnternet yok: müşteri listesi okunamadı."));
    // Closing the dialog also ends the task, with an empty choice.
    kit_test::click(window.find(q("account-picker-close")));
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
    EXPECT_EQ(cloud.count("GET", "/pos/restaurants/rest-1/accounts"), 0);
}

TEST(AccountBalance, Wording)
{
    // The sign picks word and colour, and the amount is written without it: -5000 kurus becomes
    // "Alacak 50,00 TL".
    EXPECT_EQ(accountBalanceLook(-5000).text, q("Alacak 50,00 TL"));
    EXPECT_EQ(accountBalanceLook(-5000).colour, QColor(0x12, 0x7A, 0x45));
    EXPECT_EQ(accountBalanceLook(0).text, q("Borcu yok"));
    EXPECT_EQ(accountBalanceLook(0).colour, QColor(0x5F, 0x6F, 0x69));
    EXPECT_EQ(accountBalanceLook(1250).text, q("Borç 12,50 TL"));
    EXPECT_EQ(accountBalanceLook(1250).colour, QColor(0xB4, 0x2E, 0x2E));
    // The least qint64 has no positive counterpart, so simply negating it would overflow. The
    // expected text holds the full magnitude, 9223372036854775808 kurus.
    EXPECT_EQ(accountBalanceLook(std::numeric_limits<qint64>::min()).text, q("Alacak 92.233.720.368.547.758,08 TL"));
}

} // namespace
