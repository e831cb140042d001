/*
 * Builds the starting floor plan of a restaurant: two areas, salon and bahce, filled with tables
 * and floor items from constant arrays. posDefaultLayout() passes those arrays to a Builder, which
 * turns each row into a record, appends it to one PosDefaultLayout and hands that over at the end.
 * Ids are derived from the restaurant id and a text key, so building again for the same restaurant
 * gives the same ids, and a table or item refers to its area by computing the area's id from the
 * same key.
 */
#include "pos/models/default_layout.h"

#include <QCryptographicHash>

#include <initializer_list>

namespace pos {

// Hashes the seed and shapes the first 32 hex digits as a UUID in 8-4-4-4-12 form. Any change to
// the seed text or to a key yields a different id, which would no longer match records kept under
// the old one.
QString posDefaultLayoutId(const QString& restaurantId, const QString& key)
{
    const QString seed = QStringLiteral("velmora-pos-default-layout:") + restaurantId + QLatin1Char(':') + key;
    QString hex = QString::fromLatin1(QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    // This is the UUID's version digit; version 8 is the one for application-defined content.
    hex[12] = QLatin1Char('8');
    static constexpr char kHex[] = "0123456789abcdef";
    const int v = QStringView(hex).mid(16, 1).toInt(nullptr, 16);
    // The UUID variant needs the top two bits to be 10, so the low two bits are kept and 8 is
    // added: f (15) gives 3 | 8 = 11, written b, and 5 gives 9.
    hex[16] = QLatin1Char(kHex[(v & 3) | 8]);
    return hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4) + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-')
           + hex.mid(20, 12);
}

namespace {

// The rows below are positional, so the field order must not change. The name is shown and is also
// part of the table's id, so renaming a table here gives it a new id.
struct TableSpec {
    const char* name;
    PosTableShape shape;
    int seats, x, y, w, h, rotation;
};

// The key goes into the item's id and must be unique within its area. Both areas use "wall-left",
// "wall-right" and "door"; the area prefix keeps their ids apart.
struct ItemSpec {
    const char* key;
    PosFloorItemKind kind;
    int x, y, w, h, rotation;
    const char* label; // nullptr: no label
};

constexpr TableSpec kSalonTables[] = {
    {"1", PosTableShape::rect, 6, 55, 190, 140, 80, 0},     {"2", PosTableShape::square, 4, 335, 190, 80, 80, 0},
    {"3", PosTableShape::square, 4, 585, 190, 80, 80, 0},   {"4", PosTableShape::rect, 6, 805, 190, 140, 80, 0},
    {"5", PosTableShape::square, 4, 85, 365, 80, 80, 0},    {"6", PosTableShape::round, 4, 330, 360, 90, 90, 0},
    {"7", PosTableShape::round, 4, 580, 360, 90, 90, 0},    {"8", PosTableShape::square, 4, 835, 365, 80, 80, 0},
    {"9", PosTableShape::square, 2, 70, 535, 70, 70, 90},   {"10", PosTableShape::square, 2, 220, 535, 70, 70, 90},
    {"11", PosTableShape::square, 2, 710, 535, 70, 70, 90}, {"12", PosTableShape::square, 2, 860, 535, 70, 70, 90},
};

constexpr TableSpec kBahceTables[] = {
    {"B1", PosTableShape::rect, 8, 170, 110, 200, 80, 0},   {"B2", PosTableShape::rect, 8, 630, 110, 200, 80, 0},
    {"B3", PosTableShape::round, 4, 125, 275, 100, 100, 0}, {"B4", PosTableShape::round, 4, 315, 275, 100, 100, 0},
    {"B5", PosTableShape::round, 4, 585, 275, 100, 100, 0}, {"B6", PosTableShape::round, 4, 775, 275, 100, 100, 0},
};

// The front edge is closed without gaps, each piece starting where the last one ends: 0+30,
// 30+300, 330+125, 455+90 (the door), 545+125, 670+300 and 970+30 reach 1000. Changing one width
// means moving its neighbours.
constexpr ItemSpec kSalonItems[] = {
    {"wall-back", PosFloorItemKind::wall, 0, 0, 1000, 10, 0, nullptr},
    {"wall-left", PosFloorItemKind::wall, 0, 0, 10, 625, 0, nullptr},
    {"wall-right", PosFloorItemKind::wall, 990, 0, 10, 625, 0, nullptr},
    {"wall-front-1", PosFloorItemKind::wall, 0, 615, 30, 10, 0, nullptr},
    {"window-left", PosFloorItemKind::window, 30, 615, 300, 10, 0, nullptr},
    {"wall-front-2", PosFloorItemKind::wall, 330, 615, 125, 10, 0, nullptr},
    {"door", PosFloorItemKind::door, 455, 535, 90, 90, 0, nullptr},
    {"wall-front-3", PosFloorItemKind::wall, 545, 615, 125, 10, 0, nullptr},
    {"window-right", PosFloorItemKind::window, 670, 615, 300, 10, 0, nullptr},
    {"wall-front-4", PosFloorItemKind::wall, 970, 615, 30, 10, 0, nullptr},
    {"wc", PosFloorItemKind::wc, 10, 10, 110, 90, 0, nullptr},
    {"kitchen", PosFloorItemKind::kitchen, 380, 10, 240, 85, 0, nullptr},
    {"servis", PosFloorItemKind::bar, 395, 95, 210, 55, 0, "Servis bankosu"},
    {"cay", PosFloorItemKind::bar, 880, 10, 110, 90, 0, "Çay ocağı"},
    {"kasa", PosFloorItemKind::cashier, 345, 550, 100, 55, 0, nullptr},
    {"pillar-left", PosFloorItemKind::pillar, 235, 390, 30, 30, 0, nullptr},
    {"pillar-right", PosFloorItemKind::pillar, 735, 390, 30, 30, 0, nullptr},
    {"plant-door", PosFloorItemKind::plant, 575, 562, 40, 40, 0, nullptr},
    {"plant-wc", PosFloorItemKind::plant, 135, 20, 36, 36, 0, nullptr},
    {"plant-cay", PosFloorItemKind::plant, 829, 20, 36, 36, 0, nullptr},
};

// The door sits on the top edge here and is turned by 180, while the salon's door ends at the
// bottom edge (535 + 90 = 625) with rotation 0.
constexpr ItemSpec kBahceItemsBeforeHedges[] = {
    {"wall-left", PosFloorItemKind::wall, 0, 0, 455, 10, 0, nullptr},
    {"door", PosFloorItemKind::door, 455, 0, 90, 90, 180, nullptr},
    {"wall-right", PosFloorItemKind::wall, 545, 0, 455, 10, 0, nullptr},
    {"door-label", PosFloorItemKind::text, 556, 16, 120, 26, 0, "Salon kapısı"},
};

constexpr ItemSpec kBahceItemsAfterHedges[] = {
    {"tree-left", PosFloorItemKind::plant, 235, 440, 70, 70, 0, nullptr},
    {"tree-right", PosFloorItemKind::plant, 695, 440, 70, 70, 0, nullptr},
    {"gate", PosFloorItemKind::text, 430, 585, 140, 28, 0, "Bahçe girişi"},
};

class Builder {
public:
    explicit Builder(const QString& restaurantId)
        : m_restaurantId(restaurantId)
    {
    }

