#pragma once

// Orders of every shape the order dialog draws (a manual order being prepared, a marketplace
// order waiting for its decision, a self-delivery on the road, a marketplace-fulfilled order with
// its stages and an outbound issue, an order-site order with its receipt lines, a delivered order
// with its courier's cash), and a fixture that serves them to the dialog's reads.

#include "board_fixture.h"

#include "features/orders/order_dialog.h"
#include "support/app_window.h"

#include <QLayout>
#include <QScrollArea>

#include <memory>
#include <string>

namespace order_dialog_testing {

using namespace board_testing;

/// `order` with the fields of `extra` set over its own.
inline Json withFields(Json order, const Json& extra)
{
    for (const auto& [key, value] : extra.items())
        order[key] = value;
    return order;
}

/// A product line; `options` and `note` make its detail lines.
inline Json productLine(const std::string& productId, const std::string& name, qint64 quantity, qint64 unitKurus, Json options = Json::array(),
                        Json note = nullptr)
{
    return {{"productId", productId},        {"productName", name},         {"name", name},
            {"quantity", quantity},          {"unitPriceKurus", unitKurus}, {"totalKurus", unitKurus * quantity},
            {"options", std::move(options)}, {"note", std::move(note)}};
}

inline Json threeLines()
{
    return Json::array(
        {productLine("p-lahmacun", "Lahmacun", 2, 9000, Json::array({{{"name", "Acı"}, {"quantity", 1}}})), productLine("p-ayran", "Ayran", 1, 2500),
         productLine("p-kunefe", "Künefe", 1, 14000, Json::array({{{"name", "Fıstık"}, {"quantity", 1}, {"removed", true}}}), "Sıcak olsun")});
}

/// A manual order being prepared: timer, preparation choices, "Paket hazır", split and
/// cancellation, three product lines and a delivery address with its note and distance.
inline Json preparing(qint64 version = 3, Json extra = Json::object())
{
    Json o = order("o1", version,
                   {{"customerName", "Ayşe Yılmaz"},
                    {"pickup", {{"fullText", "Caferağa Mah. No:20"}, {"point", {{"lat", 40.9871}, {"lng", 29.0267}}}}},
                    {"dropoff",
                     {{"fullText", "Moda Cad. No:5 D:3, Kadıköy/İstanbul"},
                      {"deliveryNote", "Zili çalmayın, arayın."},
                      {"point", {{"lat", 40.9801}, {"lng", 29.0301}}}}},
                    {"items", threeLines()},
                    {"notes", "Kapıda ödeme"},
                    {"collectionMethod", "CASH"},
                    {"orderAmountKurus", 34500},
                    {"deliveryFeeKurus", 2500}});
    return withFields(std::move(o), extra);
}

/// A marketplace order waiting for the restaurant's decision.
inline Json pendingMarketplace(qint64 version = 3, Json extra = Json::object())
{
    Json o = preparing(version, {{"source", "YEMEKSEPETI"},
                                 {"marketplaceProvider", "YEMEKSEPETI"},
                                 {"marketplaceDecision", "PENDING"},
                                 {"marketplaceDecisionDeadlineAt", "2025-03-05T09:04:00Z"},
                                 {"collectionMethod", "ONLINE"}});
    return withFields(std::move(o), extra);
}

/// A marketplace order the restaurant delivers itself, on the road.
inline Json selfDelivering(qint64 version = 3, Json extra = Json::object())
{
    Json o = preparing(version, {{"source", "YEMEKSEPETI"},
                                 {"marketplaceProvider", "YEMEKSEPETI"},
                                 {"marketplaceDecision", "ACCEPTED"},
                                 {"marketplaceFulfillment", "RESTAURANT_SELF"},
                                 {"status", "PICKED_UP"},
                                 {"readyAt", "2025-03-05T09:10:00Z"},
                                 {"preparedAt", "2025-03-05T08:58:00Z"},
                                 {"selfDeliveryStartedAt", "2025-03-05T08:58:30Z"},
                                 {"pickedUpAt", "2025-03-05T08:59:00Z"}});
    return withFields(std::move(o), extra);
}

/// A marketplace order its courier picks up: stages, money lines and a failed status update.
inline Json marketplaceFulfilled(qint64 version = 3, Json extra = Json::object())
{
    Json o = preparing(version, {{"source", "TRENDYOL_GO"},
                                 {"marketplaceProvider", "TRENDYOL_GO"},
                                 {"marketplaceDecision", "ACCEPTED"},
                                 {"marketplaceFulfillment", "MARKETPLACE_COURIER"},
                                 {"marketplacePackageStatus", "picking"},
                                 {"marketplaceSubtotalKurus", 38000},
                                 {"marketplaceDiscountKurus", 3500},
                                 {"marketplaceDiscountLabel", "Kampanya"},
                                 {"marketplaceOutboundIssue", {{"state", "FAILED"}, {"message", "Trendyol Go güncellemeyi almadı."}}}});
    return withFields(std::move(o), extra);
}

/// An order from the restaurant's order site: receipt lines, a customer note, a set ready time.
inline Json orderSite(qint64 version = 3, Json extra = Json::object())
{
    Json o = preparing(version, {{"source", "ORDER_SITE"},
                                 {"customerPhone", "+905551112233"},
                                 {"subtotalKurus", 33000},
                                 {"discountKurus", 1500},
                                 {"discountLabel", "Hoş geldin"},
                                 {"customerDeliveryFeeKurus", 3000},
                                 {"paymentKind", "CASH"},
                                 {"customerNote", "Acısız olsun lütfen"},
                                 {"readyAt", "2025-03-05T09:15:00Z"},
                                 {"activeCourierId", "courier-1"}});
    return withFields(std::move(o), extra);
}

/// A delivered order whose courier still holds its cash.
inline Json deliveredWithCash(qint64 version = 3, Json extra = Json::object())
{
    Json o = preparing(version, {{"status", "DELIVERED"},
                                 {"activeCourierId", "courier-1"},
                                 {"preparedAt", "2025-03-05T08:58:00Z"},
                                 {"pickedUpAt", "2025-03-05T08:59:00Z"},
                                 {"deliveredAt", "2025-03-05T09:00:00Z"}});
    return withFields(std::move(o), extra);
}

class OrderDialogFixture : public BoardFixture {
protected:
    /// Serves the order's reads (`order` for its own path, the customer summary, its courier's
    /// cash) and a restaurant that may deliver itself, then makes the workspace.
    void serve(const Json& first)
    {
        const std::string id = core::textAt(first, "id").toStdString();
        cloud.onJson(
            "GET", "/restaurants",
            wrap(Json::array(
                {{{"id", "rest-1"}, {"centerId", "center-1"}, {"status", "ACTIVE"}, {"name", "Köfte Evi"}, {"selfDeliveryEnabled", true}}})));
        cloud.onJson("GET", "/orders/" + id + "/customer-summary",
                     wrap({{"orderId", id}, {"fullName", "Ayşe Yılmaz"}, {"phone", "+90 555 111 22 33"}}));
        cloud.onJson("GET", "/restaurants/rest-1/orders/" + id + "/cash-return",
                     wrap({{"collectedKurus", 34500},
                           {"pendingKurus", 34500},
                           {"courierName", "Mehmet"},
                           {"restaurantCanConfirm", true},
                           {"returns", Json::array()}}));
        setActive(Json::array({first}));
        answer(first);
        makeWorkspace();
    }

