#pragma once

// The order site's and the sales statements' settings from the contracts asset, each with a
// built-in default, and the small order-site operations other screens and receipts call.

#include "base/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace domain {

struct OrderSiteImageLimits {
    qint64 maxBytes = 0;
    qint64 minWidth = 0;
    qint64 maxWidth = 0;
    qint64 minHeight = 0;
    qint64 maxHeight = 0;
    double minAspect = 0;
    double maxAspect = 0;

    bool operator==(const OrderSiteImageLimits&) const = default;
};

/// One money or text line of an order-site order.
struct OrderSiteLine {
    QString kind; ///< "SUBTOTAL", "DISCOUNT", "DELIVERY_FEE", "TOTAL", "PAYMENT" or "NOTE"
    QString label;
    std::optional<qint64> amountKurus; ///< on money lines
    std::optional<QString> text; ///< on "PAYMENT" and "NOTE" lines

    bool operator==(const OrderSiteLine&) const = default;
};

/// The "orderSite" and "sales" sections of the contracts asset. Both are empty until loaded and
/// stay empty when loading fails; every setting then gives its built-in default. Label maps are
/// JSON objects whose member order is the order of iteration.
class OrderSiteContracts {
public:
    /// Reads the packaged asset; any failure leaves the sections as they were.
    static void load();
    static void use(const Json& document);

    [[nodiscard]] static const Json& siteSection();
    /// Read by the sales statements for their own label tables.
    [[nodiscard]] static const Json& salesSection();

    [[nodiscard]] static QString sourceLabel();
    [[nodiscard]] static QString defaultDiscountLabel();
    [[nodiscard]] static Json doorPaymentLabels();
    [[nodiscard]] static QStringList accents();
    [[nodiscard]] static Json accentLabels();
    [[nodiscard]] static Json accentColors();
    [[nodiscard]] static QSet<QString> reservedSlugs();
    [[nodiscard]] static qint64 slugMin();
    [[nodiscard]] static qint64 slugMax();
    /// kind is "LOGO", "COVER" or "PRODUCT".
    [[nodiscard]] static OrderSiteImageLimits imageLimits(const QString& kind);
    [[nodiscard]] static qint64 minDeliveryMeters();
    [[nodiscard]] static qint64 maxDeliveryMeters();
    [[nodiscard]] static qint64 minPreparationMinutes();
    [[nodiscard]] static qint64 maxPreparationMinutes();
    [[nodiscard]] static qint64 maxOrderKurus();
    [[nodiscard]] static qint64 maxDeliveryFeeKurus();

    [[nodiscard]] static Json salesSourceLabels();
    [[nodiscard]] static Json salesPaymentLabels();
    [[nodiscard]] static qint64 salesDefaultLimit();
    [[nodiscard]] static qint64 maxRangeDays();
};

[[nodiscard]] bool isOrderSiteOrder(const Json& order);
/// The money and text lines of an order-site order; empty unless "subtotalKurus" is an integer.
[[nodiscard]] std::vector<OrderSiteLine> orderSiteReceiptLines(const Json& order);
/// "1.234,56 ₺", "−0,05 ₺" (minus sign U+2212); the short form drops ",00": "50.000 ₺".
[[nodiscard]] QString formatOrderSiteMoney(qint64 kurus, bool shortForm = false);
/// "Tarifeniz: 1,5 km'ye kadar 10 TL · 3 km'ye kadar 15 TL" or "Tarifeniz: 12,50 TL".
[[nodiscard]] QString restaurantHelpTariffLine(const Json& restaurant);

} // namespace domain