    void area(const QString& key, const char* name, int sortOrder)
    {
        PosArea a;
        a.id = posDefaultLayoutId(m_restaurantId, key);
        a.name = QString::fromUtf8(name);
        a.sortOrder = sortOrder;
        a.active = true;
        // The coordinates in the arrays are written for this size: the salon's right wall ends at
        // 990 + 10 and its front wall at 615 + 10.
        a.width = 1000;
        a.height = 625;
        m_layout.areas.push_back(a);
    }

    template <std::size_t N>
    void tables(const QString& areaKey, const TableSpec (&specs)[N])
    {
        const QString areaId = posDefaultLayoutId(m_restaurantId, areaKey);
        for (const TableSpec& spec : specs) {
            PosTable t;
            t.name = QString::fromUtf8(spec.name);
            // Gives keys such as "salon/table/1"; the "/table/" part keeps them apart from item
            // keys, which follow the area directly.
            t.id = posDefaultLayoutId(m_restaurantId, areaKey + QStringLiteral("/table/") + t.name);
            t.areaId = areaId;
            t.seats = spec.seats;
            t.shape = spec.shape;
            t.x = spec.x;
            t.y = spec.y;
            t.w = spec.w;
            t.h = spec.h;
            t.rotation = spec.rotation;
            t.active = true;
            m_layout.tables.push_back(t);
        }
    }

