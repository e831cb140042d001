// The manual order page against the fake cloud: a saved customer found by typing, the send with
// its confirmation and its idempotent resend after a server error, the checks before sending,
// own delivery after a credits refusal, the basket's suggestions, and locating a saved address.
// Also the customer address dialog's conflict and the saved customers dialog.

#include "board_fixture.h"
#include "support/answering_dialogs.h"
#include "support/utf8.h"

#include "base/api_exception.h"
#include "base/money.h"
#include "domain/address/address_draft.h"
#include "domain/manual_orders/manual_order_form.h"
#include "domain/menu/menu_catalog.h"
#include "features/manual_orders/manual_order_view.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/fields_dialog.h"
#include "ui/keyboard_scroll.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/theme.h"
#include "widgets/customers/customer_address_dialog.h"
#include "widgets/customers/saved_customers_dialog.h"
#include "widgets/pin_picker_service.h"
#include "widgets/structured_address_fields.h"

#include "ui/ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <atomic>
#include <memory>

using namespace board_testing;
using testing_support::AnsweringDialogs;

namespace {

/// Answers every confirmation with a fixed choice and keeps the questions.
class FakePins final : public widgets::PinPickerService {
public:
    // Installs itself as the current service for as long as it lives and remembers the one before.
    // The destructor puts that one back, so a test needs only a local object.
    FakePins() { m_previous = widgets::PinPickerService::setCurrent(this); }
    ~FakePins() override { widgets::PinPickerService::setCurrent(m_previous); }
    QCoro::Task<std::optional<Json>> pick(QWidget*, widgets::PinRequest request) override
    {
        // Keeps the request for the test to look at and finishes at once, without showing a map.
        requests.push_back(request);
        co_return answer;
    }
    // Empty unless a test sets it, which stands for a picker closed without a choice.
    std::optional<Json> answer;
    std::vector<widgets::PinRequest> requests;

private:
    widgets::PinPickerService* m_previous = nullptr;
};

// A new copy at each call, so a test can change it into the cloud's next answer. Its three
// addresses are the cases the page must tell apart: a1 is the default and has a point, a2 has none
// yet, and a3 is archived.
Json savedCustomer()
{
    return {{"id", "c1"},
            {"restaurantId", "rest-1"},
            {"fullName", "Ayşe Yılmaz"},
            {"phone", "+90 532 111 22 33"},
            {"updatedAt", "2025-03-01T10:00:00.000Z"},
            {"defaultAddressId", "a1"},
            {"addresses", Json::array({{{"id", "a1"},
                                        {"label", "Ev"},
                                        {"fullText", "Caferağa, Moda Caddesi, No: 12, Kadıköy/İstanbul"},
                                        {"components",
                                         {{"province", "İstanbul"},
                                          {"district", "Kadıköy"},
                                          {"neighborhood", "Caferağa"},
                                          {"street", "Moda Caddesi"},
                                          {"buildingNumber", "12"}}},
                                        {"point", {{"latitude", 40.98395}, {"longitude", 29.02632}}},
                                        {"archivedAt", nullptr}},
                                       {{"id", "a2"},
                                        {"label", "İş"},
                                        {"fullText", "Caferağa, Bahariye Caddesi, No: 34, Kadıköy/İstanbul"},
                                        {"components",
                                         {{"province", "İstanbul"},
                                          {"district", "Kadıköy"},
                                          {"neighborhood", "Caferağa"},
                                          {"street", "Bahariye Caddesi"},
                                          {"buildingNumber", "34"}}},
                                        {"point", nullptr},
                                        {"archivedAt", nullptr}},
                                       {{"id", "a3"}, {"label", "Eski"}, {"fullText", "Eski adres"}, {"archivedAt", "2025-01-01T00:00:00.000Z"}}})}};
}

class ManualOrderTest : public BoardFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the handlers below are registered on its cloud. They
        // read the members at the time of each request, so a test can change what the cloud
        // answers later on.
        BoardFixture::SetUp();
        // The pickup latitude is a string and the longitude a number on purpose. The pin picker's
        // start point must come out with both as numbers.
        restaurant = {
            {"id", "rest-1"},
            {"centerId", "center-1"},
            {"status", "ACTIVE"},
            {"name", "Köfte Evi"},
            {"selfDeliveryEnabled", false},
            {"pickupAddress",
             {{"components", {{"province", "İstanbul"}, {"district", "Kadıköy"}}}, {"point", {{"latitude", "40.98712"}, {"longitude", 29.02671}}}}}};
        cloud.on("GET", "/restaurants", [this](const RecordedRequest&) {
            // The fake cloud answers on its own thread, so the handlers take the mutex before they
            // read members that the test body may change.
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(Json::array({restaurant})));
        });
        cloud.on("GET", "/restaurants/rest-1/customers", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(customers));
        });
        cloud.on("GET", "/restaurants/rest-1/courier-availability", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(availability));
        });
        // The area that a new address starts from: the address dialog takes its province and
        // district from this answer.
        cloud.onJson("GET", "/maps/address-context", wrap({{"context", {{"province", "İstanbul"}, {"district", "Kadıköy"}}}}));
        cloud.on("GET", "/restaurants/rest-1/products", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(wrap(products));
        });
        cloud.on("GET", "/maps/restaurant-address-options", [](const RecordedRequest& request) {
            Json options = Json::array();
            // Only the street level has an option, and it carries a point. Other levels get an
            // empty list, so tests choose those by label themselves.
            if (request.queryValue("level") == "STREET")
                options.push_back({{"label", "Bahariye Caddesi"}, {"point", {{"latitude", 40.9897}, {"longitude", 29.03}}}});
            return FakeResponse::json(wrap({{"status", "AVAILABLE"}, {"options", options}}));
        });
        cloud.on("POST", "/restaurants/rest-1/manual-orders", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            // Prepared answers are used up one by one, first in, first out. When none is left the
            // order is accepted, so a test queues only the refusals it wants to see.
            if (!sendAnswers.empty()) {
                FakeResponse answer = sendAnswers.front();
                sendAnswers.erase(sendAnswers.begin());
                return answer;
            }
            return FakeResponse::json(wrap({{"order", order("m1")}}));
        });
    }

    void TearDown() override
    {
        // The window owns the page, and the page works on the workspace. It therefore has to go
        // before the base fixture takes its own parts down. `view` must not be used after this.
        window.reset();
        BoardFixture::TearDown();
    }

    void open(QSize size = {1280, 900})
    {
        // The workspace must exist before the view, which takes it by reference. The layout then
        // makes the view a child of the window's page, so `view` is only a borrowed pointer.
        makeWorkspace();
        window = std::make_unique<uitest::Window>(size);
        view = new features::manual_orders::ManualOrderView(*workspace, std::nullopt, 0, [this] { ++submitted; });
        window->page->layout()->addWidget(view);
        window->settle();
    }

    // Gives null when nothing with this key is on the page at the moment. The tests use it to
    // check for absence as much as for presence.
    template <typename T = QWidget>
    T* shown(const QString& key) const
    {
        return window->shown<T>(key);
    }

    /// The error banner's message, when the banner is shown.
    QString errorText() const
    {
        // A message that the form already holds does not count until its banner is on the page, so
        // a test may have to wait between the two. An empty text means that the user sees no
        // error.
        if (!shown<ui::InlineBanner>(QStringLiteral("manual-error")))
            return {};
        return view->form().error.value_or(QString());
    }

    void typeInto(const QString& key, const QString& text)
    {
        // The assert leaves only this helper, not the calling test: after a missing field the
        // caller runs on with the failure recorded.
        auto* line = window->find<QLineEdit>(key);
        ASSERT_NE(line, nullptr) << key.toStdString();
        line->setFocus();
        // The whole old text is selected, so the insert replaces it in one edit. Tests that care
        // about single keys use QTest::keyClicks instead.
        line->selectAll();
        if (text.isEmpty())
            line->del();
        else
            line->insert(text);
        window->settle();
    }

    // The way most tests get a recipient: type part of the name, click the match, and the form
    // holds customer c1 with the default address a1. It works only while the search field is
    // shown, that is before a customer is chosen.
    void chooseSavedCustomerByTyping()
    {
        typeInto(QStringLiteral("customer-search"), q("ayş"));
        QWidget* match = shown(QStringLiteral("customer-match-c1"));
        ASSERT_NE(match, nullptr);
        uitest::click(match);
        window->settle();
        ASSERT_TRUE(view->form().selectedCustomer.has_value());
    }

    // Looked up again at each call, so no test holds on to a button across a change of the page.
    ui::AppButton* submitButton() const { return window->find<ui::AppButton>(QStringLiteral("manual-submit")); }

    Json restaurant;
    Json customers = Json::array({savedCustomer()});
    Json availability = {{"blockedReason", nullptr}, {"checkedAt", "2025-03-05T08:59:00.000Z"}};
    Json products = Json::array();
    // Refusals waiting for the next sends; see the order handler in SetUp.
    std::vector<FakeResponse> sendAnswers;
    std::unique_ptr<uitest::Window> window;
    features::manual_orders::ManualOrderView* view = nullptr;
    // Counts the view's callback after a successful send. Tests wait on it, because the answer
    // arrives later than the click.
    int submitted = 0;
};

} // namespace

