#pragma once

// The geometric and validating core of the floor layout editor: placing, moving, resizing,
// rotating, aligning, distributing and numbering the tables and floor items of one area, finding
// room for a new element, the smallest canvas that holds an area's content, and the check of a
// whole layout before it is saved. Every function is pure: it takes values and returns values.
//
// Conventions:
// - An element is a table or a floor item (`LayoutElement`); both are handled alike through
//   `layoutBoxOf` / `layoutWithBox`.
// - Canvas units; y grows downwards. An area without its own size is 1000 × 625.
// - Rounding is to the nearest whole number with halves away from zero; truncation drops the
//   fraction towards zero; containment against the canvas allows 1e-6 units beyond each edge.

#include "pos/models/config.h"
#include "pos/models/floor_geometry.h"

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>
#include <variant>

namespace pos {

using LayoutElement = std::variant<PosTable, PosFloorItem>;

enum class LayoutHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };
enum class LayoutAlign { left, centerX, right, top, centerY, bottom };

inline constexpr qint64 kLayoutDefaultWidth = 1000;
inline constexpr qint64 kLayoutDefaultHeight = 625;
inline constexpr qint64 kLayoutMoveGrid = 10;
inline constexpr qint64 kLayoutResizeGrid = 5;
inline constexpr qint64 kLayoutRotationStep = 45;
inline constexpr int kLayoutMostAreas = 20;
inline constexpr int kLayoutMostTables = 300;
inline constexpr int kLayoutMostItems = 500;
inline constexpr qint64 kLayoutSmallestCanvas = 400;
inline constexpr qint64 kLayoutLargestCanvas = 3000;

/// The horizontal and vertical factors (−1, 0, +1) of a handle.
[[nodiscard]] QPoint layoutHandleFactors(LayoutHandle handle);
/// The handle's name as used in control keys ("topLeft", "right", …).
[[nodiscard]] QString layoutHandleName(LayoutHandle handle);
/// The alignment's name as used in control keys ("left", "centerX", …).
[[nodiscard]] QString layoutAlignName(LayoutAlign align);

/// Rounds to the nearest whole number, halves away from zero.
[[nodiscard]] qint64 layoutRound(double value);
/// The area's canvas: its own width and height, else 1000 × 625.
[[nodiscard]] QSize layoutCanvasOf(const PosArea& area);

[[nodiscard]] QString layoutIdOf(const LayoutElement& element);
[[nodiscard]] QString layoutAreaOf(const LayoutElement& element);
[[nodiscard]] FloorBox layoutBoxOf(const LayoutElement& element);

struct LayoutBoxChange {
    std::optional<qint64> x;
    std::optional<qint64> y;
    std::optional<qint64> w;
    std::optional<qint64> h;
    std::optional<qint64> rotation;
};
/// A new element of the same kind with the given geometry replaced.
[[nodiscard]] LayoutElement layoutWithBox(const LayoutElement& element, const LayoutBoxChange& change);

/// value / grid, rounded, × grid.
[[nodiscard]] qint64 snapToGrid(double value, qint64 grid = kLayoutMoveGrid);
/// x ≥ 0, y ≥ 0 and the rotated bounds inside the canvas (a NaN coordinate never is).
[[nodiscard]] bool layoutPlaceable(const FloorBox& box, qint64 width, qint64 height);
/// The element itself when placeable, else a copy moved inside (size and rotation kept).
[[nodiscard]] LayoutElement layoutClamp(const LayoutElement& element, qint64 width, qint64 height);
/// The first position of the 20-unit scan (rows from the top, left to right) where a w × h box
/// overlaps none of the elements' rotated bounds; (0, 0) when there is none. Each row skips past
/// the elements that block a candidate instead of testing every 20-unit step.
[[nodiscard]] QPoint layoutFreeSpot(const QList<LayoutElement>& elements, qint64 w, qint64 h, qint64 width, qint64 height);
/// The same answer by testing every 20-unit step against every element (the reference scan).
[[nodiscard]] QPoint layoutFreeSpotByCells(const QList<LayoutElement>& elements, qint64 w, qint64 h, qint64 width, qint64 height);
/// Where a w × h box dropped at (x, y) goes: (x, y) itself when it overlaps none of the
/// elements' rotated bounds (touching is no overlap), else the nearest position on the move
/// grid inside the canvas that overlaps none; (x, y) when the canvas has no such position.
[[nodiscard]] QPoint layoutFreeSpotNear(const QList<LayoutElement>& elements, qint64 x, qint64 y, qint64 w, qint64 h, qint64 width, qint64 height);
/// The smallest canvas (at least 400 × 400) that holds the area's tables and items.
[[nodiscard]] QSize layoutMinimumCanvas(const QString& areaId, const QList<PosTable>& tables, const QList<PosFloorItem>& items);
/// The group as it was when the move began, moved by the total travel (dx, dy) and kept inside.
[[nodiscard]] QList<LayoutElement> layoutMoveGroup(const QList<LayoutElement>& elements, const LayoutElement& anchor, double dx, double dy,
                                                   qint64 width, qint64 height, bool snap = false);
/// The element as it was when the resize began, resized by the total travel; none when refused.
[[nodiscard]] std::optional<LayoutElement> layoutResize(const LayoutElement& element, LayoutHandle handle, QPointF displacement, qint64 width,
                                                        qint64 height, bool snap);
/// The element turned to the nearest 45° of `angle`; none when its turned bounds do not fit.
[[nodiscard]] std::optional<LayoutElement> layoutRotateTo(const LayoutElement& element, double angle, qint64 width, qint64 height);
[[nodiscard]] QList<LayoutElement> layoutAlign(const QList<LayoutElement>& elements, LayoutAlign align);
[[nodiscard]] QList<LayoutElement> layoutDistribute(const QList<LayoutElement>& elements, bool horizontal);
/// One more than the highest whole-number table name (from 0), or "Masa" beyond 12 characters.
[[nodiscard]] QString layoutNextTableName(const QList<PosTable>& tables);
/// One more than the highest whole-number table name of the other areas.
[[nodiscard]] qint64 layoutAutoNumberStart(const QList<PosTable>& tables, const QString& areaId);
/// The area's active tables in reading order, then its inactive ones, named start, start + 1, …
[[nodiscard]] QList<PosTable> layoutAutoNumber(const QList<PosTable>& tables, const QString& areaId, qint64 start);
/// Rows from top to bottom (a row tolerance of max(20, half the row's first table's height)),
/// each from left to right.
[[nodiscard]] QList<PosTable> layoutReadingOrder(const QList<PosTable>& tables);
/// The first problem of a layout as the user's message, or none.
[[nodiscard]] std::optional<QString> layoutProblem(const QList<PosArea>& areas, const QList<PosFloorItem>& items, const QList<PosTable>& tables);

} // namespace pos
