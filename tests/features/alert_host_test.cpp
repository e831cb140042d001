// The alert overlay over the live delivery alerts: cards keyed by kind and id, their buttons,
// the more chip, the order of order alerts and notes, placement, and following the published
// instance across sign-outs and sign-ins.

#include "board_fixture.h"

#include "base/async.h"
#include "base/day_input.h"
#include "domain/delivery_alerts.h"
#include "features/hub_admin/printers_screen.h"
#include "features/orders/order_cells.h"
#include "features/pos_settings/option_groups_screen.h"
#include "features/settings/settings_view.h"
#include "platform/window_attention.h"
#include "shell/alert_host.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/side_panel.h"
#include "ui/text.h"
#include "ui/theme.h"

#include "support/alert_cover.h"
#include "support/app_window.h"
#include "support/fake_platform.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace board_testing;
using domain::DeliveryAlerts;

namespace {

Json pendingOrder(const std::string& id, Json extra = Json::object())
{
    Json o = order(id, 1, {{"source", "YEMEKSEPETI"}, {"marketplaceDecision", "PENDING"}, {"createdAt", "2025-03-05T08:58:00Z"}});
    for (const auto& [key, value] : extra.items())
        o[key] = value;
    return o;
}

Json messageEvent(const std::string& id, const std::string& body)
{
    return {
        {"id", id}, {"type", "order.message.created"}, {"payload", {{"senderUserId", "someone-else"}, {"senderRole", "COURIER"}, {"body", body}}}};
}

struct Recorded {
    QStringList openedOrders;
    int ordersPage = 0;
    std::vector<std::optional<QString>> messages;
    int announcements = 0;
    int integrations = 0;
};

class AlertHostTest : public BoardFixture {
protected:
    void SetUp() override
    {
        BoardFixture::SetUp();
        ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(false));
        previousAttention = platform::WindowAttention::setCurrent(&attention);
    }
    void TearDown() override
    {
        host.reset();
        for (auto& alerts : instances) {
            if (alerts)
                alerts->dispose();
        }
        instances.clear();
        DeliveryAlerts::current().set(nullptr);
        platform::WindowAttention::setCurrent(previousAttention);
        BoardFixture::TearDown();
    }

    /// A started instance, published as the live one (with the shell's actions unless told).
    DeliveryAlerts& publish(bool withActions = true, bool mayOpenIntegrations = true)
    {
        auto alerts = std::make_unique<DeliveryAlerts>(*workspace, preferences, DeliveryAlerts::Inputs {});
        if (withActions) {
            domain::DeliveryAlertActions actions;
            actions.openOrder = [this](const QString& id) { recorded.openedOrders << id; };
            actions.openOrders = [this] { ++recorded.ordersPage; };
            actions.openOrderMessages = [this](const std::optional<QString>& id) { recorded.messages.push_back(id); };
            actions.openAnnouncements = [this] { ++recorded.announcements; };
            actions.openIntegrations = [this] { ++recorded.integrations; };
            actions.canOpenIntegrations = [mayOpenIntegrations] { return mayOpenIntegrations; };
            alerts->setActions(actions);
        }
        DeliveryAlerts::current().set(alerts.get());
        alerts->start();
        instances.push_back(std::move(alerts));
        return *instances.back();
    }

    void showHost(QSize size = {1000, 700})
    {
        child = new QWidget();
        child->setObjectName(QStringLiteral("page"));
        host = std::make_unique<shell::AlertHost>(child);
        host->resize(size);
        host->show();
        settleUi();
    }

    void settleUi() const { testing_support::flushEvents(); }

    template <typename T = QWidget>
    T* shown(const QString& key) const
    {
        return testing_support::shownIn<T>(host.get(), key);
    }

    QStringList slotKeys() const
    {
        QStringList keys;
        for (shell::Entrance* slot : host->cardSlots())
            keys << slot->objectName();
        return keys;
    }

    QString titleOf(const QString& id) const
    {
        auto* title = shown<ui::ElidedLabel>(QStringLiteral("alert-title-") + id);
        return title ? title->text() : QStringLiteral("<none>");
    }

    /// Presses the control once the cards have been in their places long enough to be seen.
    void press(const QString& key)
    {
        auto* button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
        clock.advance(shell::PressGuard::kSettleMs);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settleUi();
    }