// The matches open below the search field as wide as the field itself, on a wide window too.
TEST_F(ManualOrderTest, TheMatchesAreAsWideAsTheSearchField)
{
    open({1366, 800});
    typeInto(QStringLiteral("customer-search"), q("ayş"));
    QWidget* matches = shown(QStringLiteral("customer-matches"));
    QWidget* field = shown(QStringLiteral("customer-search-field"));
    ASSERT_TRUE(matches && field);
    EXPECT_EQ(matches->width(), field->width());
    // Both left edges are taken in the window's coordinates, since the list and the field need not
    // have the same parent.
    EXPECT_EQ(matches->mapTo(window->root.get(), QPoint()).x(), field->mapTo(window->root.get(), QPoint()).x());
    // An upper limit that keeps the two from passing the test by both stretching across the wide
    // window.
    EXPECT_LE(matches->width(), 420);
}

TEST_F(ManualOrderTest, ATypedNameFindsTheSavedCustomerAndItsDefaultAddress)
{
    open();
    chooseSavedCustomerByTyping();
    EXPECT_NE(shown(QStringLiteral("selected-customer")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("customer-search")), nullptr) << "the search gives way to the card";
    // The choice of the customer alone is enough to select the default address; nobody has clicked
    // an address yet.
    EXPECT_EQ(view->form().selectedAddress->id, QStringLiteral("a1"));
    EXPECT_NE(shown(QStringLiteral("address-choice-a1")), nullptr);
    EXPECT_NE(shown(QStringLiteral("address-choice-a2")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("address-choice-a3")), nullptr) << "archived addresses are not offered";
    EXPECT_NE(shown(QStringLiteral("address-choice-new")), nullptr);
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("address-choice-title-a1"))->text(), q("Ev · varsayılan"));
    EXPECT_TRUE(view->form().dirty);

    // The address without a point offers locating and cannot be sent.
    uitest::click(shown(QStringLiteral("address-choice-a2")));
    window->settle();
    EXPECT_NE(shown(QStringLiteral("saved-address-pending")), nullptr);
    // These dialogs agree to whatever is asked. If the page failed to stop the send, it would run
    // through and show up as a request.
    AnsweringDialogs dialogs(true);
    uitest::click(submitButton());
    window->settle();
    EXPECT_EQ(errorText(), q("Bu kayıtlı adresin konumu henüz yok. Konumu bulun veya haritada işaretleyin."));
    // The cloud works on another thread, so the zero is read only after a marker has gone through
    // it.
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 0);
}

TEST_F(ManualOrderTest, AResendAfterAServerErrorIsTheSameRequestUnderTheSameKey)
{
    open();
    AnsweringDialogs dialogs(true);
    chooseSavedCustomerByTyping();
    typeInto(QStringLiteral("manual-order-amount"), QStringLiteral("640,00"));
    // No minutes were typed: an order of 640,00 makes the form propose 15, and the ready time
    // below is built from that.
    EXPECT_EQ(view->form().minutesText, QStringLiteral("15")) << "the amount suggests the minutes";
    sendAnswers.push_back(FakeResponse::json({{"statusCode", 503}, {"message", "Servis bakımda."}}, 503));

    uitest::click(submitButton());
    // Both conditions are needed. `submitting` is also false before the send has begun, so the
    // request count shows that this is the end of it.
    ASSERT_TRUE(waitUntil([&] { return !view->form().submitting && cloud.count("POST", "/restaurants/rest-1/manual-orders") == 1; }));
    window->settle();
    EXPECT_FALSE(errorText().isEmpty());
    EXPECT_EQ(submitted, 0);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Kurye Çağır"));
    EXPECT_EQ(dialogs.asked[0].action, q("Talebi gönder"));
    // The question repeats what will be sent: name, address, then the amount and the collection.
    // The amount is in kuruş, so 640,00 is 64000.
    EXPECT_EQ(dialogs.asked[0].body,
              q("Ayşe Yılmaz\nCaferağa, Moda Caddesi, No: 12, Kadıköy/İstanbul\n") + core::moneyOf(64000) + q(" · Tahsilat yok"));

    // Ninety seconds pass between the two sends. A request built afresh would carry a ready time
    // of 09:16:30; the first one's 09:15:00 is 09:00 plus the 15 minutes.
    clock.advance(90 * 1000);
    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return submitted == 1; }));
    const auto sent = cloud.requests("POST", "/restaurants/rest-1/manual-orders");
    ASSERT_EQ(sent.size(), 2u);
    // The cloud can recognise a repeat only if key and content both stay the same, so the form has
    // to keep the prepared request after a server error.
    EXPECT_EQ(sent[0].body, sent[1].body) << "byte for byte";
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    const Json body = sent[1].json();
    EXPECT_EQ(body["readyAt"], "2025-03-05T09:15:00.000Z") << "the first preparation's time";
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    // The order of the keys is compared too, since the two bodies must match as text. An order
    // that calls a courier carries no "fulfillment" key.
    EXPECT_EQ(keys, (std::vector<std::string> {"customerId", "addressId", "orderAmountKurus", "collectionMethod", "collectionAmountKurus",
                                               "description", "items", "readyAt"}));
    EXPECT_EQ(body["orderAmountKurus"], 64000);
    // A sent order leaves nothing to lose, so leaving the page would no longer ask.
    EXPECT_FALSE(view->form().dirty);
}

