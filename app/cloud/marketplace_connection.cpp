/*
 * Reads a marketplace store connection from JSON and picks the name to show for it. An object
 * without a usable id is refused, while other unusable values leave their fields empty or unset.
 */
#include "cloud/marketplace_connection.h"

namespace cloud {

namespace {

/// Store numbers come as texts from some marketplaces and as whole numbers from others.
QString storeIdText(const Json& value)
{
    // The number 4821 becomes "4821"; a fraction or a boolean gives an empty text.
    if (value.is_number_integer())
        return core::textOf(value);
    return value.is_string() ? core::textOf(value) : QString();
}

} // namespace

QString MarketplaceConnection::storeName() const
{
    // Trimming before the test lets a blank name fall through: "  " as display name and " Merkez "
    // as external name give "Merkez".
    for (const QString* text : {&displayName, &externalStoreName, &externalStoreId}) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return {};
}

RecordRead<MarketplaceConnection> MarketplaceConnection::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<MarketplaceConnection>::failed(QStringLiteral("not an object"));
    MarketplaceConnection connection;
    connection.id = recordText(json, "id");
    if (connection.id.trimmed().isEmpty())
        return RecordRead<MarketplaceConnection>::failed(QStringLiteral("no id"));
    connection.provider = recordText(json, "provider");
    connection.status = recordText(json, "status");
    // Only a real boolean sets the flag. The text "false" leaves it unset, and open() then treats
    // an active store as open.
    if (const Json& open = core::field(json, "storeOpen"); open.is_boolean())
        connection.storeOpen = open.get<bool>();
    connection.storeClosedBy = recordText(json, "storeClosedBy");
    connection.displayName = recordText(json, "displayName");
    connection.externalStoreName = recordText(json, "externalStoreName");
    connection.externalStoreId = storeIdText(core::field(json, "externalStoreId"));
    connection.raw = json;
    return RecordRead<MarketplaceConnection>::ok(std::move(connection));
}

} // namespace cloud
