#pragma once

// The commercial rules of the order site: the delivery and payment form, the one site-wide
// discount, their local checks, the changes they send and the discount arithmetic.

#include "base/json.h"

#include <QString>

#include <optional>

namespace domain {

/// Money input text of kuruş: "15", "15,50", "1500" (no thousands separators).
[[nodiscard]] QString tlInput(qint64 kurus);

/// Kilometres of a radius with one decimal when it is not a whole number: "5", "2,5", "2,7".
[[nodiscard]] QString orderSiteKilometres(qint64 meters);
/// A slider value snapped to a multiple of 500 m (halves away from zero).
[[nodiscard]] qint64 orderSiteSnapMeters(double value);

/// The first problem of the delivery form's texts (trimmed here), or none.
[[nodiscard]] std::optional<QString> orderSiteDeliveryProblem(bool card, bool cash, const QString& fee, const QString& freeOver,
                                                              const QString& minOrder, const QString& preparation);

struct OrderSiteDeliveryForm {
    QString minOrder;
    QString fee;
    QString freeOver;
    QString preparation;
    qint64 radius = 5000;
    bool cash = true;
    bool card = true;
    /// "FOLLOW", "ON" or "OFF".
    QString autoAccept = QStringLiteral("FOLLOW");

    [[nodiscard]] static OrderSiteDeliveryForm fromSite(const Json& site);
    /// The changed keys; a text that cannot be read counts as changed (null), so that "Kaydet"
    /// can show its problem.
    [[nodiscard]] Json changes(const Json& site) const;
    [[nodiscard]] std::optional<QString> problem() const;
};

/// The stored automatic-acceptance choice: "ON" for true, "OFF" for false, else "FOLLOW".
[[nodiscard]] QString orderSiteAutoAcceptChoice(const Json& site);

struct OrderSiteDiscountForm {
    bool active = false;
    /// "PERCENT" or "AMOUNT".
    QString type = QStringLiteral("PERCENT");
    QString value;
    QString minBasket;
    QString label;

    [[nodiscard]] static OrderSiteDiscountForm fromSite(const Json& site);

    struct Built {
        Json discount;
        std::optional<QString> problem;
    };
    /// The discount object of the form and its first problem.
    [[nodiscard]] Built build() const;
    /// A discount with a problem always counts as changed; else the normal forms differ.
    [[nodiscard]] bool hasChanges(const Json& site) const;
};

/// The normal form two discounts are compared by.
[[nodiscard]] Json orderSiteDiscountNormal(const Json& discount);
/// The discount of a basket in kuruş.
[[nodiscard]] qint64 orderSiteDiscountKurus(qint64 basketKurus, const Json& discount);

struct OrderSitePricing {
    qint64 discountKurus = 0;
    qint64 totalKurus = 0;
};
/// The discount and what the customer pays for the basket (no delivery fee in it).
[[nodiscard]] OrderSitePricing orderSitePricing(const Json& discount, qint64 basketKurus);
/// "200 ₺ sepette müşteri 180 ₺ öder"
[[nodiscard]] QString orderSiteDiscountExample(const Json& discount);

} // namespace domain
