#pragma once

// A ready-made floor plan ("Salon" and "Bahçe" with their tables and decor) for a restaurant
// that has no plan yet. Every identifier is derived from the restaurant id, so building the
// template again for the same restaurant gives the same identifiers.

#include "pos/models/config.h"

#include <QList>
#include <QString>

namespace pos {

struct PosDefaultLayout {
    QList<PosArea> areas;
    QList<PosTable> tables;
    QList<PosFloorItem> floorItems;
};

[[nodiscard]] PosDefaultLayout posDefaultLayout(const QString& restaurantId);
/// A UUID-shaped (version 8, RFC variant) identifier from the SHA-256 of the restaurant id and key.
[[nodiscard]] QString posDefaultLayoutId(const QString& restaurantId, const QString& key);

} // namespace pos