TEST_F(ManualOrderTest, ChecksBeforeSendingShowTheirMessages)
{
    open();
    AnsweringDialogs dialogs(true);
    uitest::click(submitButton());
    window->settle();
    auto* name = window->root->findChild<ui::AppTextField*>();
    ASSERT_NE(name, nullptr);
    // With nothing filled in, the messages belong at the fields, and the page's banner stays away.
    EXPECT_TRUE(errorText().isEmpty()) << "field messages first";
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 0);

    // Name and phone given, the new address still incomplete.
    typeInto(QStringLiteral("customer-search"), QString());
    // From here on the form is filled directly instead of through the widgets. notify() below then
    // tells the page to show what was written.
    view->form().nameText = q("Ali Veli");
    view->form().phoneText = QStringLiteral("05321234567");
    auto* draft = &view->form().addressDraft();
    // The levels run from the outside in: 0 province, 1 district, 2 neighbourhood, 3 street. The
    // street is left out, so it is the first thing the check finds missing.
    draft->choose(0, {{"label", "İstanbul"}});
    draft->choose(1, {{"label", "Kadıköy"}});
    draft->choose(2, {{"label", "Caferağa"}});
    view->form().notify();
    window->settle();
    // Runs the submission to its end before going on, so each message can be checked in turn. Each
    // refusal below is reached only because the step before it was put right.
    runTask(view->form().submit());
    window->settle();
    auto* fields = window->root->findChild<widgets::StructuredAddressFields*>(QStringLiteral("manual-address-fields"));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->levelField(3)->errorText(), q("Cadde / Sokak seçin.")) << "the fields speak first";
    EXPECT_TRUE(errorText().isEmpty());

    // This street is given by label only, without a point from the catalogue. The address is now
    // complete in words but has no place on the map, hence the request to mark it.
    draft->choose(3, {{"label", "Mühürdar Caddesi"}});
    runTask(view->form().submit());
    window->settle();
    EXPECT_EQ(errorText(), q("Bu adres listede yok. Teslimat noktasını haritada işaretleyin."));

    draft->placePin({{"latitude", 40.99}, {"longitude", 29.02}});
    // One below the allowed range of 1 to 240.
    view->form().minutesText = QStringLiteral("0");
    runTask(view->form().submit());
    window->settle();
    EXPECT_EQ(errorText(), q("Hazırlık süresi 1–240 dakika olmalı."));

    // The leading zero does not stop the send. With `scheduled` set, the ready time comes from the
    // date and time fields and not from these minutes.
    view->form().minutesText = QStringLiteral("045");
    view->form().scheduled = true;
    view->form().readyDateText = QStringLiteral("05.03.2025");
    // Türkiye is three hours ahead of UTC, so 11:59 is 08:59 UTC, one minute before the test
    // clock's 09:00.
    view->form().readyTimeText = QStringLiteral("11:59");
    runTask(view->form().submit());
    window->settle();
    EXPECT_EQ(errorText(), q("Türkiye saatine göre ileri bir tarih ve saat seçin.")) << "11:59 in İstanbul is before 09:00 UTC";

    view->form().readyTimeText = QStringLiteral("12:30");
    runTask(view->form().submit());
    // Exactly one request: none of the refusals above reached the cloud.
    ASSERT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 1);
    const Json body = cloud.requests("POST", "/restaurants/rest-1/manual-orders")[0].json();
    // A customer who is not saved travels inside the order, where a saved one is named by
    // customerId.
    EXPECT_EQ(body["customer"], Json({{"fullName", "Ali Veli"}, {"phone", "05321234567"}}));
    EXPECT_EQ(body["address"]["label"], "Teslimat");
    EXPECT_EQ(body["address"]["pinSource"], "MANUAL");
    // The text is put together from the inside out, neighbourhood, street, then district/province.
    // Parts that were not given leave no gap.
    EXPECT_EQ(body["address"]["fullText"], "Caferağa, Mühürdar Caddesi, Kadıköy/İstanbul");
    EXPECT_EQ(body["isScheduled"], true);
    EXPECT_EQ(body["readyAt"], "2025-03-05T09:30:00.000Z") << "12:30 in İstanbul";
    EXPECT_EQ(submitted, 1);
}

TEST_F(ManualOrderTest, ACreditsRefusalTurnsTheOrderIntoOwnDelivery)
{
    open();
    AnsweringDialogs dialogs(true);
    EXPECT_EQ(shown(QStringLiteral("manual-delivery")), nullptr) << "no self delivery, credits left: no choice";
    EXPECT_EQ(submitButton()->label(), q("Talebi gönder"));
    chooseSavedCustomerByTyping();
    // The code in the answer decides what happens, not the status alone: the page offers own
    // delivery instead of showing the message as an error.
    sendAnswers.push_back(FakeResponse::json({{"statusCode", 402}, {"code", "PACKAGE_CREDITS_EXHAUSTED"}, {"message", "Kontör bitti."}}, 402));
    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return !view->form().submitting && cloud.count("POST", "/restaurants/rest-1/manual-orders") == 1; }));
    window->settle();
    EXPECT_TRUE(errorText().isEmpty());
    EXPECT_NE(shown(QStringLiteral("manual-kontor-banner")), nullptr);
    EXPECT_NE(shown(QStringLiteral("manual-delivery")), nullptr);
    EXPECT_EQ(submitButton()->label(), q("Siparişi kaydet"));
    // Without credits no courier can be called, so the form keeps own delivery even when asked
    // directly to change.
    view->form().chooseFulfillment(domain::kFulfillmentCourier);
    EXPECT_TRUE(view->form().selfDelivery()) << "taps on the courier are ignored";

    // The queue of answers is empty now, so this second send is accepted.
    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return submitted == 1; }));
    EXPECT_EQ(dialogs.asked.back().title, q("Kendim götüreceğim"));
    EXPECT_TRUE(dialogs.asked.back().body.endsWith(q("Kurye çağrılmaz; siparişi siz teslim edersiniz.")));
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/manual-orders").back().json()["fulfillment"], "RESTAURANT_SELF");
}

TEST_F(ManualOrderTest, AmountsOutsideTheRangeOrUnreadableStopTheSendBeforeAnyQuestion)
{
    open();
    AnsweringDialogs dialogs(true);
    chooseSavedCustomerByTyping();
    const QString refused = q("Sipariş ve tahsilat tutarlarını kontrol edin.");
    // One row is one attempt to send. The kuruş fields count only in rows that are sent.
    struct Case {
        const char* collection; // "NONE", "CASH" or "POS"
        QString orderAmount;
        QString collectionAmount; // typed after the order amount, when not empty
        bool sent;
        qint64 orderKurus = 0;
        qint64 collectionKurus = 0;
    };
    // The largest amount is 10.000.000,00, which is 1'000'000'000 kuruş. One kuruş more is
    // refused, as are a negative amount, a third decimal and words.
    const std::vector<Case> cases = {
        {"NONE", QStringLiteral("10.000.000,01"), {}, false},
        {"NONE", QStringLiteral("-5,00"), {}, false},
        {"NONE", QStringLiteral("12,345"), {}, false},
        {"CASH", QStringLiteral("100,00"), QStringLiteral("10.000.000,01"), false},
        {"POS", QStringLiteral("100,00"), QStringLiteral("on lira"), false},
        // A collection amount is not read at all without a collection.
        {"NONE", QStringLiteral("10.000.000,00"), QStringLiteral("10.000.000,01"), true, 1'000'000'000, 0},
    };
    // The sends expected so far over all rows. It is compared with the cloud's total, so a refused
    // row that got through would show at once.
    int sends = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orderAmount.toStdString() + " / " + c.collectionAmount.toStdString() + " " + c.collection);
        // The last refusal is dismissed, so that each case shows its own.
        if (auto* banner = shown<ui::InlineBanner>(QStringLiteral("manual-error"))) {
            uitest::click(banner->findChild<ui::AppIconButton*>());
            window->settle();
            ASSERT_TRUE(errorText().isEmpty());
        }
        const QString method = QString::fromLatin1(c.collection);
        const auto choose = [&](const QString& value) {
            uitest::click(shown(QStringLiteral("collection-") + value));
            window->settle();
        };
        // A collection amount typed under a collection stays in its field when "Yok" is chosen after.
        choose(c.collectionAmount.isEmpty() || method != QLatin1String("NONE") ? method : QStringLiteral("CASH"));
        typeInto(QStringLiteral("manual-order-amount"), c.orderAmount);
        if (!c.collectionAmount.isEmpty()) {
            typeInto(QStringLiteral("manual-collection-amount"), c.collectionAmount);
            if (view->form().collectionMethod != method)
                choose(method);
            ASSERT_EQ(view->form().collectionMethod, method);
        }
        // Remembered before the click, so the check can tell that a refused amount never got as
        // far as the confirmation.
        const std::size_t asked = dialogs.asked.size();
        uitest::click(submitButton());
        if (!c.sent) {
            ASSERT_TRUE(waitUntil([&] { return !view->form().submitting && errorText() == refused; }))
                << errorText().toStdString() << " | sent " << cloud.count("POST", "/restaurants/rest-1/manual-orders") << " | collection "
                << view->form().collectionAmountText.toStdString() << " " << view->form().collectionMethod.toStdString();
            EXPECT_EQ(dialogs.asked.size(), asked) << "refused before the question";
            EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), sends);
            EXPECT_EQ(view->form().orderAmountText, c.orderAmount) << "the form keeps what was typed";
            continue;
        }
        ++sends;
        // Waits for the request and for the view's callback, so the body read next belongs to a
        // finished send.
        ASSERT_TRUE(waitUntil([&] { return cloud.count("POST", "/restaurants/rest-1/manual-orders") == sends && submitted == sends; }));
        const Json body = cloud.requests("POST", "/restaurants/rest-1/manual-orders").back().json();
        EXPECT_EQ(body["orderAmountKurus"], c.orderKurus);
        EXPECT_EQ(body["collectionMethod"], c.collection);
        // 0 goes out, although the field still holds an amount above the limit.
        EXPECT_EQ(body["collectionAmountKurus"], c.collectionKurus);
        EXPECT_TRUE(errorText().isEmpty());
    }
    EXPECT_EQ(sends, 1);
}