    template <std::size_t N>
    void items(const QString& areaKey, const ItemSpec (&specs)[N])
    {
        for (const ItemSpec& spec : specs) {
            item(areaKey, QString::fromUtf8(spec.key), spec.kind, spec.x, spec.y, spec.w, spec.h, spec.rotation,
                 spec.label ? std::optional<QString>(QString::fromUtf8(spec.label)) : std::nullopt);
        }
    }

    // A row of 34 by 34 plants: for every x in order and, within it, every y in order.
    void hedge(const QString& areaKey, const QString& side, std::initializer_list<int> xs, std::initializer_list<int> ys)
    {
        // Plants are numbered from 1 in loop order and the number is part of the id, so inserting
        // a position in the middle shifts the ids of the plants after it.
        int n = 0;
        for (int x : xs) {
            for (int y : ys) {
                ++n;
                item(areaKey, QStringLiteral("hedge-%1-%2").arg(side).arg(n), PosFloorItemKind::plant, x, y, 34, 34, 0, std::nullopt);
            }
        }
    }

    // Moves the layout out of the builder, so it has to be the last call.
    PosDefaultLayout take() { return std::move(m_layout); }

private:
    void item(const QString& areaKey, const QString& key, PosFloorItemKind kind, int x, int y, int w, int h, int rotation,
              std::optional<QString> label)
    {
        m_layout.floorItems.push_back(PosFloorItem::make(posDefaultLayoutId(m_restaurantId, areaKey + QLatin1Char('/') + key),
                                                         posDefaultLayoutId(m_restaurantId, areaKey), kind, std::move(label), x, y, w, h, rotation));
    }

    QString m_restaurantId;
    PosDefaultLayout m_layout;
};

} // namespace

PosDefaultLayout posDefaultLayout(const QString& restaurantId)
{
    const QString salon = QStringLiteral("salon");
    const QString bahce = QStringLiteral("bahce");
    Builder builder(restaurantId);
    builder.area(salon, "Salon", 0);
    builder.area(bahce, "Bahçe", 1);
    builder.tables(salon, kSalonTables);
    builder.tables(bahce, kBahceTables);
    builder.items(salon, kSalonItems);
    builder.items(bahce, kBahceItemsBeforeHedges);
    // Steps of 74 leave 40 between plants that are 34 high.
    const auto sideRows = {60, 134, 208, 282, 356, 430, 504, 578};
    builder.hedge(bahce, QStringLiteral("left"), {14}, sideRows);
    // Mirrors the left row: 1000 - 14 - 34 = 952.
    builder.hedge(bahce, QStringLiteral("right"), {952}, sideRows);
    // The step of 74 is broken once, between 384 and 582. That leaves 418 to 582 open, where the
    // "Bahçe girişi" label stands from 430 to 570.
    builder.hedge(bahce, QStringLiteral("front"), {88, 162, 236, 310, 384, 582, 656, 730, 804, 878}, {578});
    builder.items(bahce, kBahceItemsAfterHedges);
    return builder.take();
}

} // namespace pos
