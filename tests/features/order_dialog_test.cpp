#include "order_dialog_fixture.h"

#include "support/answering_dialogs.h"

#include "domain/restaurant_help.h"

#include "features/orders/cash_return_views.h"
#include "features/orders/order_cells.h"
#include "ui/buttons.h"
#include "ui/status.h"

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <mutex>
#include <ostream>

using namespace order_dialog_testing;
using features::orders::OrderDialog;
using testing_support::AppWindow;
using testing_support::shownIn;

namespace {

class OrderDialogTest : public OrderDialogFixture {
protected:
    /// The shown value labels of the product lines, top to bottom, by what they say.
    static QStringList productLines(const OrderDialog& dialog)
    {
        std::vector<QLabel*> shown;
        for (auto* label : dialog.findChildren<QLabel*>()) {
            if (label->objectName().contains(QStringLiteral("× ")) && label->isVisibleTo(&dialog))
                shown.push_back(label);
        }
        std::sort(shown.begin(), shown.end(),
                  [&dialog](QLabel* a, QLabel* b) { return a->mapTo(&dialog, QPoint()).y() < b->mapTo(&dialog, QPoint()).y(); });
        QStringList names;
        for (auto* label : shown)
            names << label->objectName().mid(QStringLiteral("detail-line-").size()).section(QLatin1Char('\n'), 0, 0);
        return names;
    }

    /// Waits until every cash return section in the dialog has its record.
    static void waitForCash(const OrderDialog& dialog)
    {
        for (auto* section : dialog.findChildren<features::orders::CashReturnSection*>()) {
            if (section->isVisibleTo(&dialog)) {
                EXPECT_TRUE(waitUntil([&] { return section->record().has_value(); }));
            }
        }
    }
};

Json withLines(Json order, Json lines)
{
    order["items"] = std::move(lines);
    return order;
}

} // namespace

// How a newer copy of the order reaches an open dialog.
enum class Arrival { realtime, reload };

class OrderDialogArrivalTest : public OrderDialogTest, public testing::WithParamInterface<Arrival> { };

// A newer copy of the order (another status, a courier, another quantity of a line) is shown in
// the widgets already there: the sections, the kept product rows, the focused button and the
// scroll position stay, and the content is never made again.
TEST_P(OrderDialogArrivalTest, ANewerCopyIsShownInTheWidgetsAlreadyThere)
{
    const Json first = preparing(3);
    serve(first);
    OrderDialog* dialog = nullptr;
    // A window lower than the content, so that the content scrolls.
    auto window = showDialog(first, QSize(420, 600), dialog);
    QPointer<QWidget> content = OrderDialogFixture::content(*dialog);
    ASSERT_TRUE(content);
    QPointer<QLabel> title = shownIn<QLabel>(dialog, QStringLiteral("order-detail-title"));
    QPointer<ui::StatusPill> status = content->findChild<ui::StatusPill*>();
    QPointer<QLabel> name = shownIn<QLabel>(dialog, QStringLiteral("detail-line-Ad Soyad"));
    QPointer<QLabel> ayran = shownIn<QLabel>(dialog, QStringLiteral("detail-line-1× Ayran"));
    QPointer<QWidget> cancel = shownIn(dialog, QStringLiteral("order-cancel-request"));
    ASSERT_TRUE(title && status && name && ayran && cancel);
    EXPECT_EQ(title->text(), QStringLiteral("Sipariş #K-o1"));
    const QString created = status->label();
    EXPECT_EQ(ayran->text(), QStringLiteral("₺25,00"));
    ASSERT_NE(shownIn(dialog, QStringLiteral("order-split")), nullptr);

    // The user is somewhere down the details, on the "ready" button.
    window->root->activateWindow();
    QPointer<ui::AppButton> ready = shownIn<ui::AppButton>(dialog, QStringLiteral("order-detail-ready"));
    ASSERT_TRUE(ready);
    ready->setFocus();
    ASSERT_TRUE(waitUntil([&] { return ready->hasFocus(); }));
    QScrollBar* scroll = dialog->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    ASSERT_GT(scrolled, 0);

    Json lines = threeLines();
    lines[1] = productLine("p-ayran", "Ayran", 3, 2500);
    const Json second = preparing(4, {{"status", "ASSIGNED"}, {"activeCourierId", "courier-1"}, {"items", lines}});
    answer(second);
    if (GetParam() == Arrival::realtime) {
        setActive(Json::array({second}));
        refreshOrders();
    } else {
        runTask(dialog->reload());
    }
    window->settle();

    EXPECT_EQ(core::integerAt(dialog->order(), "version"), 4);
    EXPECT_EQ(dialog->builds(), 1);
    EXPECT_EQ(OrderDialogFixture::content(*dialog), content.data());
    ASSERT_TRUE(title && status && name && ayran && cancel && ready);
    EXPECT_NE(status->label(), created) << "the new status is shown on the same pill";
    EXPECT_EQ(shownIn<QLabel>(dialog, QStringLiteral("detail-line-3× Ayran")), ayran.data());
    EXPECT_EQ(ayran->text(), QStringLiteral("₺75,00"));
    EXPECT_EQ(shownIn(dialog, QStringLiteral("detail-line-1× Ayran")), nullptr);
    EXPECT_EQ(shownIn(dialog, QStringLiteral("order-cancel-request")), cancel.data());
    EXPECT_EQ(shownIn(dialog, QStringLiteral("order-split")), nullptr) << "an order with a courier is no longer split";
    EXPECT_TRUE(ready->isVisibleTo(dialog));
    EXPECT_TRUE(ready->hasFocus());
    EXPECT_EQ(scroll->value(), scrolled);
}