TEST_F(ManualOrderTest, ANewAddressOverFiveHundredCharactersIsRefusedAndOneOfExactlyFiveHundredIsSent)
{
    open();
    AnsweringDialogs dialogs(true);
    typeInto(QStringLiteral("customer-search"), QString());
    view->form().nameText = q("Ali Veli");
    view->form().phoneText = QStringLiteral("05321234567");
    domain::AddressDraft* draft = &view->form().addressDraft();
    draft->choose(0, {{"label", "İstanbul"}});
    draft->choose(1, {{"label", "Kadıköy"}});
    draft->choose(2, {{"label", "Caferağa"}});
    draft->choose(3, {{"label", "Mühürdar Caddesi"}});
    // The pin settles the place of the address, so its length is the only thing left to object to.
    draft->placePin({{"latitude", 40.99}, {"longitude", 29.02}});
    view->form().notify();
    window->settle();
    // The user fills every extra field to its limit.
    typeInto(QStringLiteral("extra-apartmentNumber"), QString(30, u'7'));
    typeInto(QStringLiteral("extra-buildingName"), QString(120, u'B'));
    typeInto(QStringLiteral("extra-additionalText"), QString(300, u'k'));
    // Measured and not assumed, because separators and labels add to the text. The assert below
    // keeps the test meaningful if the layout of the address changes.
    const int length = int(draft->fullText().size());
    ASSERT_GT(length, 500);

    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return errorText() == q("Adres çok uzun. Ek adres bilgisini kısaltın veya teslimat notuna taşıyın."); }));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 0);
    EXPECT_FALSE(view->form().submitting);

    // Shortening the extra text to bring the address to 500 characters lets it go.
    typeInto(QStringLiteral("extra-additionalText"), QString(300 - (length - 500), u'k'));
    ASSERT_EQ(draft->fullText().size(), 500);
    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return submitted == 1; }));
    const Json body = cloud.requests("POST", "/restaurants/rest-1/manual-orders").back().json();
    // Counted as a QString, in characters and not in UTF-8 bytes. The Turkish letters take two
    // bytes each, so a count of bytes would come out above 500.
    EXPECT_EQ(QString::fromStdString(body["address"]["fullText"].get<std::string>()).size(), 500);
    EXPECT_EQ(body["address"]["fullText"], core::toStd(draft->fullText()));
}

TEST_F(ManualOrderTest, TheDeliveryAndCollectionChoicesStayWhileChosen)
{
    // Set before open(), because the page learns of own delivery from the restaurant that the
    // workspace reads.
    restaurant["selfDeliveryEnabled"] = true;
    open();
    // A QPointer turns null when its widget is deleted, so a chip that was made again cannot pass
    // for the old one.
    const QPointer<QWidget> delivery = shown(QStringLiteral("manual-delivery"));
    const QPointer<ui::ChoiceChip> own = qobject_cast<ui::ChoiceChip*>(shown(QStringLiteral("delivery-RESTAURANT_SELF")));
    const QPointer<ui::ChoiceChip> cash = qobject_cast<ui::ChoiceChip*>(shown(QStringLiteral("collection-CASH")));
    const QPointer<ui::ChoiceChip> none = qobject_cast<ui::ChoiceChip*>(shown(QStringLiteral("collection-NONE")));
    ASSERT_TRUE(delivery && own && cash && none);

    uitest::click(own);
    uitest::click(cash);
    window->settle();
    EXPECT_TRUE(view->form().selfDelivery());
    EXPECT_EQ(view->form().collectionMethod, QStringLiteral("CASH"));
    // The page has been updated twice by now. Rebuilding the chips would take the focus and the
    // pressed state away from under the user.
    EXPECT_EQ(shown(QStringLiteral("manual-delivery")), delivery.data()) << "the choice made stays where it was";
    EXPECT_EQ(shown(QStringLiteral("delivery-RESTAURANT_SELF")), own.data());
    EXPECT_EQ(shown(QStringLiteral("collection-CASH")), cash.data());
    ASSERT_TRUE(own && cash && none);
    EXPECT_TRUE(own->isSelected());
    EXPECT_TRUE(cash->isSelected());
    EXPECT_FALSE(none->isSelected());
}

TEST_F(ManualOrderTest, ASelfDeliveryRefusalShowsTheCloudsTextAndReloadsTheRestaurant)
{
    restaurant["selfDeliveryEnabled"] = true;
    open();
    AnsweringDialogs dialogs(true);
    ASSERT_NE(shown(QStringLiteral("manual-delivery")), nullptr);
    uitest::click(shown(QStringLiteral("delivery-RESTAURANT_SELF")));
    window->settle();
    EXPECT_EQ(submitButton()->label(), q("Siparişi kaydet"));
    chooseSavedCustomerByTyping();
    typeInto(QStringLiteral("manual-order-amount"), QStringLiteral("250,00"));
    {
        // The refusal and the changed restaurant are set under one lock, so the cloud's thread
        // cannot answer with only one of them in place.
        std::lock_guard lock(mutex);
        sendAnswers.push_back(FakeResponse::json(
            {{"statusCode", 409}, {"code", "SELF_DELIVERY_DISABLED"}, {"message", "Kendi teslimatınız merkez tarafından kapatıldı."}}, 409));
        // Meanwhile the center turned own delivery off: the reload brings that in.
        restaurant["selfDeliveryEnabled"] = false;
    }
    // Counted before the click, so only a read caused by the refusal can satisfy the wait below.
    const int restaurantReads = cloud.count("GET", "/restaurants");

    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return !view->form().submitting && cloud.count("POST", "/restaurants/rest-1/manual-orders") == 1; }));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Kendim götüreceğim"));
    EXPECT_EQ(dialogs.asked[0].action, q("Siparişi kaydet"));
    // The refused request did ask for own delivery; the change to a courier comes only with the
    // reload.
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/manual-orders")[0].json()["fulfillment"], "RESTAURANT_SELF");
    window->settle();
    EXPECT_EQ(errorText(), q("Kendi teslimatınız merkez tarafından kapatıldı."));
    EXPECT_EQ(submitted, 0);
    // Waits for the read and for its effect, since the request is counted before the workspace has
    // taken in the answer.
    ASSERT_TRUE(waitUntil([&] { return cloud.count("GET", "/restaurants") > restaurantReads && !workspace->selfDeliveryEnabled(); }))
        << "the whole workspace is read again";
    window->settle();
    EXPECT_EQ(shown(QStringLiteral("manual-delivery")), nullptr) << "own delivery is no longer offered";
    EXPECT_EQ(submitButton()->label(), q("Talebi gönder")) << "the next send calls a courier";
    // Later workspace changes rebuild the banner, which shows on the next turn: wait for it.
    EXPECT_EQ(view->form().error, std::optional<QString>(q("Kendi teslimatınız merkez tarafından kapatıldı.")))
        << "the message stays after the reload";
    EXPECT_TRUE(waitUntil([&] { return errorText() == q("Kendi teslimatınız merkez tarafından kapatıldı."); }));
    // The reload may take the delivery choice away, but not the customer or the amount that the
    // user has entered.
    EXPECT_TRUE(view->form().selectedCustomer.has_value());
    EXPECT_EQ(view->form().orderAmountText, QStringLiteral("250,00"));
}

