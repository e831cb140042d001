// The hub's stock: the cards and recipes come from the cloud's configuration (the stock cards
// editor writes them there); a check line sent to the kitchen draws its recipe's components
// down as "CONSUMPTION" movements made by the hub itself; the movement history is read a card
// at a time, newest first. Levels a sale opens stay "not started" until an entry or a count.
// A card with "autoSoldOut" that runs out (a started level at or below zero) marks the products
// whose recipes use it sold out; when it is stocked again the hub takes back the marks it set.

#include "hub.h"
#include "hub_payload.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

namespace {

const Json* cardIn(const Json& cards, const std::string& id)
{
    for (const Json& card : cards) {
        if (card.is_object() && str(card, "id") == id)
            return &card;
    }
    return nullptr;
}

} // namespace

bool Hub::stockItemKnown(const std::string& id) const
{
    return cardIn(configJson().value("stockItems", Json::array()), id) != nullptr;
}

Json Hub::consumeStock(const Json& check, const std::vector<std::string>& firedLineIds)
{
    const Json config = configJson();
    const Json cards = config.value("stockItems", Json::array());
    const Json recipes = config.value("recipes", Json::array());
    const std::string now = nowIso();
    std::map<std::string, Json> levels;
    Json movements = Json::array();
    for (const Json& line : check["lines"]) {
        if (std::find(firedLineIds.begin(), firedLineIds.end(), str(line, "id")) == firedLineIds.end())
            continue;
        const qint64 portions = line.value("quantity", qint64(0));
        for (const Json& recipe : recipes) {
            if (!recipe.is_object() || str(recipe, "productId") != str(line, "productId"))
                continue;
            for (const Json& component : recipe.value("components", Json::array())) {
                const std::string itemId = str(component, "stockItemId");
                const Json* card = cardIn(cards, itemId);
                if (!card || !card->value("active", true))
                    continue;
                const qint64 quantity = component.value("quantityMilli", qint64(0)) * portions;
                if (quantity <= 0)
                    continue;
                Json& level = m_stockLevels[itemId];
                if (level.is_null()) {
                    level = {{"stockItemId", itemId},     {"levelMilli", 0},     {"startedAt", nullptr}, {"lastCountAt", nullptr},
                             {"lastMovementAt", nullptr}, {"hubEpoch", m_epoch}, {"version", 0},         {"updatedAt", now}};
                }
                const qint64 before = level["levelMilli"].get<qint64>();
                const qint64 after = before - quantity;
                level["levelMilli"] = after;
                level["lastMovementAt"] = now;
                level["version"] = level["version"].get<qint64>() + 1;
                level["updatedAt"] = now;
                Json movement = {{"id", newUuid()},
                                 {"stockItemId", itemId},
                                 {"kind", "CONSUMPTION"},
                                 {"quantityMilli", quantity},
                                 {"deltaMilli", -quantity},
                                 {"levelAfterMilli", after},
                                 {"unitCostKurus", nullptr},
                                 {"note", str(line, "name")},
                                 {"checkId", check["id"]},
                                 {"consumptionId", str(line, "id")},
                                 {"at", now},
                                 {"byUserId", "hub"}};
                m_stockMovements.push_back(movement);
                movements.push_back(movement);
                levels[itemId] = level;
            }
        }
    }
    if (movements.empty())
        return Json::object();
    Json changed = Json::array();
    for (const auto& [id, level] : levels)
        changed.push_back(level);
    m_cloud.recordStockMovements(movements);
    Json after = {{"stockLevels", changed}, {"stockMovements", movements}};
    if (Json marks = followAutoSoldOut(now); !marks.empty())
        after["soldOut"] = std::move(marks);
    return after;
}

Json Hub::followAutoSoldOut(const std::string& now)
{
    const Json config = configJson();
    const Json cards = config.value("stockItems", Json::array());
    // The cards that have run out and say so on their products: a level that was started by an
    // entry or a count (a sale alone says nothing about what is on the shelf) at zero or below.
    std::set<std::string> empty;
    for (const Json& card : cards) {
        if (!card.is_object() || !card.value("active", true) || card.value("autoSoldOut", false) != true)
            continue;
        const auto level = m_stockLevels.find(str(card, "id"));
        if (level != m_stockLevels.end() && !level->second["startedAt"].is_null() && level->second["levelMilli"].get<qint64>() <= 0)
            empty.insert(str(card, "id"));
    }
    Json marks = Json::array();
    for (const Json& recipe : config.value("recipes", Json::array())) {
        const std::string productId = recipe.is_object() ? str(recipe, "productId") : std::string();
        if (productId.empty() || !productById(productId))
            continue;
        bool runOut = false;
        for (const Json& component : recipe.value("components", Json::array()))
            runOut = runOut || (component.is_object() && empty.contains(str(component, "stockItemId")));
        const auto mark = m_soldOut.find(productId);
        const bool soldOut = mark != m_soldOut.end() && mark->second.value("soldOut", false) == true;
        if (runOut && !soldOut) {
            m_soldOut[productId] = {{"productId", productId}, {"soldOut", true}, {"at", now}, {"byUserId", "hub"}};
            m_autoSoldOut.insert(productId);
            marks.push_back(m_soldOut[productId]);
        } else if (!runOut && soldOut && m_autoSoldOut.contains(productId)) {
            // Only a mark the hub set itself; one a person set stays theirs to take back.
            m_soldOut[productId] = {{"productId", productId}, {"soldOut", false}, {"at", now}, {"byUserId", "hub"}};
            m_autoSoldOut.erase(productId);
            marks.push_back(m_soldOut[productId]);
        }
    }
    return marks;
}

void Hub::installStockRoutes(const DeviceRoute& route)
{
    // One card's movements, newest first, at most "limit" (1 to 200, 50 when absent).
    route("GET", "/hub/v1/stock/movements", [this](const httplib::Request& request, const Caller&) {
        const std::string itemId = request.get_param_value("stockItemId");
        if (itemId.empty())
            throw HttpError(400, "VALIDATION_ERROR", "Eksik alan: stockItemId.");
        qint64 limit = 50;
        if (request.has_param("limit")) {
            try {
                limit = std::stoll(request.get_param_value("limit"));
            } catch (...) {
                throw HttpError(400, "VALIDATION_ERROR", "Sayfa boyu okunamadı.");
            }
        }
        limit = std::clamp<qint64>(limit, 1, 200);
        std::vector<Json> mine;
        for (const Json& movement : m_stockMovements) {
            if (str(movement, "stockItemId") == itemId)
                mine.push_back(movement);
        }
        std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
            return str(a, "at") != str(b, "at") ? str(a, "at") > str(b, "at") : str(a, "id") > str(b, "id");
        });
        Json movements = Json::array();
        for (std::size_t i = 0; i < mine.size() && i < static_cast<std::size_t>(limit); ++i)
            movements.push_back(mine[i]);
        return Json {{"movements", movements}, {"nextBefore", nullptr}};
    });
}

} // namespace sandbox
