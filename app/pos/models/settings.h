#pragma once

// The restaurant-wide rules of the point of sale, kept in the configuration's "settings".

#include "pos/models/check.h"
#include "pos/models/wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

/// A ready-made discount. `value` is kuruş for `amount`, whole percent for `percent`.
struct PosDiscountPreset {
    QString id;
    QString name;
    PosDiscountKind kind = PosDiscountKind::unknown;
    qint64 value = 0;

    static PosDiscountPreset fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// An id, a name of at least 2 characters without the blanks around it, a value of at least 1,
    /// and an amount, or a percent of at most 100.
    [[nodiscard]] bool valid() const;
    friend bool operator==(const PosDiscountPreset&, const PosDiscountPreset&) = default;
};

struct PosSettings {
    qint64 defaultVatRatePercent = 10;
    qint64 businessDayStartHour = 4;
    std::optional<QString> defaultStationId;
    std::optional<QString> receiptPrinterId;
    QString receiptHeader;
    QString receiptFooter = QStringLiteral("Bilgi fişidir. Mali değeri yoktur.");
    QList<PosPaymentMethod> paymentMethods {PosPaymentMethod::cash,     PosPaymentMethod::card,      PosPaymentMethod::mealVoucher,
                                            PosPaymentMethod::transfer, PosPaymentMethod::onAccount, PosPaymentMethod::other};
    /// The wire values of the `unknown` entries of `paymentMethods`, in their order: the n-th
    /// unknown entry is written back as the n-th of these (one without a value is left out).
    QList<Json> unknownPaymentMethods;
    QStringList mealVoucherBrands {
        QStringLiteral("Edenred (Ticket)"), QStringLiteral("Pluxee (Sodexo)"), QStringLiteral("Multinet"), QStringLiteral("Setcard"),
        QStringLiteral("Metropol"),         QStringLiteral("Tokenflex"),       QStringLiteral("Paye")};
    QStringList voidReasons {QStringLiteral("Müşteri vazgeçti"), QStringLiteral("Yanlış giriş"), QStringLiteral("Ürün bozuk"),
                             QStringLiteral("Geç kaldı")};
    QStringList discountReasons {QStringLiteral("Müdavim"), QStringLiteral("Personel"), QStringLiteral("Kampanya")};
    QStringList complimentaryReasons {QStringLiteral("Müdavim"), QStringLiteral("Şikâyet"), QStringLiteral("Personel"), QStringLiteral("Tadım")};
    qint64 kitchenYellowAfterMinutes = 10;
    qint64 kitchenRedAfterMinutes = 20;
    bool waiterSeesAllTables = true;
    bool waitersCanTakePayment = false;
    bool cashiersCanDiscount = false;
    bool requireGuestCount = false;
    bool printBillOnRequest = true;
    QList<PosDiscountPreset> discountPresets; // only valid presets
    QStringList quickProductIds; // never empty texts

    static PosSettings fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// The one shared default: what an empty object reads as.
    static const PosSettings& defaults();
    friend bool operator==(const PosSettings&, const PosSettings&) = default;
};

} // namespace pos