TEST_F(ManualOrderTest, TheBasketFillsTheAmountUntilTheUserTypesOne)
{
    open();
    domain::ManualOrderForm& form = view->form();
    const Json kofte = {{"id", "p1"}, {"restaurantId", "rest-1"}, {"name", "Köfte"}, {"priceKurus", 2500}, {"active", true}};
    for (int i = 0; i < 3; ++i)
        form.basketChange(kofte, 1);
    // 3 × 2500 = 7500 kuruş. The amount in turn suggests the minutes, 10 here.
    EXPECT_EQ(form.orderAmountText, QStringLiteral("75,00"));
    EXPECT_EQ(form.minutesText, QStringLiteral("10"));
    const Json menu = {{"id", "p2"}, {"restaurantId", "rest-1"}, {"name", "Menü"}, {"priceKurus", 42500}, {"active", true}};
    form.basketChange(menu, 1);
    // 7500 + 42500 = 50000 kuruş; at 500,00 the suggested time rises from 10 to 15 minutes.
    EXPECT_EQ(form.orderAmountText, QStringLiteral("500,00"));
    EXPECT_EQ(form.minutesText, QStringLiteral("15"));
    for (int i = 0; i < 120; ++i)
        form.basketChange(kofte, 1);
    // 3 + 120 would be 123, but a line stops at 99. The presses beyond that are not remembered: 99
    // steps back bring it to 0.
    EXPECT_EQ(form.quantityOf(QStringLiteral("p1")), 99);
    for (int i = 0; i < 99; ++i)
        form.basketChange(kofte, -1);
    EXPECT_EQ(form.quantityOf(QStringLiteral("p1")), 0);
    EXPECT_EQ(form.unitPrices.count(QStringLiteral("p1")), 0u) << "the price leaves with the product";

    // From here the amount belongs to the user, and the basket no longer writes into the field.
    typeInto(QStringLiteral("manual-order-amount"), QStringLiteral("10,00"));
    form.basketChange(kofte, 1);
    EXPECT_EQ(form.orderAmountText, QStringLiteral("10,00")) << "a typed amount stays";

    // A repriced product stops the send and reloads the menu.
    AnsweringDialogs dialogs(true);
    chooseSavedCustomerByTyping();
    // The basket took "Köfte" at 2500 and the cloud now has it at 2600. The menu is read again
    // during the send, which is where the difference is found.
    products = Json::array({{{"id", "p1"}, {"restaurantId", "rest-1"}, {"name", "Köfte"}, {"priceKurus", 2600}, {"active", true}},
                            {{"id", "p2"}, {"restaurantId", "rest-1"}, {"name", "Menü"}, {"priceKurus", 42500}, {"active", true}}});
    runTask(form.submit());
    window->settle();
    EXPECT_EQ(errorText(), q("Seçilen ürünün fiyatı veya durumu değişti. Ürünü kaldırıp yeniden ekleyin."));
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 0);
}

// A phone order is typed key by key, and each key updates the whole page: the rows on it (the
// matches, the basket lines with their steppers, the address choices, the error) stay the same
// widgets, and the focus stays in the field being typed into.
TEST_F(ManualOrderTest, TypingKeepsTheFocusedFieldAndTheSameRows)
{
    // Put in place before open(), so that the page's first read of the menu already brings both
    // products.
    products = Json::array({{{"id", "p1"}, {"restaurantId", "rest-1"}, {"name", "Köfte"}, {"priceKurus", 2500}, {"active", true}},
                            {{"id", "p2"}, {"restaurantId", "rest-1"}, {"name", "Menü"}, {"priceKurus", 42500}, {"active", true}}});
    open();
    // QApplication::focusWidget() gives a widget only in the active window, so the focus checks
    // below need this.
    window->root->activateWindow();
    domain::ManualOrderForm& form = view->form();
    // The menu arrives from the cloud some time after the page has opened, and the basket lines
    // below are made from its products.
    ASSERT_TRUE(waitUntil([&] { return form.menu().products().size() == 2u; }));
    using Kept = std::vector<std::pair<QString, QPointer<QWidget>>>;
    // Remembers which widget stands behind each key. The guarded pointers matter: a new widget
    // could get the address of a deleted one and would then look the same.
    const auto keep = [&](const QStringList& keys) {
        Kept kept;
        for (const QString& key : keys) {
            kept.emplace_back(key, shown(key));
            EXPECT_TRUE(kept.back().second) << key.toStdString() << " is not shown";
        }
        return kept;
    };
    // Looks the keys up again and expects the very same widgets, not just equal ones.
    const auto expectSame = [&](const Kept& kept) {
        for (const auto& [key, widget] : kept)
            EXPECT_EQ(shown(key), widget.data()) << key.toStdString() << " was made again";
    };

    auto* search = window->find<QLineEdit>(QStringLiteral("customer-search"));
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("a"));
    window->settle();
    const Kept match = keep({QStringLiteral("customer-match-c1")});
    // "a" and "ay" both match the customer, so the row should be updated in place and not made
    // anew.
    QTest::keyClicks(search, QStringLiteral("y"));
    window->settle();
    expectSame(match);
    EXPECT_EQ(QApplication::focusWidget(), search);

    uitest::click(shown(QStringLiteral("customer-match-c1")));
    window->settle();
    ASSERT_TRUE(form.selectedCustomer.has_value());
    // Fills the page with one of each kind of row, including an error set by hand, so the typing
    // that follows has something to disturb.
    form.basketChange(form.menu().products()[0], 1);
    form.basketChange(form.menu().products()[1], 1);
    form.error = q("Kurye bulunamadı.");
    form.notify();
    window->settle();
    const Kept rows = keep({QStringLiteral("basket-line-p1"), QStringLiteral("basket-plus-p1"), QStringLiteral("basket-line-p2"),
                            QStringLiteral("basket-summary"), QStringLiteral("address-choice-a1"), QStringLiteral("address-choice-a2"),
                            QStringLiteral("address-choice-new"), QStringLiteral("manual-error")});

    for (const QString& key : {QStringLiteral("manual-order-amount"), QStringLiteral("manual-minutes")}) {
        auto* field = window->find<QLineEdit>(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        field->setFocus();
        field->selectAll();
        // The selected text is replaced by the first key and the second is added to it. Were the
        // field made again or written to in between, "12" would not be what it holds.
        QTest::keyClicks(field, QStringLiteral("12"));
        window->settle();
        EXPECT_EQ(QApplication::focusWidget(), field) << key.toStdString();
        EXPECT_EQ(field->text(), QStringLiteral("12")) << key.toStdString();
        // Both fields feed the summary and the suggestions, so every key reaches rows that have
        // nothing to do with them.
        expectSame(rows);
    }

    // The stepper just pressed is the one that is still there.
    uitest::click(shown(QStringLiteral("basket-plus-p1")));
    window->settle();
    EXPECT_EQ(form.quantityOf(QStringLiteral("p1")), 2);
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("basket-quantity-p1"))->text(), QStringLiteral("2"));
    expectSame(rows);

    // So does the menu dialog while its search is typed and its steppers are pressed.
    uitest::click(shown(QStringLiteral("open-products")));
    // The dialog fills its list later than the click, so its rows cannot be collected before this.
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("catalog-p1")) != nullptr; }));
    const Kept catalogue = keep({QStringLiteral("catalog-p1"), QStringLiteral("plus-p1"), QStringLiteral("category-ALL")});
    ASSERT_NE(shown(QStringLiteral("catalog-search")), nullptr);
    auto* catalogSearch = shown(QStringLiteral("catalog-search"))->findChild<QLineEdit*>();
    ASSERT_NE(catalogSearch, nullptr);
    catalogSearch->setFocus();
    QTest::keyClicks(catalogSearch, QStringLiteral("k"));
    window->settle();
    EXPECT_EQ(QApplication::focusWidget(), catalogSearch);
    expectSame(catalogue);
    // "k" matches "Köfte" and not "Menü": the filter has worked while the remaining row stayed the
    // same widget.
    EXPECT_EQ(shown(QStringLiteral("catalog-p2")), nullptr);
    uitest::click(shown(QStringLiteral("plus-p1")));
    window->settle();
    // 2 from the page and one more from the dialog: both work on the same basket.
    EXPECT_EQ(form.quantityOf(QStringLiteral("p1")), 3);
    expectSame(catalogue);
}

