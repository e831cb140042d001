#pragma once

// The collision index of one placing frame: boxes of placed labels filed in 128-pixel cells of the
// viewport (with a margin). A label is placed only when none of its boxes meets a stored one;
// boxes that only touch do not meet. Frames that replay the last placement use an index that
// accepts everything and stores nothing.

#include <QRectF>
#include <QSizeF>

#include <unordered_map>
#include <vector>

namespace maps {

class CollisionIndex final {
public:
    static constexpr double kCell = 128;
    static constexpr double kOffset = 512;

    /// A testing index for a viewport.
    explicit CollisionIndex(const QSizeF& viewport);
    /// The index that accepts every box and stores nothing.
    [[nodiscard]] static CollisionIndex acceptAll();

    [[nodiscard]] bool isAcceptAll() const { return m_acceptAll; }
    /// Stores all boxes and answers true when none collides with a stored box; else stores nothing.
    bool tryPlaceAll(const std::vector<QRectF>& boxes);
    [[nodiscard]] std::size_t storedCount() const { return m_stored; }

    /// Whether two boxes overlap by more than an edge.
    [[nodiscard]] static bool collide(const QRectF& a, const QRectF& b)
    {
        return a.right() > b.left() && a.left() < b.right() && a.bottom() > b.top() && a.top() < b.bottom();
    }

private:
    CollisionIndex() = default;

    template <typename Visit>
    void eachCell(const QRectF& box, Visit&& visit) const;

    std::unordered_map<qint64, std::vector<QRectF>> m_cells;
    qint64 m_stride = 1;
    qint64 m_rows = 1;
    bool m_acceptAll = false;
    std::size_t m_stored = 0;
};

} // namespace maps