INSTANTIATE_TEST_SUITE_P(OrderDialog, OrderDialogArrivalTest, testing::Values(Arrival::realtime, Arrival::reload),
                         [](const testing::TestParamInfo<Arrival>& shown) { return shown.param == Arrival::realtime ? "Realtime" : "Reload"; });

// A line that comes or goes makes or drops its row alone; the others keep theirs, in the order's
// order, and the same product twice has a row for each line.
TEST_F(OrderDialogTest, ALineThatComesOrGoesMakesOrDropsJustItsRow)
{
    const Json first = preparing(3);
    serve(first);
    OrderDialog* dialog = nullptr;
    auto window = showDialog(first, QSize(1024, 768), dialog);
    EXPECT_EQ(productLines(*dialog), (QStringList {QStringLiteral("2× Lahmacun"), QStringLiteral("1× Ayran"), QStringLiteral("1× Künefe")}));
    QPointer<QLabel> lahmacun = shownIn<QLabel>(dialog, QStringLiteral("detail-line-2× Lahmacun\n   Acı"));
    QPointer<QLabel> ayran = shownIn<QLabel>(dialog, QStringLiteral("detail-line-1× Ayran"));
    QPointer<QLabel> kunefe = shownIn<QLabel>(dialog, QStringLiteral("detail-line-1× Künefe\n   Çıkar: Fıstık\n   Not: Sıcak olsun"));
    ASSERT_TRUE(lahmacun && ayran && kunefe);

    const Json lines = threeLines();
    dialog->liveOrder(
        withLines(preparing(4), Json::array({lines[0], lines[2], productLine("p-su", "Su", 2, 1000), productLine("p-su", "Su", 1, 1000)})));
    window->settle();
    EXPECT_EQ(productLines(*dialog),
              (QStringList {QStringLiteral("2× Lahmacun"), QStringLiteral("1× Künefe"), QStringLiteral("2× Su"), QStringLiteral("1× Su")}));
    EXPECT_FALSE(ayran) << "the row of the line that went is gone";
    EXPECT_EQ(shownIn<QLabel>(dialog, QStringLiteral("detail-line-2× Lahmacun\n   Acı")), lahmacun.data());
    EXPECT_EQ(shownIn<QLabel>(dialog, QStringLiteral("detail-line-1× Künefe\n   Çıkar: Fıstık\n   Not: Sıcak olsun")), kunefe.data());
    EXPECT_EQ(shownIn<QLabel>(dialog, QStringLiteral("detail-line-2× Su"))->text(), QStringLiteral("₺20,00"));
    EXPECT_EQ(dialog->builds(), 1);

    // Without lines, the dialog says so.
    dialog->liveOrder(withLines(preparing(5), Json::array()));
    window->settle();
    EXPECT_TRUE(productLines(*dialog).isEmpty());
    EXPECT_TRUE(lahmacun.isNull() && kunefe.isNull());
    QLabel* none = nullptr;
    for (auto* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Ürün bilgisi yok") && label->isVisibleTo(dialog))
            none = label;
    }
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(dialog->builds(), 1);
}