TEST_F(ManualOrderTest, LocatingASavedAddressSavesTheStreetPoint)
{
    open();
    // Installed for the whole test. Locating by the catalogue must not need it, which the single
    // request at the end confirms.
    FakePins pins;
    chooseSavedCustomerByTyping();
    uitest::click(shown(QStringLiteral("address-choice-a2")));
    window->settle();
    // The customer as the cloud returns it after locating: a newer version, and the second address
    // now has the point that the street option offers.
    Json answer = savedCustomer();
    answer["updatedAt"] = "2025-03-05T09:00:01.000Z";
    answer["addresses"][1]["point"] = {{"latitude", 40.9897}, {"longitude", 29.03}};
    cloud.onJson("PATCH", "/restaurants/rest-1/customers/c1/addresses/a2/resolve", wrap(answer));
    uitest::click(shown(QStringLiteral("resolve-address-catalog")));
    ASSERT_TRUE(waitUntil([&] { return view->form().resolvedNote.has_value(); }));
    window->settle();
    // The note says that only the street is known. The point is not the entrance, so the user may
    // still correct it on the map.
    EXPECT_EQ(*view->form().resolvedNote, q("Sokak konumu kaydedildi; girişi haritada düzeltebilirsiniz."));
    const Json body = cloud.requests("PATCH", "/restaurants/rest-1/customers/c1/addresses/a2/resolve")[0].json();
    EXPECT_EQ(body["pinSource"], "AUTOMATIC");
    // The version that was read when the page opened, so the cloud can notice a change made by
    // somebody else in between.
    EXPECT_EQ(body["expectedUpdatedAt"], "2025-03-01T10:00:00.000Z");
    EXPECT_NE(shown(QStringLiteral("saved-address-resolved")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("saved-address-pending")), nullptr);

    // Pinning by hand: the picker opens at the restaurant with the catalogue point; closing it changes nothing.
    const auto before = cloud.count("PATCH", "/restaurants/rest-1/customers/c1/addresses/a2/resolve");
    // True asks for the map instead of the catalogue. FakePins has no answer set, which is the
    // same as the user closing the map.
    runTask(view->form().resolveSelected(true));
    ASSERT_EQ(pins.requests.size(), 1u);
    EXPECT_EQ(pins.requests[0].startPoint, Json({{"latitude", 40.98712}, {"longitude", 29.02671}})) << "read by the point reader";
    EXPECT_EQ(cloud.count("PATCH", "/restaurants/rest-1/customers/c1/addresses/a2/resolve"), before);
    // Giving up the choice has to end the busy state too, or the page would stay blocked.
    EXPECT_FALSE(view->form().resolving);
}

TEST_F(ManualOrderTest, LeavingAsksOnlyWithUnsentInput)
{
    open();
    // These dialogs decline. canLeave() therefore returns true only when it does not ask at all.
    AnsweringDialogs dialogs(false);
    EXPECT_TRUE(runTask(view->canLeave()));
    EXPECT_TRUE(dialogs.asked.empty());
    // One typed amount is enough to count as unsent input.
    typeInto(QStringLiteral("manual-order-amount"), QStringLiteral("12,00"));
    EXPECT_FALSE(runTask(view->canLeave()));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, q("Formdan Ayrıl"));
    EXPECT_EQ(dialogs.asked[0].body, q("Kaydedilmemiş kurye talebi silinecek."));
    EXPECT_EQ(dialogs.asked[0].action, q("Ayrıl"));
}

TEST_F(ManualOrderTest, AnAddressSaveRefusedAsAConflictReloadsAndKeepsTheDraft)
{
    // The dialog is tested on an empty page, without the order view, so open() is not used.
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(1200, 900));
    // The fake cloud answers on its own thread, possibly after this body: the handler owns its count.
    auto patches = std::make_shared<std::atomic<int>>(0);
    cloud.on("PATCH", "/restaurants/rest-1/customers/c1/addresses/a1", [this, patches](const RecordedRequest&) {
        // Only the first save meets the conflict. It also moves the stored customer to a newer
        // version, which the dialog's reload then picks up.
        if (++*patches == 1) {
            std::lock_guard lock(mutex);
            customers[0]["updatedAt"] = "2025-03-04T12:00:00.000Z";
            return FakeResponse::json({{"statusCode", 409}, {"message", "Müşteri başka bir yerde değişti."}}, 409);
        }
        Json answer = savedCustomer();
        answer["updatedAt"] = "2025-03-05T09:00:00.000Z";
        return FakeResponse::json(wrap(answer));
    });
    // The outer optional tells whether the dialog has ended, the inner one whether it ended with a
    // customer. Closing it without saving would fill only the outer one.
    std::optional<std::optional<cloud::Customer>> result;
    // The lambda captures nothing and gets everything as parameters. Parameters live in the
    // coroutine's own frame, while captures would go with the lambda object at the end of this
    // statement, with the dialog still open.
    auto task = [](QWidget* context, cloud::Workspace& ws, std::optional<std::optional<cloud::Customer>>* out) -> QCoro::Task<void> {
        const cloud::Customer customer = *cloud::Customer::fromJson(savedCustomer()).record;
        auto dialog = widgets::showCustomerAddressDialog(context, ws, customer, customer.addresses[0]);
        *out = co_await std::move(dialog);
    }(window->page, *workspace, &result);
    window->settle();
    auto* dialog = window->root->findChild<widgets::CustomerAddressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->draft().value(QStringLiteral("street")), QStringLiteral("Moda Caddesi"));
    typeInto(QStringLiteral("address-label"), QStringLiteral("Annem"));
    uitest::click(window->find<ui::AppButton>(QStringLiteral("address-save")));
    // The error appears only after the refusal has come back and the customer has been read again.
    ASSERT_TRUE(waitUntil([&] { return dialog->error().has_value(); }));
    EXPECT_EQ(*dialog->error(), q("Müşteri başka bir yerde değişti. Taslağınız korundu; kontrol edip yeniden kaydedin."));
    EXPECT_EQ(dialog->version(), QStringLiteral("2025-03-04T12:00:00.000Z")) << "the reloaded customer's version";
    // The reload replaces the version but not the text the user has typed.
    EXPECT_EQ(window->find<QLineEdit>(QStringLiteral("address-label"))->text(), QStringLiteral("Annem"));

    uitest::click(window->find<ui::AppButton>(QStringLiteral("address-save")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const auto sent = cloud.requests("PATCH", "/restaurants/rest-1/customers/c1/addresses/a1");
    ASSERT_EQ(sent.size(), 2u);
    // The second attempt repeats the same address; what differs is the version it expects to find.
    EXPECT_EQ(sent[0].json()["address"], sent[1].json()["address"]);
    EXPECT_EQ(sent[1].json()["action"], "UPDATE");
    EXPECT_EQ(sent[1].json()["expectedUpdatedAt"], "2025-03-04T12:00:00.000Z");
    EXPECT_EQ(sent[1].json()["address"]["label"], "Annem");
    EXPECT_EQ(sent[1].json()["address"]["resolutionStatus"], "RESOLVED");
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->id, "c1");
}

