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
#include "ui/alert_yield.h"
#include "ui/buttons.h"
#include "ui/navigator.h"
#include "ui/side_panel.h"
#include "ui/text.h"
#include "ui/theme.h"

#include "support/app_window.h"
#include "support/fake_platform.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>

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

    void press(const QString& key)
    {
        auto* button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        ASSERT_TRUE(button->isEnabled()) << key.toStdString();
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
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("alert-label-gone")), nullptr);
    EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("alert-summary-gone")), nullptr);
    EXPECT_EQ(card->findChild<features::orders::DecisionCountdown*>(), nullptr);
}

// However many alerts there are, the stack is as high as its first card (and the chip): the
// pages under it keep a small band for it. The other cards scroll into view inside it.
TEST_F(AlertHostTest, TheStackIsAsHighAsItsFirstCardAndScrollsToTheOthers)
{
    makeWorkspace();
    DeliveryAlerts& alerts = publish();
    showHost({1000, 700});
    setActive(Json::array({pendingOrder("o1")}));
    refreshOrders();
    settleUi();
    ASSERT_EQ(host->cardSlots().size(), 1u);
    shell::Entrance* first = host->cardSlots().front();
    EXPECT_EQ(host->cardsView()->height(), first->height());
    EXPECT_EQ(host->column()->height(), first->height());
    const int oneAlert = host->column()->height();

    setActive(Json::array({pendingOrder("o1"), pendingOrder("o2"), pendingOrder("o3"), pendingOrder("o4")}));
    refreshOrders();
    alerts.onEvent(messageEvent("m1", "Kurye kapıda"));
    settleUi();
    ASSERT_EQ(host->cardSlots().size(), 3u);
    ASSERT_NE(host->moreChip(), nullptr);
    EXPECT_EQ(host->cardSlots().front(), first);
    // The first card is seen whole, the chip below it; no more than that.
    EXPECT_EQ(host->cardsView()->height(), first->height());
    EXPECT_EQ(host->column()->height(), first->height() + 8 + host->moreChip()->height());
    EXPECT_LE(std::abs(host->cardsView()->height() - oneAlert), 24) << "only the scroll bar's width may rewrap the card";
    const QRect chip(host->moreChip()->mapTo(host.get(), QPoint(0, 0)), host->moreChip()->size());
    EXPECT_TRUE(host->column()->geometry().contains(chip));

    // The third card lies below the view until the user scrolls to it.
    shell::Entrance* third = host->cardSlots().back();
    EXPECT_TRUE(third->visibleRegion().isEmpty());
    QScrollBar* bar = host->cardsView()->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    settleUi();
    EXPECT_FALSE(third->visibleRegion().isEmpty());
    auto* seen = shown(QStringLiteral("alert-seen-o3"));
    ASSERT_NE(seen, nullptr);
    const QPoint onSeen = seen->mapTo(host.get(), seen->rect().center());
    ASSERT_TRUE(host->column()->geometry().contains(onSeen));
    QWidget* hit = host->childAt(onSeen);
    EXPECT_TRUE(hit == seen || seen->isAncestorOf(hit)) << "the scrolled card's button is the one under the pointer";
    QTest::mouseClick(seen, Qt::LeftButton, Qt::NoModifier, seen->rect().center());
    settleUi();
    EXPECT_EQ(slotKeys(), (QStringList {QStringLiteral("alert-order-o1"), QStringLiteral("alert-order-o2"), QStringLiteral("alert-order-o4")}));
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

// The cards keep their corner, but never over the panel or dialog the user is working in: beside
// an open side panel (its header buttons stay reachable), hidden while a modal dialog is open.
TEST_F(AlertHostTest, CardsMakeWayForTheSidePanelAndHideUnderAModalDialog)
{
    makeWorkspace();
    publish();
    showHost({1400, 800});
    ui::SidePanel::Options options;
    auto* body = new QWidget();
    auto* buttons = new QHBoxLayout(body);
    auto* approve = new ui::AppButton(QStringLiteral("Onayla"), [this] { recorded.openedOrders << QStringLiteral("approved"); });
    approve->setObjectName(QStringLiteral("panel-approve"));
    buttons->addWidget(approve);
    buttons->addWidget(new ui::AppButton(QStringLiteral("Reddet"), [] {}));
    buttons->addStretch(1);
    options.child = body;
    auto* panel = new ui::SidePanel(options, child);
    panel->setGeometry(1400 - 420, 0, 420, 800);
    panel->show();
    body->setGeometry(panel->rect());
    setActive(Json::array({pendingOrder("o1")}));
    refreshOrders();
    settleUi();
    ASSERT_TRUE(host->column()->isVisible());

    const QRect panelArea(panel->mapTo(host.get(), QPoint(0, 0)), panel->size());
    EXPECT_FALSE(host->column()->geometry().intersects(panelArea))
        << "cards at " << host->column()->geometry().left() << ".." << host->column()->geometry().right();
    EXPECT_EQ(host->column()->geometry().top(), 60);
    const QPoint onApprove = approve->mapTo(host.get(), approve->rect().center());
    EXPECT_EQ(host->childAt(onApprove), approve) << "nothing lies over the panel's button";
    QTest::mouseClick(approve, Qt::LeftButton, Qt::NoModifier, approve->rect().center());
    EXPECT_EQ(recorded.openedOrders, QStringList {QStringLiteral("approved")});

    // Closing the panel gives the corner back.
    panel->hide();
    settleUi();
    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(1400 - 16 - 380, 60));

    // A modal dialog: the cards hide while it is open and come back when it closes.
    auto* content = new QWidget();
    content->setMinimumSize(300, 200);
    ui::Route* route = ui::openModal(child, content, {ui::RouteKind::dialog, QStringLiteral("test-dialog")});
    settleUi();
    EXPECT_FALSE(host->column()->isVisible());
    route->close();
    settleUi();
    EXPECT_TRUE(host->column()->isVisible());
}