// The order's timer is read again as the clock moves, on the same chip.
TEST_F(OrderDialogTest, TheTimerFollowsTheClockOnTheSameChip)
{
    const Json first = orderSite(3);
    serve(first);
    OrderDialog* dialog = nullptr;
    auto window = showDialog(first, QSize(1024, 768), dialog);
    QPointer<features::orders::TimerChip> chip = shownIn<features::orders::TimerChip>(dialog, QStringLiteral("timer-o1"));
    ASSERT_TRUE(chip);
    const QString before = chip->text();
    ASSERT_FALSE(before.isEmpty());
    clock.advance(3 * 60'000);
    window->settle();
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisibleTo(dialog));
    EXPECT_EQ(before, QStringLiteral("15 dk kaldı"));
    EXPECT_EQ(chip->text(), QStringLiteral("12 dk kaldı"));
    EXPECT_EQ(dialog->builds(), 1);
}

struct LookCase {
    const char* name;
    Json (*from)();
    Json (*to)();
};

void PrintTo(const LookCase& look, std::ostream* out)
{
    *out << look.name;
}

// Found by argument lookup for a window size in a test's name: QSize lives in the global namespace.
[[maybe_unused]] static void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << "x" << size.height();
}

class OrderDialogLookTest : public OrderDialogTest, public testing::WithParamInterface<std::tuple<LookCase, QSize>> { };

// A dialog that took a newer copy of its order in place looks exactly as one made for that copy,
// whatever appeared, went or changed its size on the way, at each of the explorer's window sizes.
TEST_P(OrderDialogLookTest, TakenInPlaceLooksAsMadeForTheOrder)
{
    const auto& [look, size] = GetParam();
    const Json from = look.from();
    const Json to = look.to();
    serve(from);
    OrderDialog* kept = nullptr;
    auto keptWindow = showDialog(from, size, kept);
    waitForCash(*kept);
    // The second window is made before the kept dialog changes: making it polishes every widget
    // anew, as the program never does after its start.
    auto freshWindow = window(size);
    answer(to);
    kept->liveOrder(to);
    ASSERT_EQ(core::integerAt(kept->order(), "version"), core::integerAt(to, "version"));
    OrderDialog* fresh = showIn(*freshWindow, to);
    keptWindow->settle();
    waitForCash(*kept);
    waitForCash(*fresh);
    keptWindow->settle();
    freshWindow->settle();

    EXPECT_EQ(kept->builds(), 1);
    const QImage keptContent = content(*kept)->grab().toImage();
    const QImage freshContent = content(*fresh)->grab().toImage();
    ASSERT_EQ(keptContent.size(), freshContent.size());
    EXPECT_TRUE(keptContent == freshContent) << "the content differs from a dialog made for the order";
    EXPECT_TRUE(keptWindow->root->grab().toImage() == freshWindow->root->grab().toImage()) << "the window differs";
}

