#pragma once

#include "base/format.h"
#include "base/json.h"

#include <QString>

#include <optional>

namespace domain {

/// Great-circle distance in metres on a sphere of the mean Earth radius.
[[nodiscard]] double haversineMeters(const core::MapPoint& a, const core::MapPoint& b);

/// "990 m", "1,2 km", "13 km"; none for a value that is not a finite non-negative number.
[[nodiscard]] std::optional<QString> formatDistance(double meters);

/// The order's route distance as the cloud measured it, else "~" and the straight line between
/// its pickup and drop-off points; none when neither is known.
[[nodiscard]] std::optional<QString> orderDistanceLabel(const Json& order);

/// A point object read as a place, or none when unreadable or exactly at 0, 0 (what a missing
/// pin is stored as).
[[nodiscard]] std::optional<core::MapPoint> knownPoint(const Json& value);

} // namespace domain
