/*
 * Finds out whether a label's boxes are free and, if so, reserves them. Boxes are filed under
 * integer cell keys, so a test compares only boxes filed under the same keys. Testing and storing
 * walk cells through the same helper, and the accept-all index skips both.
 */
#include "map_tiles/labels/collision_index.h"

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

/// The cell of a coordinate, held within [−4, limit + 4]: cells far outside the view merge into
/// the outermost ones, which only adds boxes to compare.
qint64 cellOf(double v, qint64 limit)
{
    const double c = std::floor((v + CollisionIndex::kOffset) / CollisionIndex::kCell);
    if (std::isnan(c))
        return -4;
    return qint64(std::clamp(c, -4.0, double(limit + 4)));
}

} // namespace

CollisionIndex::CollisionIndex(const QSizeF& viewport)
    : m_stride(std::max<qint64>(1, qint64(std::ceil(viewport.width() / kCell)) + 4))
    , m_rows(std::max<qint64>(1, qint64(std::ceil(viewport.height() / kCell)) + 8))
{
}

CollisionIndex CollisionIndex::acceptAll()
{
    CollisionIndex index;
    index.m_acceptAll = true;
    return index;
}

template <typename Visit>
void CollisionIndex::eachCell(const QRectF& box, Visit&& visit) const
{
    const qint64 left = cellOf(box.left(), m_stride);
    const qint64 right = cellOf(box.right(), m_stride);
    const qint64 top = cellOf(box.top(), m_rows);
    const qint64 bottom = cellOf(box.bottom(), m_rows);
    for (qint64 row = top; row <= bottom; ++row) {
        for (qint64 column = left; column <= right; ++column) {
            // Columns can run past the stride, so cells of neighbouring rows may share a key: with
            // stride 12, row 1 column 12 and row 2 column 0 are both 24. This only adds
            // comparisons, as the real rectangles decide.
            if (!visit(row * m_stride + column))
                return;
        }
    }
}

bool CollisionIndex::tryPlaceAll(const std::vector<QRectF>& boxes)
{
    if (m_acceptAll)
        return true;
    // Every box is tested before one is stored, so a refused label leaves nothing behind. Boxes of
    // one call are not compared with each other.
    for (const QRectF& box : boxes) {
        bool hit = false;
        eachCell(box, [&](qint64 key) {
            const auto it = m_cells.find(key);
            if (it == m_cells.end())
                return true;
            for (const QRectF& stored : it->second) {
                if (collide(box, stored)) {
                    hit = true;
                    return false;
                }
            }
            return true;
        });
        if (hit)
            return false;
    }
    for (const QRectF& box : boxes) {
        eachCell(box, [&](qint64 key) {
            m_cells[key].push_back(box);
            return true;
        });
        ++m_stored;
    }
    return true;
}

} // namespace maps
