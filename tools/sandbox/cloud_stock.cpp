// The cloud's side of the point-of-sale stock: the seed cards and recipes of the configuration,
// and the movements the hub pushed up, read one card at a time, newest first, in pages whose
// cursor ("before") is the id of the last movement of the previous page.

#include "cloud.h"
#include "seed.h"

#include <httplib.h>

#include <algorithm>

namespace sandbox {

// Levels are in thousandths of the card's unit: 2000 on a KG card is 2 kg, and 24000 on a PIECE
// card is 24 bottles. A card without criticalLevelMilli has no such level set. The ids are what
// seedStockRecipes refers to, so both must change together.
Json seedStockCards()
{
    return Json::array({
        {{"id", "stock-kiyma"},
         {"name", "Dana kıyma"},
         {"unit", "KG"},
         {"criticalLevelMilli", 2000},
         {"autoSoldOut", true},
         {"active", true},
         {"sortOrder", 0}},
        {{"id", "stock-ayran"},
         {"name", "Ayran (şişe)"},
         {"unit", "PIECE"},
         {"criticalLevelMilli", 24000},
         {"autoSoldOut", true},
         {"active", true},
         {"sortOrder", 1}},
        {{"id", "stock-lavas"}, {"name", "Lavaş"}, {"unit", "PIECE"}, {"autoSoldOut", false}, {"active", true}, {"sortOrder", 2}},
        {{"id", "stock-tavuk"},
         {"name", "Tavuk but"},
         {"unit", "KG"},
         {"criticalLevelMilli", 1500},
         {"autoSoldOut", false},
         {"active", true},
         {"sortOrder", 3}},
    });
}

// Products are picked by position, so the seed list must hold at least seven, and reordering it
// would give a recipe to another dish. Quantities use the same thousandths as the cards: 180 is
// 0.18 kg, and 1000 is one piece.
Json seedStockRecipes()
{
    const auto& products = seedProducts();
    return Json::array({
        // İzgara Köfte: 180 g kıyma.
        {{"productId", products[0].id}, {"components", Json::array({{{"stockItemId", "stock-kiyma"}, {"quantityMilli", 180}}})}},
        // Tavuk Şiş: 200 g tavuk.
        {{"productId", products[1].id}, {"components", Json::array({{{"stockItemId", "stock-tavuk"}, {"quantityMilli", 200}}})}},
        // Adana Dürüm: 150 g kıyma and one lavaş.
        {{"productId", products[2].id},
         {"components",
          Json::array({{{"stockItemId", "stock-kiyma"}, {"quantityMilli", 150}}, {{"stockItemId", "stock-lavas"}, {"quantityMilli", 1000}}})}},
        // Ayran: one bottle.
        {{"productId", products[6].id}, {"components", Json::array({{{"stockItemId", "stock-ayran"}, {"quantityMilli", 1000}}})}},
    });
}

// Takes the lock itself and appends in the order received. Entries that are not objects are
// skipped silently; repeated ids are not looked for, and sorting is left to the read.
void Cloud::recordStockMovements(const Json& movements)
{
    std::lock_guard lock(m_mutex);
    for (const Json& movement : movements) {
        if (movement.is_object())
            m_stockMovements.push_back(movement);
    }
}

void Cloud::installStock(httplib::Server& server)
{
    using W = Write;
    route(server, "GET", R"(/pos/restaurants/([^/]+)/stock/movements)", W::none, [this](Call& call) {
        call.ownRestaurant();
        // httplib gives an empty text for a missing parameter, so missing and empty are refused
        // alike.
        const std::string itemId = call.request.get_param_value("stockItemId");
        if (itemId.empty())
            throw HttpError(400, "VALIDATION_ERROR", "Eksik alan: stockItemId.");
        qint64 limit = 50;
        if (call.request.has_param("limit")) {
            try {
                // std::stoll throws when no number can be read and when it overflows; both become
                // a 400. A readable number out of range is clamped afterwards, so 0 gives 1 and
                // 1000 gives 200.
                limit = std::stoll(call.request.get_param_value("limit"));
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
        // Times are compared as text, which follows real time only while the stamps share one
        // sortable format. Equal times fall back to the id, so the order is the same on each
        // request, and the cursor depends on that.
        std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
            return str(a, "at") != str(b, "at") ? str(a, "at") > str(b, "at") : str(a, "id") > str(b, "id");
        });
        std::size_t start = 0;
        if (call.request.has_param("before")) {
            const std::string before = call.request.get_param_value("before");
            const auto at = std::find_if(mine.begin(), mine.end(), [&](const Json& m) { return str(m, "id") == before; });
            // The page starts just after the cursor's movement. An unknown id starts at the end,
            // giving an empty page and no next cursor. Newer movements arriving between two
            // requests sort ahead of the cursor, so they do not shift the next page.
            start = at == mine.end() ? mine.size() : static_cast<std::size_t>(at - mine.begin()) + 1;
        }
        Json page = Json::array();
        std::size_t index = start;
        for (; index < mine.size() && page.size() < static_cast<std::size_t>(limit); ++index)
            page.push_back(mine[index]);
        // Set only while something is left: 120 movements at limit 50 give pages from 0, 50 and
        // 100, and the third one's nextBefore is null.
        const Json next = index < mine.size() && !page.empty() ? Json(str(page.back(), "id")) : Json(nullptr);
        return Json {{"movements", page}, {"nextBefore", next}};
    });
}

} // namespace sandbox