    testing_support::RecordingWindowAttention attention;
    platform::WindowAttention* previousAttention = nullptr;
    std::vector<std::unique_ptr<DeliveryAlerts>> instances;
    std::unique_ptr<shell::AlertHost> host;
    QWidget* child = nullptr;
    Recorded recorded;
};

} // namespace

TEST(AlertTexts, KeysTimesAndOrderSummaries)
{
    domain::DeliveryAlert alert;
    alert.kind = domain::DeliveryAlertKind::integration;
    alert.id = QStringLiteral("ev-7");
    EXPECT_EQ(shell::alertSlotKey(alert), QStringLiteral("alert-integration-ev-7"));
    // Tests run with TZ=UTC; the header still reads the Istanbul clock, three hours ahead.
    EXPECT_EQ(shell::alertTimeText(QDateTime(QDate(2025, 3, 5), QTime(9, 5, 59), Qt::UTC)), QStringLiteral("12:05"));

    const std::pair<const char*, const char*> cases[] = {
        {R"({"items":[{"quantity":2},{"name":"x"},{"quantity":"3"}],"orderAmountKurus":123456})", "6 ürün · ₺1.234,56"},
        {R"({"items":[{"quantity":0}],"orderAmountKurus":500})", "₺5,00"},
        {R"({"items":[{"quantity":1}]})", "1 ürün"},
        {R"({"orderAmountKurus":"500"})", ""},
        {R"({"items":[{"quantity":9223372036854775807},{"quantity":5}]})", "9223372036854775807 ürün"},
    };
    for (const auto& [order, text] : cases)
        EXPECT_EQ(shell::alertOrderSummary(cloud::Order::readAny(core::parseJson(order))), QString::fromUtf8(text)) << order;
}

TEST_F(AlertHostTest, OrderAlertShowsItsCardAndGordumStopsTheRing)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost();
    EXPECT_FALSE(host->column()->isVisible());
    EXPECT_EQ(child->geometry(), host->rect());

    setActive(Json::array({pendingOrder("o1", {{"items", Json::array({{{"quantity", 2}}, {{"name", "Ayran"}}})}})}));
    refreshOrders();
    settleUi();
    ASSERT_TRUE(alerts.ringing());
    ASSERT_TRUE(host->column()->isVisible());
    EXPECT_EQ(host->column()->objectName(), QStringLiteral("alert-host"));
    EXPECT_EQ(slotKeys(), QStringList {QStringLiteral("alert-order-o1")});
    EXPECT_EQ(titleOf(QStringLiteral("o1")), QStringLiteral("YENİ SİPARİŞ · ONAY BEKLİYOR"));
    EXPECT_EQ(shown<ui::ElidedLabel>(QStringLiteral("alert-source-o1"))->text(), QStringLiteral("Yemeksepeti"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("alert-label-o1"))->text(), QStringLiteral("#K-o1"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("alert-summary-o1"))->text(), QStringLiteral("3 ürün · ₺120,00"));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("alert-time-o1"))->text(), core::istanbulClock(clock.now()));
    EXPECT_EQ(shown<ui::AppButton>(QStringLiteral("alert-open-o1"))->label(), QStringLiteral("Siparişe git"));
    EXPECT_EQ(shown<ui::AppButton>(QStringLiteral("alert-seen-o1"))->label(), QStringLiteral("Gördüm"));
    EXPECT_EQ(shown(QStringLiteral("alert-close-o1")), nullptr); // order cards have no close control
    EXPECT_EQ(host->findChild<shell::AlertCard*>()->headerColour(), QColor(0xB4, 0x2E, 0x2E));

    // Top-right corner of a wide window, above the page.
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(1000 - 16 - 380, 60));
    EXPECT_EQ(host->column()->width(), 380);
    EXPECT_GT(host->column()->height(), 60);

    press(QStringLiteral("alert-open-o1"));
    EXPECT_EQ(recorded.openedOrders, QStringList {QStringLiteral("o1")});

    press(QStringLiteral("alert-seen-o1"));
    EXPECT_FALSE(alerts.ringing());
    EXPECT_FALSE(alerts.repeating());
    EXPECT_FALSE(host->column()->isVisible());
    EXPECT_TRUE(host->cardSlots().empty());
    EXPECT_TRUE(preferences.value(QStringLiteral("delivery.alerts.rest-1")).toString().contains(QStringLiteral("\"o1\"")));
}