TEST_F(ManualOrderTest, ANewAddressWithoutAPinIsSavedPending)
{
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(1200, 900));
    cloud.onJson("POST", "/restaurants/rest-1/customers/c1/addresses", wrap(savedCustomer()));
    std::optional<std::optional<cloud::Customer>> result;
    auto task = [](QWidget* context, cloud::Workspace& ws, std::optional<std::optional<cloud::Customer>>* out) -> QCoro::Task<void> {
        // No address is passed, which makes this the dialog for a new one.
        auto dialog = widgets::showCustomerAddressDialog(context, ws, *cloud::Customer::fromJson(savedCustomer()).record, std::nullopt);
        *out = co_await std::move(dialog);
    }(window->page, *workspace, &result);
    window->settle();
    auto* dialog = window->root->findChild<widgets::CustomerAddressDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(window->find<QLineEdit>(QStringLiteral("address-label"))->text(), QStringLiteral("Ev"));
    // Province and district arrive from the address context on their own. The deeper levels are
    // chosen only after that.
    ASSERT_TRUE(waitUntil([&] { return dialog->draft().value(QStringLiteral("district")) == QStringLiteral("Kadıköy"); }));
    // Spaces only, which must count as no name.
    typeInto(QStringLiteral("address-label"), QStringLiteral("   "));
    uitest::click(window->find<ui::AppButton>(QStringLiteral("address-save")));
    window->settle();
    cloud.passMarker();
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/customers/c1/addresses"), 0) << "a blank name blocks the save";

    typeInto(QStringLiteral("address-label"), QStringLiteral("İş"));
    dialog->draft().choose(2, {{"label", "Caferağa"}});
    // Chosen by label, without a point. Unlike an order, a saved address may go without one and is
    // marked as pending.
    dialog->draft().choose(3, {{"label", "Moda Caddesi"}});
    uitest::click(window->find<ui::AppButton>(QStringLiteral("address-save")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const Json body = cloud.requests("POST", "/restaurants/rest-1/customers/c1/addresses")[0].json();
    // The point is sent as null and not left out; the list of keys below contains it.
    EXPECT_TRUE(body["point"].is_null());
    EXPECT_EQ(body["resolutionStatus"], "PENDING");
    EXPECT_EQ(body["pinSource"], "AUTOMATIC");
    EXPECT_EQ(body["expectedUpdatedAt"], "2025-03-01T10:00:00.000Z");
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> {"label", "fullText", "components", "point", "resolutionStatus", "pinSource", "deliveryNote",
                                               "expectedUpdatedAt"}));
}

TEST_F(ManualOrderTest, TheSavedCustomersDialogSearchesAndHidesADeletedCustomerAtOnce)
{
    // The same record under another id, name and number, so only these tell the two customers
    // apart in the search.
    Json second = savedCustomer();
    second["id"] = "c2";
    second["fullName"] = "Fatma Ayse Kılıç";
    second["phone"] = "0555 123 45 67";
    customers.push_back(second);
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(1200, 900));
    AnsweringDialogs dialogs(true);
    cloud.onJson("POST", "/restaurants/rest-1/customers/c2/anonymize", wrap({{"id", "c2"}}));
    std::vector<QString> removed;
    std::optional<std::optional<cloud::Customer>> result;
    // Captures nothing, like the dialog tests above, because the coroutine outlives the lambda
    // object.
    auto task = [](QWidget* context, cloud::Workspace& ws, std::vector<QString>* gone,
                   std::optional<std::optional<cloud::Customer>>* out) -> QCoro::Task<void> {
        // The third argument's callback is left empty; the fourth reports the id of each customer
        // that was deleted.
        auto dialog = widgets::showSavedCustomers(
            context, ws, {}, [gone](const QString& id) { gone->push_back(id); }, true);
        *out = co_await std::move(dialog);
    }(window->page, *workspace, &removed, &result);
    window->settle();
    auto* body = window->root->findChild<widgets::SavedCustomersDialog*>();
    ASSERT_NE(body, nullptr);
    // "123" is part of the second number, "0555 123 45 67". The first number has the digits
    // 1112233, which do not contain it.
    body->setQuery(QStringLiteral("123"));
    ASSERT_EQ(body->shownCustomers().size(), 1u);
    EXPECT_EQ(body->shownCustomers()[0].id, "c2");
    // The filter is taken off so that both rows are there again before one is deleted.
    body->setQuery(QString());
    uitest::click(window->find<QWidget>(QStringLiteral("saved-customer-delete-c2")));
    ASSERT_TRUE(waitUntil([&] { return removed.size() == 1u; }));
    window->settle();
    EXPECT_EQ(removed[0], QStringLiteral("c2"));
    // The cloud's list still holds both customers, as the handler never changes it. The row can
    // have gone only because the dialog hides it itself.
    EXPECT_EQ(body->shownCustomers().size(), 1u) << "gone before the reload";
    EXPECT_EQ(dialogs.asked[0].body, q("Fatma Ayse Kılıç silinsin mi? Geçmiş siparişler isimsiz kalır."));
    // Deleting also names the version it was based on, so a customer changed in the meantime is
    // not removed unseen.
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/customers/c2/anonymize")[0].json()["expectedUpdatedAt"], "2025-03-01T10:00:00.000Z");
    body->choose(body->shownCustomers()[0]);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->id, "c1");
}

// ----- layouts at phone width and on touch

namespace {

/// The shown controls inside `area` that do not lie within the width of its window and of the
/// area itself (cut at the sides).
QStringList cutControls(QWidget* area)
{
    // Collects names instead of a yes or no, so a failed comparison with the empty list tells
    // which controls are cut.
    QStringList cut;
    // Everything is compared in screen coordinates. The area may itself reach beyond the window,
    // so only the part that lies in both counts as visible.
    const QRect bounds = QRect(area->mapToGlobal(QPoint(0, 0)), area->size())
                             .intersected(QRect(area->window()->mapToGlobal(QPoint(0, 0)), area->window()->size()));
    for (QWidget* widget : area->findChildren<QWidget*>()) {
        // Hidden controls, and those without a width, cannot be seen to be cut.
        if (!widget->isVisibleTo(area) || widget->width() == 0)
            continue;
        // Plain containers are passed over: they may be wider than the view while the buttons,
        // fields and texts inside them still fit.
        if (!qobject_cast<ui::AppButton*>(widget) && !qobject_cast<ui::AppTextField*>(widget) && !qobject_cast<QLabel*>(widget))
            continue;
        const QRect rect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        // Only the sides count. A control above or below the visible part is reached by scrolling.
        if (rect.left() < bounds.left() || rect.right() > bounds.right())
            cut.append(widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName());
    }
    return cut;
}

} // namespace

// The menu and the saved customers open as wide as their dialogs allow on a desktop window and
// within the window on a phone-wide one, where the menu's categories move above its products.
TEST_F(ManualOrderTest, TheMenuAndSavedCustomersDialogsStayWithinAPhoneWideWindow)
{
    for (const QSize size : {QSize(420, 860), QSize(1366, 800)}) {
        SCOPED_TRACE(size.width());
        window.reset(); // the last round's view goes before its workspace
        open(size);
        QWidget* root = window->root.get();
        // Compares in the window's own coordinates, so it works for widgets at any depth.
        const auto inWindow = [&](QWidget* widget) { return root->rect().contains(QRect(widget->mapTo(root, QPoint(0, 0)), widget->size())); };
        const int inset = ui::currentTheme().dialogInset;

        // The button is usable only some time after the page opens, so the test waits for that and
        // not only for the button to appear.
        ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("open-products")) && shown(QStringLiteral("open-products"))->isEnabled(); }));
        uitest::click(shown(QStringLiteral("open-products")));
        QWidget* catalogue = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (catalogue = shown(QStringLiteral("product-catalog"))) != nullptr; }));
        window->settle(4);
        QWidget* categories = shown(QStringLiteral("catalog-categories"));
        QWidget* products = shown(QStringLiteral("catalog-products"));
        ASSERT_TRUE(categories && products);
        // The smaller of the dialog's own width and what the window leaves. At 420 pixels the
        // window decides; at 1366 the full 880 and its insets fit, as long as an inset is not
        // above 121.
        EXPECT_EQ(catalogue->width(), std::min(880 + 2 * inset, size.width() - 2 * inset));
        for (QWidget* widget : {catalogue, categories, products, shown(QStringLiteral("catalog-done"))})
            EXPECT_TRUE(inWindow(widget)) << widget->objectName().toStdString();
        // 600 only tells the test's two window sizes apart; it is not the dialog's own limit.
        if (size.width() < 600) {
            EXPECT_LE(categories->mapTo(root, QPoint(0, categories->height())).y(), products->mapTo(root, QPoint(0, 0)).y())
                << "the categories above the products";
        } else {
            EXPECT_LE(categories->mapTo(root, QPoint(categories->width(), 0)).x(), products->mapTo(root, QPoint(0, 0)).x())
                << "the categories beside the products";
        }
        uitest::click(shown(QStringLiteral("catalog-done")));
        // The menu must be gone before the next dialog opens, or the two would lie on top of each
        // other.
        ASSERT_TRUE(waitUntil([&] { return !shown(QStringLiteral("product-catalog")); }));

        // The result is not needed here, only the end of the dialog, so the coroutine drops it.
        auto task = [](QWidget* context, cloud::Workspace& ws) -> QCoro::Task<void> {
            auto showing = widgets::showSavedCustomers(context, ws, nullptr, nullptr, true);
            (void)co_await std::move(showing);
        }(window->page, *workspace);
        QWidget* saved = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (saved = shown(QStringLiteral("saved-customers"))) != nullptr; }));
        window->settle(4);
        EXPECT_EQ(saved->width(), std::min(620 + 2 * inset, size.width() - 2 * inset));
        for (QWidget* widget : {saved, shown(QStringLiteral("saved-customers-search")), shown(QStringLiteral("saved-customers-close"))})
            EXPECT_TRUE(widget && inWindow(widget)) << (widget ? widget->objectName().toStdString() : "missing");
        uitest::click(shown(QStringLiteral("saved-customers-close")));
        // Lets the coroutine finish before the loop takes the window away, since it works with
        // that window's page and the workspace.
        runTask(std::move(task));
    }
}

