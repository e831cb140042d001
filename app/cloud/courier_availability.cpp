/*
 * Turns one answer of the courier availability endpoint into a record; only a value that is no
 * object fails.
 */
#include "cloud/courier_availability.h"

namespace cloud {

RecordRead<CourierAvailability> CourierAvailability::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<CourierAvailability>::failed(QStringLiteral("not an object"));
    CourierAvailability availability;
    availability.tone = recordText(json, "tone");
    // Without a number, minutes stays unset, so a sent 0 can be told from no estimate.
    if (const Json& minutes = core::field(json, "minutes"); minutes.is_number())
        availability.minutes = minutes.get<double>();
    availability.blockedReason = recordText(json, "blockedReason");
    availability.checkedAt = recordText(json, "checkedAt");
    return RecordRead<CourierAvailability>::ok(std::move(availability));
}

} // namespace cloud