TEST_F(AlertHostTest, OrdersComeFirstThenTheNewestNoteAndTheChipCountsTheRest)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost();
    alerts.onEvent(messageEvent("m1", "ilk"));
    clock.advance(1000);
    setActive(Json::array({pendingOrder("o1"), pendingOrder("o2")}));
    refreshOrders();
    alerts.onEvent(messageEvent("m2", "ikinci"));
    alerts.onEvent(messageEvent("m3", "üçüncü"));
    settleUi();

    ASSERT_EQ(alerts.alerts().size(), 5u);
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-order-o1"), QStringLiteral("alert-order-o2"), QStringLiteral("alert-message-m3")}));
    shell::MoreChip* chip = shown<shell::MoreChip>(QStringLiteral("alert-more"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("+2 daha"));
    EXPECT_EQ(chip->count(), 2);
    press(QStringLiteral("alert-more"));
    EXPECT_EQ(recorded.ordersPage, 1);

    // The first slot keeps its place (and its entrance) when the overlay is rebuilt.
    shell::Entrance* first = host->cardSlots().front();
    alerts.acknowledge(QStringLiteral("o2"));
    settleUi();
    EXPECT_EQ(host->cardSlots().front(), first);
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-order-o1"), QStringLiteral("alert-message-m3"), QStringLiteral("alert-message-m2")}));
    EXPECT_EQ(shown<shell::MoreChip>(QStringLiteral("alert-more"))->text(), QStringLiteral("+1 daha"));

    alerts.acknowledge(QStringLiteral("o1"));
    settleUi();
    EXPECT_EQ(shown(QStringLiteral("alert-more")), nullptr);
    EXPECT_EQ(host->cardSlots().size(), 3u);
}

TEST_F(AlertHostTest, NoteCardsCarryTheirActionsAndCloseControl)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish(true, false);
    showHost();
    alerts.onEvent(
        {{"id", "a1"}, {"type", "broadcast-notification.published"}, {"payload", {{"audience", "RESTAURANTS"}, {"title", "Bayram mesaisi"}}}});
    alerts.onEvent(
        {{"id", "i1"}, {"type", "restaurant.integration.updated"}, {"payload", {{"kind", "TGO_OUTBOX_DEAD_LETTER"}, {"actorUserId", "system"}}}});
    alerts.onEvent(messageEvent("m1", "Kapıdayım"));
    settleUi();
    EXPECT_EQ(slotKeys(),
              (QStringList {QStringLiteral("alert-message-m1"), QStringLiteral("alert-integration-i1"), QStringLiteral("alert-announcement-a1")}));

    EXPECT_EQ(titleOf(QStringLiteral("a1")), QStringLiteral("YENİ DUYURU"));
    EXPECT_EQ(shown<ui::WrappedText>(QStringLiteral("alert-subtitle-a1"))->text(), QStringLiteral("Bayram mesaisi"));
    EXPECT_EQ(titleOf(QStringLiteral("m1")), QStringLiteral("YENİ MESAJ"));
    EXPECT_EQ(shown<ui::WrappedText>(QStringLiteral("alert-body-m1"))->text(), QStringLiteral("Kapıdayım"));
    EXPECT_EQ(titleOf(QStringLiteral("i1")), QStringLiteral("SİPARİŞ DURUMU PAZARYERİNE İLETİLEMEDİ"));
    // The user may not open the integrations page: no action on that note.
    EXPECT_EQ(shown(QStringLiteral("alert-action-i1")), nullptr);
    EXPECT_EQ(shown<ui::AppButton>(QStringLiteral("alert-action-a1"))->label(), QStringLiteral("Duyuruyu aç"));
    EXPECT_EQ(shown<ui::AppButton>(QStringLiteral("alert-action-m1"))->label(), QStringLiteral("Mesajı aç"));

    // The action closes the note first, then opens; a message without an order opens the page.
    press(QStringLiteral("alert-action-m1"));
    ASSERT_EQ(recorded.messages.size(), 1u);
    EXPECT_EQ(recorded.messages[0], std::nullopt);
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-integration-i1"), QStringLiteral("alert-announcement-a1")}));
    press(QStringLiteral("alert-action-a1"));
    EXPECT_EQ(recorded.announcements, 1);

    auto* close = shown<ui::AppIconButton>(QStringLiteral("alert-close-i1"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Kapat"));
    press(QStringLiteral("alert-close-i1"));
    EXPECT_TRUE(alerts.alerts().empty());
    EXPECT_FALSE(host->column()->isVisible());
}

TEST_F(AlertHostTest, WithoutActionsOpeningIsDisabledButAcknowledgingWorks)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish(false);
    showHost();
    setActive(Json::array({pendingOrder("o1"), pendingOrder("o2"), pendingOrder("o3"), pendingOrder("o4")}));
    refreshOrders();
    alerts.onEvent({{"id", "i1"}, {"type", "restaurant.integration.updated"}, {"payload", {{"kind", "HTTP_401"}, {"actorUserId", "system"}}}});
    settleUi();
    EXPECT_EQ(shown<shell::MoreChip>(QStringLiteral("alert-more"))->text(), QStringLiteral("+2 daha"));
    EXPECT_FALSE(shown(QStringLiteral("alert-more"))->isEnabled());
    EXPECT_FALSE(shown(QStringLiteral("alert-open-o1"))->isEnabled());
    press(QStringLiteral("alert-seen-o1"));
    EXPECT_EQ(alerts.alerts().size(), 4u);
    EXPECT_EQ(slotKeys().front(), QStringLiteral("alert-order-o2"));
}

