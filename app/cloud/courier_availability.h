#pragma once

// Whether the restaurant can call a courier now, as the courier availability endpoint tells it:
// the courier light's colour, the nearest courier's minutes and why calling is blocked.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>

namespace cloud {

struct CourierAvailability {
    /// "GREEN", "YELLOW" or "RED"; empty (or any other text) shows a grey light.
    QString tone;
    /// Minutes until the nearest courier; nothing unless the cloud sent a number.
    std::optional<double> minutes;
    /// Why no courier can be called ("PACKAGE_CREDITS_EXHAUSTED", ...); empty when nothing blocks.
    QString blockedReason;
    /// When the cloud checked, as it wrote it: tells one reading from the next.
    QString checkedAt;

    [[nodiscard]] bool packageCreditsExhausted() const { return blockedReason == QLatin1String("PACKAGE_CREDITS_EXHAUSTED"); }

    /// A record for an object; keys of the wrong type read as absent.
    [[nodiscard]] static RecordRead<CourierAvailability> fromJson(const Json& json);
    bool operator==(const CourierAvailability&) const = default;
};

} // namespace cloud