TEST_F(ManualOrderTest, TheLayoutFollowsThePageWidthAndTheShellsTabBar)
{
    open({1000, 900});
    // What the window adds around the page. With it the loop can give the page an exact width,
    // which a limit between 759 and 760 needs.
    const int margins = window->root->width() - view->width();
    struct Case {
        int pageWidth;
        features::manual_orders::ManualOrderView::Layout layout;
    };
    // Both sides of the limit, and then a clearly narrow page after the wide one, so the change
    // back is tested as well.
    for (const Case& c :
         {Case {759, features::manual_orders::ManualOrderView::Layout::narrow}, Case {760, features::manual_orders::ManualOrderView::Layout::wide},
          Case {600, features::manual_orders::ManualOrderView::Layout::narrow}}) {
        window->root->resize(c.pageWidth + margins, 900);
        window->settle();
        // If the window could not take the size, the layout check would be about another width, so
        // the test stops here.
        ASSERT_EQ(view->width(), c.pageWidth);
        EXPECT_EQ(view->layoutKind(), c.layout) << c.pageWidth;
        EXPECT_EQ(shown(QStringLiteral("manual-right-scroll")) != nullptr, c.layout == features::manual_orders::ManualOrderView::Layout::wide);
        EXPECT_EQ(shown(QStringLiteral("manual-phone-scroll")), nullptr);
        EXPECT_NE(shown(QStringLiteral("manual-summary-preparation")), nullptr) << "the desktop summary";
    }

    // Under the shell's floating tab bar the page turns to its touch layout, whatever its width.
    auto* inset = new ui::TabBarInset(false);
    window->page->layout()->addWidget(inset);
    // The running view is moved under the inset, as it is and without being made again.
    inset->setChild(view);
    inset->setActive(true);
    // 1000 pixels would give the wide layout by the rule above, so only the active tab bar can
    // explain the touch layout.
    window->root->resize(1000, 900);
    window->settle();
    EXPECT_EQ(view->layoutKind(), features::manual_orders::ManualOrderView::Layout::touch);
    EXPECT_NE(shown(QStringLiteral("manual-phone-scroll")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("manual-left-scroll")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("manual-summary-preparation")), nullptr) << "the phone summary replaces it";
    EXPECT_NE(shown(QStringLiteral("manual-summary-caption")), nullptr);
}

TEST_F(ManualOrderTest, OnAPhoneEverySectionStacksInOneColumnOverAPinnedSendBar)
{
    makeWorkspace();
    window = std::make_unique<uitest::Window>(QSize(390, 844));
    // The tab bar is active from the beginning here, so the page is laid out for touch the first
    // time and does not change over.
    auto* inset = new ui::TabBarInset(true);
    view = new features::manual_orders::ManualOrderView(*workspace, std::nullopt, 0, [this] { ++submitted; });
    inset->setChild(view);
    window->page->layout()->addWidget(inset);
    window->settle(6);
    ASSERT_EQ(view->layoutKind(), features::manual_orders::ManualOrderView::Layout::touch);

    auto* scroll = shown<ui::KeyboardSafeScroll>(QStringLiteral("manual-phone-scroll"));
    ASSERT_NE(scroll, nullptr);
    QWidget* content = scroll->widget();
    // The content must not be wider than the part that shows it, or the page could be pushed
    // sideways.
    EXPECT_LE(content->width(), scroll->viewport()->width()) << "no sideways scrolling";
    EXPECT_EQ(cutControls(scroll->viewport()), QStringList()) << "nothing cut at the sides";

    // The summary and the send button are pinned below the scroll, clear of the tab bar.
    QWidget* pinned = shown(QStringLiteral("manual-pinned-bar"));
    ASSERT_NE(pinned, nullptr);
    EXPECT_FALSE(content->isAncestorOf(pinned));
    // The bar keeps the height of the tab bar free below it. The check that follows makes sure
    // that this height is not simply zero.
    EXPECT_EQ(pinned->layout()->contentsMargins().bottom(), ui::TabBarInset::of(pinned));
    EXPECT_GT(ui::TabBarInset::of(pinned), 0);
    EXPECT_EQ(ui::TabBarInset::of(content), 0) << "the scroll's content is told that no tab bar covers it";
    ui::AppButton* submit = submitButton();
    ASSERT_NE(submit, nullptr);
    EXPECT_TRUE(pinned->isAncestorOf(submit));
    EXPECT_TRUE(submit->isVisibleTo(window->root.get()));
    EXPECT_TRUE(submit->shortcutText().isEmpty()) << "no shortcut hint on a phone";
    EXPECT_EQ(cutControls(pinned), QStringList());
    // With the on-screen keyboard open the bar keeps only 8 below it.
    ui::KeyboardMetrics::instance().setInset(300);
    window->settle();
    EXPECT_EQ(pinned->layout()->contentsMargins().bottom(), 8);
    // Takes the value set by hand back. The metrics are one object for the whole process, so a
    // height left in place would reach the tests after this one.
    ui::KeyboardMetrics::instance().setInset(-1);
    window->settle();
    EXPECT_EQ(pinned->layout()->contentsMargins().bottom(), ui::TabBarInset::of(pinned));

    // The phone summary: the total, then the collection and the preparation on one line.
    typeInto(QStringLiteral("manual-order-amount"), QStringLiteral("150"));
    uitest::click(shown(QStringLiteral("collection-CASH")));
    uitest::click(shown(QStringLiteral("prep-30")));
    window->settle();
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("manual-summary-total"))->text(), core::moneyOf(15000));
    // No collection amount was typed; the cash to collect follows the amount of the order.
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("manual-summary-caption"))->text(), q("Nakit ") + core::moneyOf(15000) + q(" · 30 dk"));
    uitest::click(shown(QStringLiteral("collection-NONE")));
    window->settle();
    EXPECT_EQ(window->find<QLabel>(QStringLiteral("manual-summary-caption"))->text(), q("Tahsilat yok · 30 dk"));

    // The same order goes out from the pinned button.
    AnsweringDialogs dialogs(true);
    chooseSavedCustomerByTyping();
    uitest::click(submitButton());
    ASSERT_TRUE(waitUntil([&] { return submitted == 1; }));
    EXPECT_EQ(cloud.count("POST", "/restaurants/rest-1/manual-orders"), 1);
    EXPECT_EQ(cloud.requests("POST", "/restaurants/rest-1/manual-orders")[0].json()["orderAmountKurus"], 15000);
    // Checked again because the customer card and the address choices have replaced the search and
    // bring longer texts with them.
    EXPECT_EQ(cutControls(scroll->viewport()), QStringList()) << "nothing cut with a customer and address chosen";

    // A picture of the page for a person to look at (not compared).
    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOTS"); !folder.isEmpty())
        window->root->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/manual_order_phone.png"));
}