TEST_F(AlertHostTest, OrderHeaderFollowsTheOrderAtEachRebuildAndUnloadedOrdersStillShow)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost();
    // An order-site order: it rings without waiting for a marketplace decision.
    setActive(Json::array({order("s1", 1, {{"source", "ORDER_SITE"}, {"createdAt", "2025-03-05T08:58:00Z"}})}));
    refreshOrders();
    settleUi();
    EXPECT_EQ(titleOf(QStringLiteral("s1")), QStringLiteral("YENİ SİPARİŞ"));
    EXPECT_TRUE(shown<features::orders::DecisionCountdown>(QStringLiteral("decision-countdown-s1")) == nullptr);

    // The order now waits for a decision (with a deadline); the next notification rebuilds.
    const QString deadline = clock.now().addSecs(90).toString(Qt::ISODate);
    setActive(Json::array({order("s1", 2,
                                 {{"source", "ORDER_SITE"},
                                  {"createdAt", "2025-03-05T08:58:00Z"},
                                  {"marketplaceDecision", "PENDING"},
                                  {"marketplaceDecisionDeadlineAt", core::toStd(deadline)}})}));
    refreshOrders();
    alerts.onEvent(messageEvent("m1", "x"));
    settleUi();
    EXPECT_EQ(titleOf(QStringLiteral("s1")), QStringLiteral("YENİ SİPARİŞ · ONAY BEKLİYOR"));
    auto* countdown = shown<features::orders::DecisionCountdown>(QStringLiteral("decision-countdown-s1"));
    ASSERT_NE(countdown, nullptr);
    EXPECT_TRUE(countdown->hasReading());

    // An alert whose order is not loaded: "Sipariş", no label, amounts or countdown.
    auto card = std::make_unique<shell::AlertCard>(
        alerts, std::make_shared<domain::DeliveryAlert>(domain::DeliveryAlert {
                    domain::DeliveryAlertKind::order, QStringLiteral("gone"), QStringLiteral("gone"), clock.now(), true, {}, {}, std::nullopt}));
    EXPECT_EQ(card->title(), QStringLiteral("YENİ SİPARİŞ"));
    EXPECT_EQ(card->findChild<ui::ElidedLabel*>(QStringLiteral("alert-source-gone"))->text(), QStringLiteral("Sipariş"));
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("alert-label-gone"))->isVisibleTo(card.get()));
    EXPECT_FALSE(card->findChild<QLabel*>(QStringLiteral("alert-summary-gone"))->isVisibleTo(card.get()));
    EXPECT_EQ(card->findChild<features::orders::DecisionCountdown*>(), nullptr);
}

