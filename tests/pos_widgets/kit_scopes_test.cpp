// The screen kit's scopes: who acts and what they may do, when a screen may write, and the
// scopes a pushed page keeps; the print-failure toasts.

#include "kit_support.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/shell_scopes.h"
#include "widgets/pos_scopes.h"

#include "support/fake_pos_connection.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using kit_test::q;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::waitUntil;
using core::RestaurantPermission;
using core::RestaurantStaffRole;
using namespace pos;
using namespace pos::client;
using namespace pos::kit;

namespace {

// One row of the rights table: a role, the restaurant's options and the rights expected from them.
// The options are given in the order waiters may take payment, cashiers may discount.
struct RoleCase {
    RestaurantStaffRole role;
    core::RestaurantPermissionOptions options;
    bool order, pay, discount, voids;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoleCase. It makes a failed row readable by its inputs instead of a dump of bytes.
void PrintTo(const RoleCase& c, std::ostream* os)
{
    *os << "role=" << core::wireText(c.role).toStdString() << ",waiterPay=" << c.options.waitersCanTakePayment
        << ",cashierDiscount=" << c.options.cashiersCanDiscount;
}

class ActorByRole : public ::testing::TestWithParam<RoleCase> { };

TEST_P(ActorByRole, PermissionsOfTheRoleWithTheRestaurantOptions)
{
    const RoleCase& c = GetParam();
    QWidget host;
    // The host owns the scope as its child, so nothing needs deleting by hand.
    new ui::StaffAccessScope(&host, core::StaffAccess(c.role, {}, c.options));
    QWidget* child = new QWidget(&host);
    // Asking from the child shows that the scope is found through the ancestors. The null store
    // leaves out any hub user record, so the rights come from the role and the options alone.
    const PosActor actor = posActorOf(child, nullptr);
    EXPECT_EQ(actor.role(), c.role);
    EXPECT_EQ(actor.canOrder(), c.order);
    EXPECT_EQ(actor.canPay(), c.pay);
    EXPECT_EQ(actor.canDiscount(), c.discount);
    EXPECT_EQ(actor.canVoid(), c.voids);
}

// Each option widens only its own role: {false, true} gives the cashier discounts, {true, false}
// gives the waiter payments, and the kitchen gains nothing from having both. Voiding stays with
// owner and manager in every row.
INSTANTIATE_TEST_SUITE_P(Table, ActorByRole,
                         ::testing::Values(RoleCase {RestaurantStaffRole::owner, {}, true, true, true, true},
                                           RoleCase {RestaurantStaffRole::manager, {}, true, true, true, true},
                                           RoleCase {RestaurantStaffRole::cashier, {}, true, true, false, false},
                                           RoleCase {RestaurantStaffRole::cashier, {false, true}, true, true, true, false},
                                           RoleCase {RestaurantStaffRole::waiter, {}, true, false, false, false},
                                           RoleCase {RestaurantStaffRole::waiter, {true, false}, true, true, false, false},
                                           RoleCase {RestaurantStaffRole::kitchen, {true, true}, false, false, false, false},
                                           RoleCase {RestaurantStaffRole::deliveryDesk, {}, false, false, false, false},
                                           RoleCase {RestaurantStaffRole::viewer, {}, false, false, false, false},
                                           RoleCase {RestaurantStaffRole::unknown, {}, false, false, false, false}));

TEST(PosActorTest, WithoutAnyScopeThereAreNoRights)
{
    QWidget lonely;
    // With neither a scope above the widget nor a store, the result is still a usable actor, of
    // unknown role and with an empty permission list.
    const PosActor actor = posActorOf(&lonely, nullptr);
    EXPECT_EQ(actor.role(), RestaurantStaffRole::unknown);
    EXPECT_TRUE(actor.permissions().isEmpty());
    EXPECT_FALSE(actor.canOrder());
}

TEST(PosActorTest, TheHubsUserRecordDecides)
{
    kit_test::HubStore hub;
    // The record's list differs from a cashier's default rights in both directions: it adds the
    // discount and leaves out payment. That way the checks can tell the list from the role.
    hub.connect(kit_test::bootstrapJson(kit_test::menu(), Json::object(), Json::array(),
                                        Json {{"userId", "u-9"},
                                              {"fullName", "Kasa"},
                                              {"restaurantStaffRole", "CASHIER"},
                                              {"permissions", Json::array({"POS_VIEW", "POS_ORDER_ENTRY", "POS_DISCOUNT"})}}));
    QWidget host;
    // The local scope grants everything, so any refusal below must come from the hub's record.
    new ui::StaffAccessScope(&host, core::StaffAccess(RestaurantStaffRole::owner));
    const PosActor actor = posActorOf(&host, hub.store.get());
    EXPECT_EQ(actor.role(), RestaurantStaffRole::cashier);
    EXPECT_TRUE(actor.canDiscount()); // the hub's list, not the local options
    // A cashier may take payments by role alone, as the table above shows, but the hub's list has
    // no POS_PAYMENT.
    EXPECT_FALSE(actor.canPay());
}

TEST(PosWritableTest, NeedsTheHubStateAndAStoreOfHubData)
{
    QWidget host;
    testing_support::FakePosConnection view;
    new widgets::PosConnectionScope(&host, &view);
    kit_test::HubStore hub;
    // posCanWrite asks only about the connection, while posWritable also needs a store that is
    // ready, so the two answers differ until the hub is connected.
    EXPECT_TRUE(posCanWrite(&host));
    EXPECT_FALSE(posWritable(&host, nullptr));
    EXPECT_FALSE(posWritable(&host, hub.store.get())); // no hub client yet
    hub.connect(kit_test::bootstrapJson(kit_test::menu()));
    EXPECT_TRUE(posWritable(&host, hub.store.get()));
    // The state is changed in the fake without any notification, so the answers below must come
    // from reading it anew at each call.
    view.value = PosConnectionState::cloudReadOnly;
    EXPECT_FALSE(posCanWrite(&host));
    EXPECT_FALSE(posWritable(&host, hub.store.get()));
    EXPECT_EQ(posStateOf(&host), PosConnectionState::cloudReadOnly);
    // A widget outside any connection scope gets notApplicable, which doesn't permit writing.
    QWidget outside;
    EXPECT_EQ(posStateOf(&outside), PosConnectionState::notApplicable);
    EXPECT_FALSE(posCanWrite(&outside));
    // Hub state but the store's data still from the cloud.
    view.value = PosConnectionState::hub;
    PosStore cloudStore;
    // The second store borrows the connected store's hub client, so a missing client can't explain
    // the refusal; what remains is that its data came from a cloud snapshot.
    cloudStore.setHubApi(hub.store->hubApi());
    // An empty snapshot is enough, since the origin of the data matters here and not its content.
    PosCloudSnapshot snapshot;
    cloudStore.applyCloudSnapshot(snapshot);
    EXPECT_FALSE(posWritable(&host, &cloudStore));
}

TEST(RescopeTest, APushedPageSeesTheSameStoreAccessAndConnection)
{
    QWidget host;
    testing_support::FakePosConnection view;
    PosStore store;
    new widgets::PosConnectionScope(&host, &view);
    new widgets::PosStoreScope(&host, &store);
    new ui::StaffAccessScope(&host, core::StaffAccess(RestaurantStaffRole::waiter));
    // The page starts without a parent, so the lookups below can succeed only through what
    // rescopePos puts above it.
    auto* page = new QWidget();
    std::unique_ptr<QWidget> wrapped(rescopePos(&host, page));
    // The address is compared: the page must reach the very same store, not another one with equal
    // content.
    EXPECT_EQ(posStoreOf(page), &store);
    EXPECT_EQ(posStateOf(page), PosConnectionState::hub);
    EXPECT_EQ(ui::StaffAccessScope::of(page).role(), RestaurantStaffRole::waiter);
    auto* alone = new QWidget();
    QWidget nothing;
    std::unique_ptr<QWidget> same(rescopePos(&nothing, alone));
    // With no scopes to carry over, the page itself comes back without a wrapper, and the
    // unique_ptr then owns it directly.
    EXPECT_EQ(same.get(), alone);
}

TEST(KitchenChipTest, StatusLooks)
{
    // An unknown status still gets a look of its own, neutral with a help icon, so it can't be
    // mistaken for a real kitchen stage.
    EXPECT_EQ(posKitchenLook(PosKitchenStatus::unknown).tone, ui::StatusTone::neutral);
    EXPECT_EQ(posKitchenLook(PosKitchenStatus::unknown).icon, ui::Icon::help);
    EXPECT_EQ(posKitchenLook(PosKitchenStatus::preparing).tone, ui::StatusTone::warning);
    EXPECT_EQ(posKitchenLook(PosKitchenStatus::preparing).label, q("Hazırlanıyor"));
    // The chip is made without a parent, so the test deletes it itself. The second argument
    // becomes its object name, while the accessible name comes from the status.
    StatusChip* chip = posKitchenChip(PosKitchenStatus::ready, q("line-kitchen-1"));
    EXPECT_EQ(chip->objectName(), q("line-kitchen-1"));
    EXPECT_EQ(chip->accessibleName(), q("Hazır"));
    delete chip;
}

TEST(PrintFailureToastsTest, TextRetryActionAndReadOnlyStore)
{
    kit_test::Window window;
    kit_test::HubStore hub;
    // The hub refuses the retry with a 409 whose message is the very text expected in a toast
    // later, so the user sees the hub's own wording.
    hub.hub.on("POST", "/hub/v1/print-jobs/job-1/retry", [](const RecordedRequest&) {
        return FakeResponse::json(Json {{"code", "PRINTER_OFFLINE"}, {"message", "Yazıcı kapalı görünüyor."}}, 409);
    });
    hub.connect(kit_test::bootstrapJson(kit_test::menu()));
    // The toasts must exist before the failures are reported, as they are what turns each report
    // into a message on this window.
    new PosPrintFailureToasts(window.page, hub.store.get());
    hub.store->reportPrintFailure(PosHubPrintFailedEvent {q("job-1"), q("Mutfak"), 42});
    // A failure without a check number drops the whole bracketed part instead of showing an empty
    // one.
    hub.store->reportPrintFailure(PosHubPrintFailedEvent {q("job-2"), q("Bar"), std::nullopt});
    EXPECT_EQ(window.toastTexts(), (QStringList {q("Mutfak yazıcısına basılamadı. (Adisyon 42)"), q("Bar yazıcısına basılamadı.")}));
    // The retry action asks the hub; its failure is shown.
    ui::ToastCard* first = window.toasts->cardOf(window.toasts->visibleIds().front());
    QList<QAbstractButton*> buttons = first->findChildren<QAbstractButton*>();
    QAbstractButton* retry = nullptr;
    for (QAbstractButton* b : buttons) {
        // The action's words may be the button's text or only its accessible name, so both are
        // tried.
        if (b->accessibleName() == q("Tekrar dene") || b->text() == q("Tekrar dene"))
            retry = b;
    }
    ASSERT_NE(retry, nullptr);
    retry->click();
    // The request is answered asynchronously, so the failure toast has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return window.toastTexts().contains(q("Yazıcı kapalı görünüyor.")); }));
    // One click makes exactly one request; the refusal isn't followed by another attempt.
    EXPECT_EQ(hub.hub.count("POST", "/hub/v1/print-jobs/job-1/retry"), 1);

    // Without a hub client the toast has no retry action.
    PosStore readOnly;
    // A second window keeps these toasts apart from those still shown on the first, so the exact
    // list can be compared.
    kit_test::Window other;
    new PosPrintFailureToasts(other.page, &readOnly);
    readOnly.reportPrintFailure(PosHubPrintFailedEvent {q("j"), q("Kasa"), 1});
    ASSERT_EQ(other.toastTexts(), QStringList {q("Kasa yazıcısına basılamadı. (Adisyon 1)")});
    ui::ToastCard* plain = other.toasts->cardOf(other.toasts->visibleIds().front());
    // The card may have other buttons, so each one's text is checked instead of expecting none at
    // all.
    for (QAbstractButton* b : plain->findChildren<QAbstractButton*>())
        EXPECT_NE(b->text(), q("Tekrar dene"));
}

} // namespace
