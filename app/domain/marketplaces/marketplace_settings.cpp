/*
 * Builds the encoded paths of the marketplace settings and reads loosely typed answers into fixed
 * forms: capability flags, display names and lists of usable connections. The paths nest, each
 * adding a part to the one before. Capability flags turn on only for a real JSON true, so missing
 * or malformed data switches a feature off. The menu list filters the ready list and so inherits
 * its conditions and order.
 */
#include "domain/marketplaces/marketplace_settings.h"

#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"

#include <QUrl>

#include <algorithm>

namespace domain {

namespace {

// The number 1 and the text "true" both read as false. The type check also keeps `get<bool>` from
// throwing on other types.
bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

} // namespace

QString marketplaceSegment(const QString& value)
{
    // A slash is encoded too, so an id cannot add a path level: "a/b c" becomes "a%2Fb%20c". The
    // encoded bytes are plain ASCII, which makes the Latin-1 conversion lossless.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!~*'()")));
}

QString marketplaceSegment(const Json& value)
{
    return marketplaceSegment(value.is_null() ? QString() : core::textOf(value));
}

QString marketplaceSettingsRoot(const cloud::Workspace& workspace)
{
    return workspace.integrationRoot() + QStringLiteral("/marketplace-settings");
}

QString marketplaceConnectionSettingsPath(const cloud::Workspace& workspace, const QString& connectionId)
{
    return marketplaceSettingsRoot(workspace) + QLatin1Char('/') + marketplaceSegment(connectionId);
}

MarketplaceCapabilities MarketplaceCapabilities::of(const Json& value)
{
    const Json object = core::obj(value);
    MarketplaceCapabilities caps;
    caps.pause = isTrue(core::field(object, "pause"));
    caps.indefiniteClose = isTrue(core::field(object, "indefiniteClose"));
    caps.workingHours = isTrue(core::field(object, "workingHours"));
    caps.deliveryTime = isTrue(core::field(object, "deliveryTime"));
    const Json& perDayValue = core::field(object, "workingHourSlotsPerDay");
    // A boolean is given the default of 1 here and never reaches `core::integer`.
    const qint64 perDay = perDayValue.is_boolean() ? 1 : core::integer(perDayValue, 1);
    // Clamping happens in 64 bits before the cast, so a huge number cannot wrap into a wrong int:
    // 5 gives 2 and -3 gives 0.
    caps.workingHourSlotsPerDay = static_cast<int>(std::clamp<qint64>(perDay, 0, 2));
    caps.hoursByVelmora = core::textOf(core::field(object, "workingHoursBy")) == QLatin1String("VELMORA")
                          && core::field(object, "workingHoursBy").is_string();
    const Json& areas = core::field(object, "deliveryAreas");
    const QString areaText = areas.is_null() ? QStringLiteral("NONE") : core::textOf(areas);
    // Only the two listed words pass through. An unknown word becomes "NONE", so code that reads
    // `deliveryAreas` after this has three values to handle.
    caps.deliveryAreas = (areaText == QLatin1String("TOGGLE") || areaText == QLatin1String("READ_ONLY")) ? areaText : QStringLiteral("NONE");
    caps.products = isTrue(core::field(object, "products"));
    caps.prices = isTrue(core::field(object, "prices"));
    caps.sections = isTrue(core::field(object, "sections"));
    caps.options = isTrue(core::field(object, "options"));
    caps.paymentMethods = isTrue(core::field(object, "paymentMethods"));
    return caps;
}

QString marketplaceSettingsName(const QString& provider)
{
    // The provider code and the shown name differ here: comparisons elsewhere must use
    // "UBER_EATS", not the display name.
    if (provider == QLatin1String("UBER_EATS"))
        return QStringLiteral("Trendyol Go");
    if (provider == QLatin1String("YEMEKSEPETI"))
        return QStringLiteral("Yemeksepeti");
    if (provider == QLatin1String("MIGROS_YEMEK"))
        return QStringLiteral("Migros Yemek");
    return provider;
}

QString marketplaceSettingsName(const Json& provider)
{
    return marketplaceSettingsName(provider.is_null() ? QString() : core::textOf(provider));
}

QString marketplaceSettingsLabel(const Json& object)
{
    const QString label = core::textAt(object, "label").trimmed();
    // A label made of blanks counts as missing and falls back to the provider's name.
    if (!label.isEmpty())
        return label;
    return marketplaceSettingsName(core::field(object, "provider"));
}

QString marketplaceUnsupportedLine(const QString& provider, const QString& section)
{
    // This one pair of provider and section has its own text; the others share a general line with
    // the provider's name filled in.
    if (provider == QLatin1String("YEMEKSEPETI") && section == QLatin1String("workingHours"))
        return mpText(QStringLiteral("yemeksepetiHoursInPanel"));
    return mpText(QStringLiteral("unsupportedSection"), Json {{"provider", core::toStd(marketplaceSettingsName(provider))}});
}

std::vector<Json> readyMarketplaceConnections(const std::optional<Json>& document)
{
    std::vector<Json> ready;
    if (!document)
        return ready;
    for (const Json& entry : core::rowsAt(*document, "connections")) {
        // An entry whose id is blank is left out even when ready, since the id is needed to build
        // its settings path. The entry is copied unchanged, so its id may still carry outer
        // spaces.
        if (isTrue(core::field(entry, "ready")) && !core::textAt(entry, "connectionId").trimmed().isEmpty())
            ready.push_back(entry);
    }
    return ready;
}

std::vector<Json> menuMarketplaceConnections(const std::optional<Json>& document)
{
    std::vector<Json> menus;
    for (const Json& entry : readyMarketplaceConnections(document)) {
        // Going through `MarketplaceCapabilities::of` applies the strict boolean rule, so
        // "products": 1 does not qualify.
        if (MarketplaceCapabilities::of(core::field(entry, "capabilities")).products)
            menus.push_back(entry);
    }
    return menus;
}

} // namespace domain