    /// What the order's own path answers from now on.
    void answer(const Json& order) { cloud.onJson("GET", "/orders/" + core::textAt(order, "id").toStdString(), wrap(order)); }

    /// An empty window of the application's look. Making one applies the theme again, which
    /// polishes every widget anew and gives each the palette it had when first polished.
    static std::unique_ptr<testing_support::AppWindow> window(QSize size) { return std::make_unique<testing_support::AppWindow>(size, true); }

    /// A dialog of `order` alone in `window`, once its first read is in.
    features::orders::OrderDialog* showIn(testing_support::AppWindow& window, const Json& order)
    {
        auto* dialog = new features::orders::OrderDialog(*workspace, nullptr, order);
        window.page->layout()->addWidget(dialog);
        window.settle();
        EXPECT_TRUE(waitUntil([&] { return dialog->summary().has_value() && !dialog->busy(); }));
        window.settle();
        return dialog;
    }

    std::unique_ptr<testing_support::AppWindow> showDialog(const Json& order, QSize size, features::orders::OrderDialog*& dialog)
    {
        auto shown = window(size);
        dialog = showIn(*shown, order);
        return shown;
    }

    /// The dialog's scrolled content, whole.
    static QWidget* content(const features::orders::OrderDialog& dialog)
    {
        auto* scroll = dialog.findChild<QScrollArea*>();
        return scroll ? scroll->widget() : nullptr;
    }
};

} // namespace order_dialog_testing