// All three cards are seen whole, one below the other, each followed by an 8 px gap and the
// chip after them at the right; the column takes the mouse only where they are drawn, so a press
// in a gap or beside the chip reaches the page.
TEST_F(AlertHostTest, AllThreeCardsAreSeenWholeWithTheirGapsAndTheChip)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost({1000, 700});
    auto* pageButton = new QPushButton(QStringLiteral("Sayfa"), child);
    pageButton->setGeometry(0, 0, 1000, 700);
    pageButton->show();
    int pagePresses = 0;
    QObject::connect(pageButton, &QPushButton::clicked, pageButton, [&] { ++pagePresses; });
    setActive(Json::array({pendingOrder("o1"), pendingOrder("o2"), pendingOrder("o3"), pendingOrder("o4")}));
    refreshOrders();
    alerts.onEvent(messageEvent("m1", "Kurye kapıda"));
    settleUi();

    const std::vector<shell::Entrance*> cards = host->cardSlots();
    ASSERT_EQ(cards.size(), 3u);
    ASSERT_NE(host->moreChip(), nullptr);
    EXPECT_EQ(host->moreChip()->text(), QStringLiteral("+2 daha"));
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(1000 - 16 - 380, 60));
    int next = 60;
    for (shell::Entrance* card : cards) {
        const QRect area(card->mapTo(host.get(), QPoint(0, 0)), card->size());
        EXPECT_EQ(area.top(), next);
        EXPECT_EQ(area.width(), 380);
        EXPECT_EQ(area.height(), card->heightForWidth(380));
        EXPECT_EQ(testing_support::drawnArea(card, host.get()), area) << "each card is seen whole";
        next = area.bottom() + 1 + 8;
    }
    const QRect chip(host->moreChip()->mapTo(host.get(), QPoint(0, 0)), host->moreChip()->size());
    EXPECT_EQ(chip.top(), next);
    EXPECT_EQ(chip.right(), 1000 - 16 - 1);
    EXPECT_EQ(host->column()->geometry().bottom(), chip.bottom());

    // Each card's buttons are where the pointer finds them.
    auto* seen = shown(QStringLiteral("alert-seen-o3"));
    ASSERT_NE(seen, nullptr);
    QWidget* hit = host->childAt(seen->mapTo(host.get(), seen->rect().center()));
    EXPECT_TRUE(hit == seen || seen->isAncestorOf(hit));

    // The gap under the first card and the room beside the chip belong to the page.
    const QPoint inGap(cards.front()->mapTo(host.get(), QPoint(190, cards.front()->height() + 4)));
    const QPoint besideChip(chip.left() - 20, chip.center().y());
    for (const QPoint point : {inGap, besideChip}) {
        EXPECT_EQ(host->childAt(point), pageButton);
        QTest::mouseClick(host->childAt(point), Qt::LeftButton, Qt::NoModifier, pageButton->mapFrom(host.get(), point));
    }
    EXPECT_EQ(pagePresses, 2);

    press(QStringLiteral("alert-seen-o3"));
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-order-o1"), QStringLiteral("alert-order-o2"), QStringLiteral("alert-order-o4")}));
    EXPECT_EQ(host->moreChip()->text(), QStringLiteral("+1 daha"));
}

// A card's buttons take no press until the card has been in its place long enough to be seen:
// not as it appears, not when it has just moved up into the place of one that went; a press
// meant for what lay there before changes nothing. The chip is guarded the same way.
TEST_F(AlertHostTest, ACardTakesPressesOnlyOnceItHasBeenSeenInItsPlace)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost();
    const auto pressNow = [&](const QString& key) {
        QWidget* button = shown(key);
        if (!button) {
            ADD_FAILURE() << key.toStdString();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        settleUi();
    };
    setActive(Json::array({pendingOrder("o1")}));
    refreshOrders();
    settleUi();
    ASSERT_EQ(slotKeys(), QStringList {QStringLiteral("alert-order-o1")});

    // As it appears, and shortly after: nothing.
    pressNow(QStringLiteral("alert-seen-o1"));
    pressNow(QStringLiteral("alert-open-o1"));
    clock.advance(shell::PressGuard::kSettleMs - 1);
    pressNow(QStringLiteral("alert-seen-o1"));
    EXPECT_TRUE(alerts.ringing());
    EXPECT_TRUE(recorded.openedOrders.isEmpty());
    // The keyboard waits as well.
    QWidget* seen = shown(QStringLiteral("alert-seen-o1"));
    seen->setFocus();
    QTest::keyClick(seen, Qt::Key_Space);
    settleUi();
    EXPECT_TRUE(alerts.ringing());

    // Seen long enough: it takes the press.
    clock.advance(1);
    pressNow(QStringLiteral("alert-open-o1"));
    EXPECT_EQ(recorded.openedOrders, QStringList {QStringLiteral("o1")});

    // Two more orders; the first is acknowledged and the second moves up under the pointer: a
    // second press on the same spot does not acknowledge it.
    setActive(Json::array({pendingOrder("o1"), pendingOrder("o2"), pendingOrder("o3"), pendingOrder("o4")}));
    refreshOrders();
    settleUi();
    clock.advance(shell::PressGuard::kSettleMs);
    QWidget* first = shown(QStringLiteral("alert-seen-o1"));
    const QPoint spot = first->mapTo(host.get(), first->rect().center());
    QTest::mouseClick(first, Qt::LeftButton, Qt::NoModifier, first->rect().center());
    settleUi();
    ASSERT_EQ(slotKeys().front(), QStringLiteral("alert-order-o2"));
    QWidget* moved = host->childAt(spot);
    ASSERT_NE(moved, nullptr);
    QTest::mouseClick(moved, Qt::LeftButton, Qt::NoModifier, moved->mapFrom(host.get(), spot));
    settleUi();
    EXPECT_EQ(slotKeys().front(), QStringLiteral("alert-order-o2"));
    EXPECT_EQ(alerts.alerts().size(), 3u);

    // The chip, new under the third card, waits as well.
    ASSERT_EQ(host->moreChip(), nullptr);
    alerts.onEvent(messageEvent("m1", "x"));
    settleUi();
    ASSERT_NE(host->moreChip(), nullptr);
    pressNow(QStringLiteral("alert-more"));
    EXPECT_EQ(recorded.ordersPage, 0);
    clock.advance(shell::PressGuard::kSettleMs);
    pressNow(QStringLiteral("alert-more"));
    EXPECT_EQ(recorded.ordersPage, 1);
}