namespace {

// Full pages over the shell (here the settings pages of the printers and of the option groups,
// as the settings hub opens them) keep the cards' strip free: every control of the page stays
// uncovered and clickable while two, three or more alerts show, and the page gets its width back
// once they are gone.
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

    /// The page's controls a user can work with that lie under the column of cards.
    QStringList coveredControls() const
    {
        QStringList covered;
        if (!host->column()->isVisible())
            return covered;
        const QRect cards = host->column()->geometry();
        ui::Route* top = navigator->top();
        for (QWidget* widget : top->view()->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
                                 || qobject_cast<QAbstractSpinBox*>(widget);
            if (!control || !widget->isVisibleTo(host.get()) || !widget->isEnabled())
                continue;
            const QRect area(widget->mapTo(host.get(), QPoint(0, 0)), widget->size());
            if (area.intersects(cards))
                covered << widget->objectName() + QStringLiteral(" ") + widget->accessibleName();
        }
        return covered;
    }

    /// Whether a click on the centre of `control` reaches it (nothing lies above it).
    bool reachable(QWidget* control) const
    {
        QWidget* hit = host->childAt(control->mapTo(host.get(), control->rect().center()));
        return hit && (hit == control || control->isAncestorOf(hit));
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

TEST_F(AlertHostPagesTest, FullPagesKeepTheCardsStripFreeSoTheirControlsStayReachable)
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
            const int fullRight = add->mapTo(host.get(), add->rect().topRight()).x();
            const int fullTop = add->mapTo(host.get(), QPoint(0, 0)).y();

            for (int count = 1; count <= 4; ++count) {
                alerts.onEvent(messageEvent("m" + std::to_string(count), "Kurye kapıda"));
                settleUi();
                SCOPED_TRACE(std::to_string(count) + " alerts");
                ASSERT_TRUE(host->column()->isVisible());
                EXPECT_EQ(host->cardSlots().size(), static_cast<std::size_t>(std::min(count, 3)));
                EXPECT_EQ(host->moreChip() != nullptr, count > 3);
                // The cards keep their top-right corner on wide windows.
                if (size.width() >= 600) {
                    EXPECT_EQ(host->column()->geometry().topLeft(), QPoint(size.width() - 16 - 380, 60));
                }
                const QRect addArea(add->mapTo(host.get(), QPoint(0, 0)), add->size());
                EXPECT_FALSE(addArea.intersects(host->column()->geometry()));
                EXPECT_TRUE(reachable(add));
                EXPECT_EQ(coveredControls(), QStringList {});
            }

            // The page takes its room back once the cards are gone.
            for (const domain::DeliveryAlertPtr& alert : alerts.alerts())
                alerts.dismiss(alert);
            settleUi();
            EXPECT_FALSE(host->column()->isVisible());
            EXPECT_EQ(ui::alertRoomOf(navigator->top()->view()), QMargins());
            EXPECT_EQ(add->mapTo(host.get(), add->rect().topRight()).x(), fullRight);
            EXPECT_EQ(add->mapTo(host.get(), QPoint(0, 0)).y(), fullTop);

            // With cards shown again, the button works where it is.
            alerts.onEvent(messageEvent("m5", "Kurye kapıda"));
            alerts.onEvent(messageEvent("m6", "Kurye kapıda"));
            settleUi();
            ASSERT_TRUE(reachable(add));
            QTest::mouseClick(add, Qt::LeftButton, Qt::NoModifier, add->rect().center());
            settleUi();
            ASSERT_NE(shown(QString::fromUtf8(page.formKey)), nullptr);
            EXPECT_EQ(coveredControls(), QStringList {});

            // Back on the first page the cards float over it as before: it keeps no strip.
            navigator->popToFirst();
            alerts.onEvent(messageEvent("m9", "Yeni mesaj"));
            settleUi();
            EXPECT_TRUE(host->column()->isVisible());
            EXPECT_EQ(host->column()->geometry().top(), size.width() >= 600 ? 60 : 64);
            EXPECT_EQ(ui::alertRoomOf(navigator->top()->view()), QMargins());
            host.reset();
            settleUi();
        }
    }
}
