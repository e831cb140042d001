// The seeded floor that the hub (and the cloud's copy of the configuration) serve: the ready-made
// layout of the seeded restaurant, "Salon" with twelve tables and "Bahçe" with six, with their
// walls, doors, windows, counters and plants, so that the table plan shows a real floor.

#include "hub_payload.h"
#include "seed.h"

#include "pos/models/default_layout.h"
#include "pos/models/wire_enum.h"

namespace sandbox {

namespace {

const pos::PosDefaultLayout& layout()
{
    static const pos::PosDefaultLayout floor = pos::posDefaultLayout(QString::fromLatin1(kRestaurantId));
    return floor;
}

} // namespace

const std::vector<SeedTable>& seedTables()
{
    static const std::vector<SeedTable> tables = [] {
        std::vector<SeedTable> result;
        for (const pos::PosTable& table : layout().tables) {
            std::string areaName;
            for (const pos::PosArea& area : layout().areas) {
                if (area.id == table.areaId)
                    areaName = area.name.toStdString();
            }
            result.push_back({table.id.toStdString(), table.areaId.toStdString(), areaName, table.name.toStdString(), int(table.seats),
                              double(table.x), double(table.y), std::string(pos::wireText(table.shape)), int(table.w), int(table.h),
                              int(table.rotation)});
        }
        return result;
    }();
    return tables;
}

Json seedFloor(const char* list)
{
    Json result = Json::array();
    const std::string which(list);
    if (which == "areas") {
        for (const pos::PosArea& area : layout().areas)
            result.push_back(area.toJson());
    } else if (which == "tables") {
        for (const pos::PosTable& table : layout().tables)
            result.push_back(table.toJson());
    } else if (which == "floorItems") {
        for (const pos::PosFloorItem& item : layout().floorItems)
            result.push_back(item.toJson());
    }
    return result;
}

} // namespace sandbox