// A card stands for a notification on the accessibility bus, named by its title and time, with
// its lines as the description and its buttons inside it: a screen reader announces it when it
// is shown. It is shown once: the card of an alert stays the same widget while other alerts come
// and go, so it is not announced again.
TEST_F(AlertHostTest, ACardIsANotificationShownOnce)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost();
    setActive(Json::array({pendingOrder("o1", {{"orderAmountKurus", 5000}})}));
    refreshOrders();
    settleUi();
    const QPointer<shell::AlertCard> card = host->findChild<shell::AlertCard*>(QStringLiteral("alert-card-o1"));
    ASSERT_FALSE(card.isNull());
    ASSERT_TRUE(card->isVisible());
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::Notification);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("YENİ SİPARİŞ · ONAY BEKLİYOR, ") + core::istanbulClock(clock.now()));
    EXPECT_EQ(node->text(QAccessible::Description), QStringLiteral("Yemeksepeti #K-o1. ₺50,00"));
    bool found = false;
    for (int i = 0; i < node->childCount(); ++i)
        found = found || node->child(i)->object() == shown(QStringLiteral("alert-seen-o1"));
    EXPECT_TRUE(found) << "its buttons are inside it";

    // A message comes, then goes: the order's card is the same widget, never hidden meanwhile.
    int hidden = 0;
    struct HideCount final : QObject {
        int* count;
        explicit HideCount(int* c)
            : count(c)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Hide)
                ++*count;
            return false;
        }
    } watch(&hidden);
    card->installEventFilter(&watch);
    alerts.onEvent(messageEvent("m1", "Kapıdayım"));
    settleUi();
    press(QStringLiteral("alert-close-m1"));
    EXPECT_EQ(host->findChild<shell::AlertCard*>(QStringLiteral("alert-card-o1")), card.data());
    EXPECT_EQ(hidden, 0);
    card->removeEventFilter(&watch);
    auto* note = host->findChild<shell::AlertCard*>(QStringLiteral("alert-card-m1"));
    EXPECT_TRUE(note == nullptr || !note->isVisible());
}

TEST_F(AlertHostTest, NarrowWindowsGetFullWidthCards)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost({420, 700});
    alerts.onEvent(messageEvent("m1", "x"));
    settleUi();
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(8, 64));
    EXPECT_EQ(host->column()->width(), 420 - 16);

    host->resize(800, 700);
    settleUi();
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(800 - 16 - 380, 60));
}

