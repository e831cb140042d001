/*
 * Reads a courier, whose id is the one thing it must have.
 */
#include "cloud/courier.h"

namespace cloud {

RecordRead<Courier> Courier::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<Courier>::failed(QStringLiteral("not an object"));
    Courier courier;
    courier.id = recordText(json, "id");
    // Trimmed for the test alone: an id of blanks is refused, an accepted one stays untrimmed.
    if (courier.id.trimmed().isEmpty())
        return RecordRead<Courier>::failed(QStringLiteral("no id"));
    if (const Json& name = core::field(json, "fullName"); name.is_string())
        courier.fullName = recordText(json, "fullName");
    return RecordRead<Courier>::ok(std::move(courier));
}

} // namespace cloud
