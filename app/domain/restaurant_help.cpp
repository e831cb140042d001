/*
 * Keeps the help guide in one static object and turns an entry of it into a title and parts that a
 * view can show. A document comes in through load or use, each use replacing the whole guide, and
 * of reads the guide afresh on each call. Until a document is in, look-ups find no entry. The part
 * written in code is joined to an entry at look-up and is not stored in the guide.
 */
#include "domain/restaurant_help.h"

#include "domain/contracts_asset.h"

#include <algorithm>

namespace domain {

namespace {

Json& guide()
{
    static Json value = Json::object();
    return value;
}

QString partText(const Json& part, std::string_view key)
{
    const Json& value = core::field(part, key);
    return value.is_null() ? QString() : core::textOf(value);
}

Json point(double x, double y)
{
    return Json::array({x, y});
}

} // namespace

void RestaurantHelp::load()
{
    // use would swap the guide for an empty object here, so a document that is no object is
    // stopped before it.
    const Json document = readContractsAsset();
    if (document.is_object())
        use(document);
}

void RestaurantHelp::use(const Json& document)
{
    const Json& value = core::field(document, "guide");
    guide() = value.is_object() ? value : Json::object();
}

Json RestaurantHelp::entries()
{
    return core::objAt(guide(), "RESTAURANT_HELP");
}

void RestaurantHelp::clear()
{
    guide() = Json::object();
}

std::vector<RestaurantHelpPart> builtInHelpParts(const QString& key)
{
    if (key != QLatin1String("callCourier"))
        return {};
    // The route's ends repeat the places of the restaurant (30, 36) and the dropoff (82, 20); move
    // them together or the line misses its markers.
    Json route = {{"kind", "route"}, {"points", Json::array({point(30, 36), point(82, 20)})}};
    Json courier = {{"kind", "courier"}, {"at", point(12, 52)}, {"muted", true}};
    Json restaurant = {{"kind", "restaurant"}, {"at", point(30, 36)}};
    Json dropoff = {{"kind", "dropoff"}, {"at", point(82, 20)}};
    Json label = {{"kind", "label"}, {"at", point(56, 40)}, {"text", "Kendiniz götürün"}};
    return {{QStringLiteral("Kontör"),
             QString(),
             QStringLiteral("Kontör bittiğinde kurye çağrılamaz; siparişi kendiniz götürebilirsiniz."),
             {route, courier, restaurant, dropoff, label}}};
}

std::optional<RestaurantHelpEntry> RestaurantHelp::of(const QString& key)
{
    const Json all = entries();
    const Json entry = core::objAt(all, core::toStd(key));
    RestaurantHelpEntry out;
    out.title = partText(entry, "title");
    for (const Json& part : core::rowsAt(entry, "parts")) {
        RestaurantHelpPart built {partText(part, "heading"), partText(part, "value"), partText(part, "text"), core::rowsAt(part, "shapes")};
        out.parts.push_back(std::move(built));
    }
    // Tested before the built-in parts are added, so a built-in part alone cannot bring an entry
    // to life.
    if (out.title.isEmpty() || out.parts.empty())
        return std::nullopt;
    for (RestaurantHelpPart& extra : builtInHelpParts(key)) {
        // Parts are matched by text alone: an asset part with the same text keeps the built-in one
        // out, even under another heading.
        const bool present = std::any_of(out.parts.begin(), out.parts.end(), [&](const RestaurantHelpPart& part) { return part.text == extra.text; });
        if (!present)
            out.parts.push_back(std::move(extra));
    }
    return out;
}

} // namespace domain
