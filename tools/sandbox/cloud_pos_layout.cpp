// The layout write's rule that the hub's open checks keep their tables: a saved layout may not
// leave out a table that has an open check (the user closes or moves the check first).

#include "cloud.h"
#include "hub.h"
#include "hub_payload.h"

#include <set>

namespace sandbox {

void Cloud::setOpenCheckTables(std::map<std::string, std::string> tables)
{
    std::lock_guard lock(m_openTablesMutex);
    m_openCheckTables = std::move(tables);
}

void Cloud::refuseRemovedOpenTables(const Json& body) const
{
    std::set<std::string> kept;
    const auto tables = body.find("tables");
    if (tables != body.end() && tables->is_array()) {
        for (const Json& table : *tables) {
            if (table.is_object() && table.contains("id") && table["id"].is_string())
                kept.insert(table["id"].get<std::string>());
        }
    }
    std::lock_guard lock(m_openTablesMutex);
    for (const auto& [id, name] : m_openCheckTables) {
        if (!kept.count(id)) {
            throw HttpError(409, "POS_TABLE_HAS_OPEN_CHECK",
                            "Masa " + name + " açık adisyonu olduğu için plandan kaldırılamaz. Önce adisyonu kapatın ya da başka masaya taşıyın.");
        }
    }
}

void Hub::publishOpenTables()
{
    std::map<std::string, std::string> open;
    for (const Json& check : m_checks) {
        if (str(check, "status") != "OPEN" || !check.contains("tableId") || !check["tableId"].is_string())
            continue;
        const std::string id = check["tableId"].get<std::string>();
        const SeedTable* table = tableById(id);
        open[id] = table ? table->name : id;
    }
    m_cloud.setOpenCheckTables(std::move(open));
}

} // namespace sandbox