TEST_F(AlertHostTest, FollowsThePublishedInstanceAcrossSignOutAndSignIn)
{
    makeWorkspace();
    showHost();
    EXPECT_EQ(host->bound(), nullptr);
    EXPECT_FALSE(host->column()->isVisible());
    EXPECT_EQ(child->geometry(), host->rect());

    DeliveryAlerts& first = publish();
    EXPECT_EQ(host->bound(), &first);
    first.onEvent(messageEvent("m1", "eski"));
    settleUi();
    EXPECT_EQ(slotKeys(), QStringList {QStringLiteral("alert-message-m1")});

    // A newly published instance replaces the old one, which is no longer listened to.
    DeliveryAlerts& second = publish();
    settleUi();
    EXPECT_EQ(host->bound(), &second);
    EXPECT_FALSE(host->column()->isVisible());
    first.onEvent(messageEvent("m3", "geç"));
    settleUi();
    EXPECT_TRUE(host->cardSlots().empty());

    // Signing out disposes of the instance, which clears the published value.
    second.onEvent(messageEvent("m4", "x"));
    second.dispose();
    settleUi();
    EXPECT_EQ(host->bound(), nullptr);
    EXPECT_FALSE(host->column()->isVisible());
    EXPECT_TRUE(host->cardSlots().empty());

    // Signing in again binds the new instance.
    DeliveryAlerts& third = publish();
    third.onEvent(messageEvent("m2", "yeni"));
    settleUi();
    EXPECT_EQ(host->bound(), &third);
    EXPECT_EQ(slotKeys(), QStringList {QStringLiteral("alert-message-m2")});
    EXPECT_TRUE(host->column()->isVisible());

    // An instance destroyed without a dispose still takes its cards with it.
    instances.back().reset();
    settleUi();
    EXPECT_EQ(host->bound(), nullptr);
    EXPECT_FALSE(host->column()->isVisible());
}

// The cards keep their corner over whatever lies there: an open side panel, and a modal dialog,
// whose barrier leaves them pressable. Neither the panel nor the dialog moves.
TEST_F(AlertHostTest, CardsFloatInTheirCornerOverSidePanelsAndModalDialogs)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    // As the application's root has it: the navigator, with its dialogs, inside the host.
    auto* navigator = new ui::Navigator();
    child = navigator;
    host = std::make_unique<shell::AlertHost>(navigator);
    host->resize(1400, 800);
    host->show();
    auto* page = new QWidget();
    navigator->push(page, {ui::RouteKind::page, QStringLiteral("/")});
    settleUi();
    ui::SidePanel::Options options;
    auto* body = new QWidget();
    auto* buttons = new QHBoxLayout(body);
    auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [] {});
    approve->setObjectName(QStringLiteral("panel-approve"));
    buttons->addWidget(approve);
    buttons->addStretch(1);
    options.child = body;
    auto* panel = new ui::SidePanel(options, page);
    panel->setGeometry(1400 - 420, 0, 420, 800);
    panel->show();
    settleUi();
    const QRect panelBefore(panel->mapTo(host.get(), QPoint(0, 0)), panel->size());
    const QPoint approveBefore = approve->mapTo(host.get(), QPoint(0, 0));
    setActive(Json::array({pendingOrder("o1")}));
    refreshOrders();
    settleUi();
    ASSERT_TRUE(host->column()->isVisible());
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(1400 - 16 - 380, 60));
    EXPECT_EQ(QRect(panel->mapTo(host.get(), QPoint(0, 0)), panel->size()), panelBefore);
    EXPECT_EQ(approve->mapTo(host.get(), QPoint(0, 0)), approveBefore);

    // A modal dialog opens: the card stays over it and takes its press.
    auto* content = new QWidget();
    content->setMinimumSize(300, 200);
    ui::Route* route = ui::openModal(page, content, {ui::RouteKind::dialog, QStringLiteral("test-dialog")});
    settleUi();
    EXPECT_TRUE(host->column()->isVisible());
    alerts.onEvent(messageEvent("m1", "Kurye kapıda"));
    settleUi();
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-order-o1"), QStringLiteral("alert-message-m1")}));
    auto* seen = shown(QStringLiteral("alert-seen-o1"));
    ASSERT_NE(seen, nullptr);
    EXPECT_TRUE(seen->isEnabled());
    QWidget* hit = host->childAt(seen->mapTo(host.get(), seen->rect().center()));
    EXPECT_TRUE(hit == seen || seen->isAncestorOf(hit)) << "the card lies above the dialog";
    press(QStringLiteral("alert-seen-o1"));
    EXPECT_FALSE(alerts.ringing());
    EXPECT_TRUE(route->isOpen());
    route->close();
    settleUi();
    EXPECT_TRUE(host->column()->isVisible());
}

