#pragma once

// One of the couriers the cloud lists for the restaurant: what an order's card shows of the
// courier who carries it.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

#include <optional>

namespace cloud {

struct Courier {
    QString id;
    /// Nothing when the cloud sent no name: the order then reads as waiting for a courier.
    std::optional<QString> fullName;

    /// A record for an object with a non-empty text "id"; a name that is no text reads as none.
    [[nodiscard]] static RecordRead<Courier> fromJson(const Json& json);
    bool operator==(const Courier&) const = default;
};

} // namespace cloud