namespace {

const LookCase kLooks[] = {
    // The decision's countdown and buttons go; the preparation controls, "Paket hazır" and the
    // split come.
    {"Accepted", [] { return pendingMarketplace(3); },
     [] {
         return pendingMarketplace(4, {{"marketplaceDecision", "ACCEPTED"}});
     }},
    // The next step changes its label and icon; the instants of the way appear.
    {"OnTheRoad",
     [] {
         return selfDelivering(3, {{"status", "CREATED"}, {"selfDeliveryStartedAt", nullptr}, {"pickedUpAt", nullptr}});
     },
     [] { return selfDelivering(4); }},
    // The stages appear, the issue goes from retried to failed.
    {"StageAndIssue",
     [] {
         return marketplaceFulfilled(3, {{"marketplacePackageStatus", nullptr}, {"marketplaceOutboundIssue", {{"state", "RETRYING"}}}});
     },
     [] {
         return marketplaceFulfilled(4, {{"marketplacePackageStatus", "invoiced"}});
     }},
    // A stage the chips do not know.
    {"UnknownStage", [] { return marketplaceFulfilled(3); },
     [] {
         return marketplaceFulfilled(4, {{"marketplacePackageStatus", "unsupplied"}});
     }},
    // A discount line comes among the receipt lines; the ready time turns the choices into extensions.
    {"SiteLines",
     [] {
         return orderSite(3, {{"discountKurus", 0}, {"readyAt", nullptr}});
     },
     [] { return orderSite(4); }},
    // Delivered: the timer and the preparation go; the courier's cash and the rating come.
    {"Delivered", [] { return preparing(3); }, [] { return deliveredWithCash(4); }},
    // Lines, the package text and the notes change.
    {"Lines", [] { return preparing(3); },
     [] {
         return withLines(preparing(4, {{"description", "2 koli"}, {"notes", nullptr}, {"dropoff", {{"fullText", "Moda Cad. No:7"}}}}),
                          Json::array({productLine("p-su", "Su", 6, 1000)}));
     }},
};

std::string lookName(const testing::TestParamInfo<std::tuple<LookCase, QSize>>& shown)
{
    const QSize size = std::get<1>(shown.param);
    return std::string(std::get<0>(shown.param).name) + "At" + std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(OrderDialog, OrderDialogLookTest,
                         testing::Combine(testing::ValuesIn(kLooks), testing::Values(QSize(1366, 800), QSize(1024, 768), QSize(420, 860))), lookName);

// On the narrowest window the marketplace stages go on to a second line instead of making the
// content wider than the dialog (it was 522 px wide in a 420 px window).
TEST_F(OrderDialogTest, TheStagesWrapInsideANarrowDialog)
{
    for (const QSize size : {QSize(420, 860), QSize(1024, 768)}) {
        SCOPED_TRACE(size.width());
        const Json order = marketplaceFulfilled(3);
        serve(order);
        OrderDialog* dialog = nullptr;
        auto shown = showDialog(order, size, dialog);
        auto* scroll = dialog->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        QList<QLabel*> chips;
        for (auto* label : scroll->widget()->findChildren<QLabel*>()) {
            if (label->text() == QStringLiteral("Pazaryerinde yeni") || label->text() == QStringLiteral("Teslim edildi"))
                chips.append(label);
        }
        ASSERT_EQ(chips.size(), 2);
        for (QLabel* chip : chips) {
            const QRect inViewport(chip->mapTo(scroll->viewport(), QPoint(0, 0)), chip->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inViewport)) << chip->text().toStdString();
            EXPECT_GE(chip->width(), chip->sizeHint().width()) << "the whole label shows";
        }
        const bool oneLine = chips[0]->y() == chips[1]->y();
        EXPECT_EQ(oneLine, size.width() > 420);
    }
}

// What a detail line says, or that it is left out, follows what the order sent: a key that is
// absent is told apart from an empty text, false or 0.
TEST_F(OrderDialogTest, TheDetailLinesTellAbsentFromEmpty)
{
    struct Case {
        const char* name;
        Json extra; // set over a manual order being prepared
        const char* line;
        const char* value; // nullptr: the line is left out
    };
    const Json ayranLine = {{"productId", "p-ayran"}, {"productName", "Ayran"}, {"quantity", 3}, {"unitPriceKurus", 2500}};
    const Case cases[] = {
        {"a delivery note", Json::object(), "Adres Tarifi", "Zili çalmayın, arayın."},
        {"an empty delivery note", {{"dropoff", {{"fullText", "Moda Cad. No:5"}, {"deliveryNote", ""}}}}, "Adres Tarifi", "—"},
        {"no delivery note", {{"dropoff", {{"fullText", "Moda Cad. No:5"}}}}, "Adres Tarifi", nullptr},
        {"a ready time", {{"readyAt", "2025-03-05T09:10:00Z"}}, "Hazır Saati", "05 Mar 2025 · 12:10"},
        {"no ready time", Json::object(), "Hazır Saati", nullptr},
        {"a preparation mark", {{"preparedAt", "2025-03-05T08:58:00Z"}}, "Hazır İşaretlendi", "05 Mar 2025 · 11:58"},
        {"a delivery instant belongs to a self delivery only",
         {{"status", "DELIVERED"}, {"deliveredAt", "2025-03-05T09:00:00Z"}},
         "Teslim Edildi",
         nullptr},
        {"a line without its total counts its unit price for each", {{"items", Json::array({ayranLine})}}, "3× Ayran", "₺75,00"},
        {"a line total of 0 is 0", {{"items", Json::array({withFields(ayranLine, {{"totalKurus", 0}})})}}, "3× Ayran", "₺0,00"},
        {"a package description", {{"description", "  2 koli "}}, "Paket", "2 koli"},
        {"a blank package description", {{"description", "  "}}, "Paket", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json order = preparing(3, c.extra);
        serve(order);
        OrderDialog* dialog = nullptr;
        auto shown = showDialog(order, QSize(1024, 768), dialog);
        const QLabel* value = shownIn<QLabel>(dialog, QStringLiteral("detail-line-") + QString::fromUtf8(c.line));
        if (!c.value) {
            EXPECT_EQ(value, nullptr);
            continue;
        }
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), QString::fromUtf8(c.value));
    }
}

