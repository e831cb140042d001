#pragma once

// The delivery center's fee tariff as the restaurant record carries it: the one-line summary of
// the settings hub and the lines of the read-only tariff dialog.

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace domain {

struct FeeBand {
    qint64 feeKurus = 0;
    qint64 upToMeters = 0;
    friend bool operator==(const FeeBand&, const FeeBand&) = default;
};

struct TariffLine {
    QString label;
    QString value;
    friend bool operator==(const TariffLine&, const TariffLine&) = default;
};

/// The usable distance bands (both fields numbers), sorted by distance.
[[nodiscard]] std::vector<FeeBand> deliveryFeeBands(const Json& restaurant);
/// "Mesafeye göre", the flat fee as money, or "—".
[[nodiscard]] QString feeTariffSummary(const Json& restaurant);
/// A distance in kilometres with at most one decimal ("2", "2,5").
[[nodiscard]] QString kilometresLabel(qint64 metres);
[[nodiscard]] std::vector<TariffLine> deliveryFeeLines(const Json& restaurant);
[[nodiscard]] std::vector<TariffLine> returnPricingLines(const Json& restaurant);
[[nodiscard]] std::optional<QString> returnPricingNote(const Json& restaurant);

} // namespace domain
