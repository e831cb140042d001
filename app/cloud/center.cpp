/*
 * Reads a center leniently: a text that is missing or mistyped stays empty and does not fail the
 * record.
 */
#include "cloud/center.h"

#include "base/center_name.h"

namespace cloud {

QString Center::displayName() const
{
    return core::centerDisplayName(name);
}

RecordRead<Center> Center::fromJson(const Json& json)
{
    if (json.is_null())
        return RecordRead<Center>::ok(Center {});
    if (!json.is_object())
        return RecordRead<Center>::failed(QStringLiteral("not an object"));
    Center center;
    center.id = recordText(json, "id");
    center.name = recordText(json, "name");
    center.logoUrl = recordText(json, "logoUrl");
    center.supportPhone = recordText(json, "supportPhone");
    center.operationsSetupStatus = recordText(json, "operationsSetupStatus");
    // `loaded()` looks at `raw` alone, so without this copy a center that was read would count as
    // not loaded.
    center.raw = json;
    return RecordRead<Center>::ok(std::move(center));
}

} // namespace cloud