// The quick preparation choices: a set ready time is put off unless the order says it may not be.
TEST_F(OrderDialogTest, OnlyAReadyTimeThatMayNotBePutOffTakesTheChoicesAway)
{
    struct Case {
        const char* name;
        Json extra;
        const char* offered; // nullptr: no choice is offered
    };
    const Case cases[] = {
        {"no ready time", Json::object(), "preparation-5 dk"},
        {"no ready time, not extendable", {{"preparationTimeExtendable", false}}, "preparation-5 dk"},
        {"a ready time", {{"readyAt", "2025-03-05T09:15:00Z"}}, "preparation-+5 dk"},
        {"a ready time that may be put off", {{"readyAt", "2025-03-05T09:15:00Z"}, {"preparationTimeExtendable", true}}, "preparation-+5 dk"},
        {"a ready time that may not be put off", {{"readyAt", "2025-03-05T09:15:00Z"}, {"preparationTimeExtendable", false}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json order = preparing(3, c.extra);
        serve(order);
        OrderDialog* dialog = nullptr;
        auto shown = showDialog(order, QSize(1024, 768), dialog);
        ASSERT_NE(shownIn(dialog, QStringLiteral("preparation-edit")), nullptr) << "the preparation can be adjusted";
        const bool anyChoice = shownIn(dialog, QStringLiteral("preparation-5 dk")) || shownIn(dialog, QStringLiteral("preparation-+5 dk"));
        if (!c.offered) {
            EXPECT_FALSE(anyChoice);
            continue;
        }
        EXPECT_NE(shownIn(dialog, QString::fromUtf8(c.offered)), nullptr);
    }
}

// The customer summary names the customer only when it was made for this order and its customer.
TEST_F(OrderDialogTest, ACustomerSummaryOfAnotherCustomerIsNotShown)
{
    struct Case {
        const char* name;
        Json summaryCustomer;
        const char* shownName;
    };
    const Case cases[] = {
        {"its customer", "u1", "Ayşe Yılmaz"},
        {"another customer", "u2", "Müşteri"},
        {"no customer", nullptr, "Müşteri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json order = preparing(3, {{"customerId", "u1"}});
        serve(order);
        cloud.onJson("GET", "/orders/o1/customer-summary",
                     wrap({{"orderId", "o1"}, {"customerId", c.summaryCustomer}, {"fullName", "Ayşe Yılmaz"}, {"phone", "+90 555 111 22 33"}}));
        // The reload's newer copy tells that its summary was read too.
        answer(preparing(4, {{"customerId", "u1"}}));
        auto shown = window(QSize(1024, 768));
        auto* dialog = new OrderDialog(*workspace, nullptr, order);
        shown->page->layout()->addWidget(dialog);
        ASSERT_TRUE(waitUntil([&] { return core::integerAt(dialog->order(), "version") == 4 && !dialog->busy(); }));
        shown->settle();
        EXPECT_EQ(dialog->summary().has_value(), c.shownName == std::string("Ayşe Yılmaz"));
        const QLabel* name = shownIn<QLabel>(dialog, QStringLiteral("detail-line-Ad Soyad"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QString::fromUtf8(c.shownName));
    }
}

// "İptal talebi" says that the request went to the center, and pressed again while that request
// stands (the center's conversation of the order holds it), it sends no second one.
TEST_F(OrderDialogTest, ACancellationRequestSaysItWasSentAndGoesOutOnce)
{
    const Json first = preparing(3, {{"centerId", "center-1"}});
    serve(first);
    // The order's conversation with the center: what the restaurant wrote stays in it.
    struct Thread {
        std::mutex mutex;
        Json messages = Json::array();
    };
    auto thread = std::make_shared<Thread>();
    cloud.on("GET", "/orders/o1/messages", [thread](const RecordedRequest&) {
        std::lock_guard lock(thread->mutex);
        return FakeResponse::json(wrap(thread->messages));
    });
    cloud.on("POST", "/orders/o1/messages", [thread](const RecordedRequest& request) {
        std::lock_guard lock(thread->mutex);
        const Json body = Json::parse(request.body);
        thread->messages.push_back({{"id", "m1"},
                                    {"orderId", "o1"},
                                    {"restaurantId", "rest-1"},
                                    {"channel", "RESTAURANT_CENTER"},
                                    {"centerId", body["expectedParticipantId"]},
                                    {"senderRole", "RESTAURANT_STAFF"},
                                    {"body", body["body"]},
                                    {"createdAt", "2025-03-05T09:00:00Z"}});
        return FakeResponse::json(wrap({{"message", thread->messages.back()}}));
    });
    testing_support::AnsweringDialogs dialogs;
    dialogs.fieldValues = {{{"reason", "Müşteri vazgeçti"}}};
    OrderDialog* dialog = nullptr;
    auto window = showDialog(first, QSize(520, 900), dialog);

    window->press(QStringLiteral("order-cancel-request"));
    ASSERT_TRUE(waitUntil([&] { return window->toastTexts().contains(QStringLiteral("İptal talebi merkeze gönderildi.")); }));
    const auto posts = cloud.requests("POST", "/orders/o1/messages");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, R"({"channel":"RESTAURANT_CENTER","expectedParticipantId":"center-1","body":"İptal talebi: Müşteri vazgeçti"})");
    const auto reads = cloud.requests("GET", "/orders/o1/messages");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].queryValue("channel"), "RESTAURANT_CENTER");
    EXPECT_EQ(reads[0].queryValue("participantId"), "center-1");

    // Again, as the user who saw nothing happen would: the request stands, so no editor opens
    // and nothing is sent; the user is told why.
    window->press(QStringLiteral("order-cancel-request"));
    ASSERT_TRUE(waitUntil(
        [&] { return window->toastTexts().contains(QStringLiteral("Bu sipariş için iptal talebi zaten gönderildi; merkezin yanıtını bekleyin.")); }));
    EXPECT_EQ(dialogs.editors.size(), 1u);
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/orders/o1/messages"), 1);
}

namespace {

struct HelpCase {
    const char* name;
    Json (*order)();
    const char* key;
    const char* beside; // the section's title on the button's row
};

void PrintTo(const HelpCase& c, std::ostream* out)
{
    *out << c.name;
}

class OrderDialogHelpTest : public OrderDialogTest, public testing::WithParamInterface<HelpCase> { };

const HelpCase kHelpCases[] = {
    {"SelfDelivery", [] { return preparing(3); }, "selfDelivery", "Kendim Götüreceğim"},
    {"CashReturn", [] { return deliveredWithCash(3); }, "cashReturn", "NAKİT TESLİMİ"},
};

} // namespace

// The "?" of self delivery stands beside "Kendim Götüreceğim", the one of the courier's cash
// beside its heading, and each opens its own guide entry over the window.
TEST_P(OrderDialogHelpTest, TheHelpButtonOpensItsGuideEntry)
{
    const HelpCase& c = GetParam();
    const struct PackagedGuide {
        PackagedGuide() { domain::RestaurantHelp::load(); } // as the program reads it at start
        ~PackagedGuide() { domain::RestaurantHelp::clear(); }
    } guide;
    const QString key = QString::fromLatin1(c.key);
    const auto entry = domain::RestaurantHelp::of(key);
    ASSERT_TRUE(entry.has_value());
    const Json order = c.order();
    serve(order);
    OrderDialog* dialog = nullptr;
    auto window = showDialog(order, QSize(1366, 800), dialog);
    waitForCash(*dialog);
    window->settle();

    auto* help = shownIn<QAbstractButton>(dialog, QStringLiteral("help-") + key);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), entry->title);
    EXPECT_EQ(help->accessibleName(), entry->title + QStringLiteral(": açıklama"));
    QStringList row;
    for (auto* label : help->parentWidget()->findChildren<QLabel*>())
        row << label->text();
    for (auto* button : help->parentWidget()->findChildren<ui::AppButton*>())
        row << button->label();
    EXPECT_TRUE(row.contains(QString::fromUtf8(c.beside))) << row.join(QStringLiteral(" | ")).toStdString();

    window->press(QStringLiteral("help-") + key);
    EXPECT_NE(window->shown(QStringLiteral("help-dialog-") + key), nullptr);
    window->press(QStringLiteral("help-dialog-close"));
    EXPECT_EQ(window->shown(QStringLiteral("help-dialog-") + key), nullptr);
}

INSTANTIATE_TEST_SUITE_P(OrderDialog, OrderDialogHelpTest, testing::ValuesIn(kHelpCases),
                         [](const testing::TestParamInfo<HelpCase>& shown) { return std::string(shown.param.name); });