namespace {

// Full pages over the shell (here the settings pages of the printers and of the option groups,
// as the settings hub opens them) stay where they are while alerts come and go: the cards lie
// over the page's top-right corner, and the page's controls keep their places.
class AlertHostPagesTest : public AlertHostTest {
protected:
    void SetUp() override
    {
        AlertHostTest::SetUp();
        cloud.onJson("GET", "/pos/restaurants/rest-1/config",
                     wrap(Json {{"restaurantId", "rest-1"}, {"revision", 4}, {"printers", Json::array()}, {"settings", Json::object()}}));
        makeWorkspace();
    }

    void showNavigator(QSize size)
    {
        navigator = new ui::Navigator();
        child = navigator;
        host = std::make_unique<shell::AlertHost>(navigator);
        host->resize(size);
        host->show();
        root = new QWidget();
        root->setObjectName(QStringLiteral("root-page"));
        navigator->push(root, {ui::RouteKind::page, QStringLiteral("/")});
        settleUi();
    }

    /// Opens `page` as the settings hub does and waits for its control `key`.
    QWidget* openPage(QWidget* page, const QString& title, const QString& key)
    {
        core::fireAndForget(features::settings::openSettingsPage(root, page, title), QStringLiteral("test page"));
        waitUntil([&] { return shown(key) != nullptr; });
        settleUi();
        return shown(key);
    }

    ui::Navigator* navigator = nullptr;
    QWidget* root = nullptr;
};

struct FullPageCase {
    const char* name;
    std::function<QWidget*(cloud::Workspace&)> make;
    const char* title;
    const char* addKey;
    const char* formKey;
};

} // namespace

TEST_F(AlertHostPagesTest, FullPagesStayWhereTheyAreWhileAlertsComeAndGo)
{
    const std::vector<FullPageCase> cases {
        {"printers", [](cloud::Workspace& w) -> QWidget* { return new features::hub_admin::PrintersScreen(w); }, "Yazıcılar", "printers-add",
         "printer-name"},
        {"option groups", [](cloud::Workspace& w) -> QWidget* { return new features::pos_settings::OptionGroupsScreen(w); }, "Seçenek grupları",
         "option-groups-add", "option-group-name"},
    };
    for (const FullPageCase& page : cases) {
        for (const QSize size : {QSize(1100, 800), QSize(420, 900)}) {
            SCOPED_TRACE(std::string(page.name) + " at " + std::to_string(size.width()) + " px");
            DeliveryAlerts& alerts = publish();
            showNavigator(size);
            QWidget* add = openPage(page.make(*workspace), QString::fromUtf8(page.title), QString::fromUtf8(page.addKey));
            ASSERT_NE(add, nullptr);
            const std::vector<testing_support::ControlPlace> before = testing_support::controlPlaces(navigator->top()->view(), host.get());

            for (int count = 1; count <= 4; ++count) {
                alerts.onEvent(messageEvent("m" + std::to_string(count), "Kurye kapıda"));
                settleUi();
                SCOPED_TRACE(std::to_string(count) + " alerts");
                ASSERT_TRUE(host->column()->isVisible());
                EXPECT_EQ(host->cardSlots().size(), static_cast<std::size_t>(std::min(count, 3)));
                EXPECT_EQ(host->moreChip() != nullptr, count > 3);
                EXPECT_TRUE(testing_support::stackInItsCorner(*host));
                EXPECT_EQ(testing_support::movedControls(before, host.get()), QStringList {});
            }
            for (const domain::DeliveryAlertPtr& alert : alerts.alerts())
                alerts.dismiss(alert);
            settleUi();
            EXPECT_FALSE(host->column()->isVisible());
            EXPECT_EQ(testing_support::movedControls(before, host.get()), QStringList {});

            // Where no card lies over it, the button works as ever with cards shown.
            alerts.onEvent(messageEvent("m5", "Kurye kapıda"));
            settleUi();
            const QPoint onAdd = add->mapTo(host.get(), add->rect().center());
            if (host->childAt(onAdd) == add || add->isAncestorOf(host->childAt(onAdd))) {
                QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
                settleUi();
                EXPECT_NE(shown(QString::fromUtf8(page.formKey)), nullptr);
            }
            navigator->popToFirst();
            host.reset();
            settleUi();
        }
    }
}
