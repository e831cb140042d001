/*
 * Keeps the layout being edited in three lists and runs each edit on them in memory. An edit first
 * checks whether it applies, then calls remember() to store the state before the change, then
 * alters the lists and emits changed(). Undo and redo swap whole copies of the lists through
 * restore(), while takeIn() starts afresh from a configuration and records the snapshot that
 * dirty() compares with. Geometry, naming and limits come from the layout functions; this code
 * decides when to apply them and keeps the selection, current area and invalid seat marks in step
 * with the lists.
 */
#include "pos/models/layout_draft.h"

#include "base/text.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"
#include "pos/models/wire_enum.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace pos {

namespace {

// Keeps the list order, which makes order part of the snapshot: the same tables in another order
// count as a change.
template <typename T>
Json jsonArray(const QList<T>& values)
{
    Json list = Json::array();
    for (const T& value : values)
        list.push_back(value.toJson());
    return list;
}

// A linear search that answers the first match, or -1 when the id is absent. Callers test for a
// negative result before they index.
template <typename T>
qsizetype indexById(const QList<T>& list, const QString& id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

// ----- palette entries

QString LayoutPaletteEntry::wire() const
{
    if (shape)
        return QString::fromLatin1(wireText(*shape).data(), qsizetype(wireText(*shape).size()));
    if (kind)
        return QString::fromLatin1(wireText(*kind).data(), qsizetype(wireText(*kind).size()));
    return {};
}

// Finds the entry by writing out each known value and comparing, so it accepts exactly the texts
// wire() produces for known values. Shapes are tried first, so a text common to both groups would
// give a shape.
std::optional<LayoutPaletteEntry> LayoutPaletteEntry::fromWire(const QString& text)
{
    for (PosTableShape shape : knownValues<PosTableShape>()) {
        if (table(shape).wire() == text)
            return table(shape);
    }
    for (PosFloorItemKind kind : knownValues<PosFloorItemKind>()) {
        if (item(kind).wire() == text)
            return item(kind);
    }
    return std::nullopt;
}

// ----- state

LayoutDraft::LayoutDraft(QObject* parent)
    : QObject(parent)
{
}

// Answers a copy of the current area, or none when no area is chosen or the chosen id is no longer
// in the list. Operations that need a canvas use this as their guard.
std::optional<PosArea> LayoutDraft::area() const
{
    if (!m_currentAreaId)
        return std::nullopt;
    const qsizetype i = indexById(m_areas, *m_currentAreaId);
    return i < 0 ? std::nullopt : std::optional<PosArea>(m_areas[i]);
}

QSize LayoutDraft::canvas() const
{
    const auto current = area();
    return current ? layoutCanvasOf(*current) : QSize(int(kLayoutDefaultWidth), int(kLayoutDefaultHeight));
}

QList<PosTable> LayoutDraft::areaTables() const
{
    QList<PosTable> result;
    if (!m_currentAreaId)
        return result;
    for (const PosTable& table : m_tables) {
        if (table.areaId == *m_currentAreaId)
            result.append(table);
    }
    return result;
}

QList<PosFloorItem> LayoutDraft::areaItems() const
{
    QList<PosFloorItem> result;
    if (!m_currentAreaId)
        return result;
    for (const PosFloorItem& item : m_items) {
        if (item.areaId == *m_currentAreaId)
            result.append(item);
    }
    return result;
}

// Walks the lists rather than the selection set, because a QSet has no dependable order and the
// first element serves as the leader in nudge(). Elements of other areas are included if they are
// selected.
QList<LayoutElement> LayoutDraft::selectedElements() const
{
    QList<LayoutElement> result;
    for (const PosFloorItem& item : m_items) {
        if (m_selection.contains(item.id))
            result.append(item);
    }
    for (const PosTable& table : m_tables) {
        if (m_selection.contains(table.id))
            result.append(table);
    }
    return result;
}

// The caller gets a copy; editing it changes nothing in the draft until it is handed to
// changeTable().
std::optional<PosTable> LayoutDraft::table(const QString& id) const
{
    const qsizetype i = indexById(m_tables, id);
    return i < 0 ? std::nullopt : std::optional<PosTable>(m_tables[i]);
}

std::optional<PosFloorItem> LayoutDraft::item(const QString& id) const
{
    const qsizetype i = indexById(m_items, id);
    return i < 0 ? std::nullopt : std::optional<PosFloorItem>(m_items[i]);
}

// ----- the page

void LayoutDraft::takeIn(const PosRestaurantConfig& config)
{
    m_areas = config.areas;
    // The stable sort keeps areas with equal sortOrder in the order they arrived. From here on the
    // list position is the real order, and sortOrder is only rewritten by sortedAreas().
    std::stable_sort(m_areas.begin(), m_areas.end(), [](const PosArea& a, const PosArea& b) { return a.sortOrder < b.sortOrder; });
    m_tables = config.tables;
    m_items = config.floorItems;
    m_savedTableIds.clear();
    for (const PosTable& table : m_tables)
        m_savedTableIds.insert(table.id);
    m_invalidSeatIds.clear();
    m_undo.clear();
    m_redo.clear();
    m_lastCoalesce.reset();
    m_notice.reset();
    // A reload keeps the user in the same area if it still exists; otherwise the first area is
    // chosen, or none if there are no areas.
    if (!m_currentAreaId || indexById(m_areas, *m_currentAreaId) < 0)
        m_currentAreaId = m_areas.isEmpty() ? std::nullopt : std::optional<QString>(m_areas.first().id);
    // Must run after the lists are replaced, since it drops selected ids that no longer occur in
    // them. With false, elements selected in other areas stay selected.
    keepSelectionIn(false);
    m_loaded = true;
    // Taken before the loop below moves any table. A table brought inside therefore differs from
    // the saved state and dirty() reports it, so that the correction can be saved.
    m_savedSnapshot = snapshot();
    int moved = 0;
    for (PosTable& table : m_tables) {
        const qsizetype a = indexById(m_areas, table.areaId);
        // A table whose area is not in the list has no canvas to be clamped to and is left as it
        // came.
        if (a < 0)
            continue;
        const QSize canvas = layoutCanvasOf(m_areas[a]);
        const LayoutElement clamped = layoutClamp(table, canvas.width(), canvas.height());
        // Only tables that the clamp really altered are counted, so the notice names the number
        // moved and stays away when every table already fitted.
        if (std::get<PosTable>(clamped) != table) {
            table = std::get<PosTable>(clamped);
            ++moved;
        }
    }
    if (moved > 0)
        m_notice = QStringLiteral("Alanın dışında kalan %1 masa içeri alındı. Kaydedin.").arg(moved);
    emitChanged();
}

// Numbers the areas by position on a copy: stored orders 0, 5, 5 come out as 0, 1, 2. As the
// snapshot uses this too, gaps in the incoming numbers do not make the draft look changed.
QList<PosArea> LayoutDraft::sortedAreas() const
{
    QList<PosArea> sorted = m_areas;
    for (qsizetype i = 0; i < sorted.size(); ++i)
        sorted[i].sortOrder = i;
    return sorted;
}

QString LayoutDraft::snapshot() const
{
    Json json = newObject(3);
    putJson(json, "areas", jsonArray(sortedAreas()));
    putJson(json, "tables", jsonArray(m_tables));
    putJson(json, "floorItems", jsonArray(m_items));
    return QString::fromStdString(json.dump());
}

// Compares content instead of setting a flag on each edit, so undoing back to the saved state
// makes the draft unchanged again. Invalid seat marks are checked separately because they are not
// part of the snapshot. Each call may serialise the whole layout.
bool LayoutDraft::dirty() const
{
    if (!m_loaded)
        return false;
    return !m_invalidSeatIds.isEmpty() || snapshot() != m_savedSnapshot;
}

// Qt lists share their data until one side is modified, so an entry is cheap to take and later
// edits of the draft do not reach into it.
LayoutDraft::Entry LayoutDraft::current() const
{
    return {m_areas, m_tables, m_items};
}

// Call this before changing the lists, as it stores them as they are now. Consecutive calls with
// the same key are stored once: five calls with "nudge" leave one entry, holding the state before
// the first. A call without a key stores each time and ends the run.
void LayoutDraft::remember(const std::optional<QString>& coalesce)
{
    if (coalesce && coalesce == m_lastCoalesce)
        return;
    m_lastCoalesce = coalesce;
    m_undo.append(current());
    // The history holds 100 entries; the 101st pushes out the oldest.
    while (m_undo.size() > kLayoutHistoryDepth)
        m_undo.removeFirst();
    // A new edit after an undo starts another course, so the undone states can no longer be
    // reached.
    m_redo.clear();
}

void LayoutDraft::restore(const Entry& entry)
{
    m_areas = entry.areas;
    m_tables = entry.tables;
    m_items = entry.floorItems;
    // Without this, an edit with the same key as the one just undone would be merged and get no
    // undo step of its own.
    m_lastCoalesce.reset();
    m_notice.reset();
    // The marks are not stored in history entries. Those whose table is absent from the restored
    // lists are dropped, or they would block saving for a table that no longer exists.
    QSet<QString> seats;
    for (const QString& id : std::as_const(m_invalidSeatIds)) {
        if (indexById(m_tables, id) >= 0)
            seats.insert(id);
    }
    m_invalidSeatIds = seats;
    if (!m_currentAreaId || indexById(m_areas, *m_currentAreaId) < 0)
        m_currentAreaId = m_areas.isEmpty() ? std::nullopt : std::optional<QString>(m_areas.first().id);
    keepSelectionIn(true);
    emitChanged();
}

void LayoutDraft::undo()
{
    if (m_undo.isEmpty())
        return;
    // The present state moves to the other stack before restore() overwrites it; redo() does the
    // same in reverse. Neither goes through remember(), which would clear the redo stack.
    m_redo.append(current());
    restore(m_undo.takeLast());
}

void LayoutDraft::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(current());
    restore(m_redo.takeLast());
}

// Rebuilds the selection from ids that still exist. With currentAreaOnly set and no current area
// the result is empty, since a string never equals an empty optional.
void LayoutDraft::keepSelectionIn(bool currentAreaOnly)
{
    QSet<QString> kept;
    for (const PosTable& table : m_tables) {
        if (m_selection.contains(table.id) && (!currentAreaOnly || table.areaId == m_currentAreaId))
            kept.insert(table.id);
    }
    for (const PosFloorItem& item : m_items) {
        if (m_selection.contains(item.id) && (!currentAreaOnly || item.areaId == m_currentAreaId))
            kept.insert(item.id);
    }
    m_selection = kept;
}

// An invalid seat field is reported ahead of any layout problem. The layout check then sees table
// names trimmed as requestLists() sends them, on a copy, so the names in the draft stay as typed.
std::optional<QString> LayoutDraft::validate() const
{
    if (!m_invalidSeatIds.isEmpty())
        return QStringLiteral("Kişi sayısı 1–40 olmalı.");
    QList<PosTable> trimmed = m_tables;
    for (PosTable& table : trimmed)
        table.name = jsTrim(table.name);
    return layoutProblem(sortedAreas(), m_items, trimmed);
}

LayoutDraft::Entry LayoutDraft::requestLists() const
{
    Entry lists {sortedAreas(), m_tables, m_items};
    for (PosArea& area : lists.areas)
        area.name = jsTrim(area.name);
    for (PosTable& table : lists.tables)
        table.name = jsTrim(table.name);
    for (PosFloorItem& item : lists.floorItems) {
        // An absent label stays absent, whereas a label of spaces becomes an empty text.
        if (item.label)
            item.label = jsTrim(*item.label);
    }
    return lists;
}

void LayoutDraft::setNotice(std::optional<QString> notice)
{
    m_notice = std::move(notice);
    emitChanged();
}

void LayoutDraft::setSnap(bool snap)
{
    m_snap = snap;
    emitChanged();
}

// The saved ids and the saved snapshot are left alone, so the new layout is still measured against
// the last configuration taken in. The current area falls to the first one because the old id may
// not occur in the new lists.
void LayoutDraft::useLayout(const Entry& layout)
{
    remember();
    m_areas = layout.areas;
    m_tables = layout.tables;
    m_items = layout.floorItems;
    m_invalidSeatIds.clear();
    m_selection.clear();
    m_currentAreaId = m_areas.isEmpty() ? std::nullopt : std::optional<QString>(m_areas.first().id);
    m_notice.reset();
    emitChanged();
    Q_EMIT fitRequested();
}

// ----- selection and the canvas

void LayoutDraft::setCurrentArea(const QString& areaId)
{
    m_currentAreaId = areaId;
    m_selection.clear();
    emitChanged();
    Q_EMIT fitRequested();
}

// Clearing the key makes the next edit a new undo step, so nudges before and after a canvas
// selection are not merged.
void LayoutDraft::select(QSet<QString> ids)
{
    m_selection = std::move(ids);
    m_lastCoalesce.reset();
    emitChanged();
}

void LayoutDraft::selectAll()
{
    QSet<QString> ids;
    for (const PosTable& table : areaTables())
        ids.insert(table.id);
    for (const PosFloorItem& item : areaItems())
        ids.insert(item.id);
    m_selection = ids;
    emitChanged();
}

void LayoutDraft::clearSelection()
{
    m_selection.clear();
    emitChanged();
}

// Stores the state once at the start. The steps of the gesture can then go through
// replaceElements(), which records nothing.
void LayoutDraft::beginGesture()
{
    m_lastCoalesce.reset();
    remember();
}

// ----- element operations

std::optional<QString> LayoutDraft::roomFor(int tables, int items) const
{
    // A total that exactly reaches the limit is allowed. A kind that is not being added is
    // skipped, so a full table list does not stop a floor item from being added.
    if (tables > 0 && m_tables.size() + tables > kLayoutMostTables)
        return QStringLiteral("En fazla 300 masa olabilir.");
    if (items > 0 && m_items.size() + items > kLayoutMostItems)
        return QStringLiteral("En fazla 500 plan öğesi olabilir.");
    return std::nullopt;
}

std::optional<QString> LayoutDraft::addEntry(const LayoutPaletteEntry& entry, std::optional<QPointF> point)
{
    const auto current = area();
    if (!current)
        return std::nullopt;
    if (auto refused = roomFor(entry.shape ? 1 : 0, entry.shape ? 0 : 1))
        return refused;
    const QSize canvas = layoutCanvasOf(*current);
    qint64 w = 80;
    qint64 h = 80;
    if (entry.shape && *entry.shape == PosTableShape::rect) {
        w = 140;
        h = 80;
    } else if (!entry.shape) {
        // A floor item takes the default size of its kind, cut down to the canvas when the area is
        // smaller. A rectangular table is 140 by 80, any other table 80 by 80.
        const auto size = floorItemDefaultSize(entry.kind.value_or(PosFloorItemKind::unknown));
        w = std::min<qint64>(size.first, canvas.width());
        h = std::min<qint64>(size.second, canvas.height());
    }
    qint64 x = 0;
    qint64 y = 0;
    // Only elements of the current area can stand in the way of the new one; those of other areas
    // lie on other canvases.
    QList<LayoutElement> taken;
    for (const PosTable& table : areaTables())
        taken.append(table);
    for (const PosFloorItem& item : areaItems())
        taken.append(item);
    if (point) {
        // The point is the centre of the drop and x and y are the top left corner: for a width of
        // 80 and a point at 200, the corner is 160 before it is snapped.
        x = snapToGrid(point->x() - double(w) / 2);
        y = snapToGrid(point->y() - double(h) / 2);
        // A drop onto a table or a plant lands on the nearest free spot instead of on top of it.
        // (A new element is unturned, so keeping it inside the canvas is a plain clamp.)
        x = std::clamp<qint64>(x, 0, std::max<qint64>(0, canvas.width() - w));
        // The inner maximum keeps the upper bound from falling below 0 when the element is larger
        // than the canvas; std::clamp is undefined for such reversed bounds.
        y = std::clamp<qint64>(y, 0, std::max<qint64>(0, canvas.height() - h));
        const QPoint spot = layoutFreeSpotNear(taken, x, y, w, h, canvas.width(), canvas.height());
        x = spot.x();
        y = spot.y();
    } else {
        const QPoint spot = layoutFreeSpot(taken, w, h, canvas.width(), canvas.height());
        x = spot.x();
        y = spot.y();
    }
    x = std::max<qint64>(x, 0);
    y = std::max<qint64>(y, 0);
    LayoutElement made;
    if (entry.shape) {
        PosTable table;
        table.id = newPosId();
        table.areaId = current->id;
        table.name = layoutNextTableName(m_tables);
        table.seats = *entry.shape == PosTableShape::rect ? 6 : 4;
        table.shape = *entry.shape;
        table.x = x;
        table.y = y;
        table.w = w;
        table.h = h;
        table.rotation = 0;
        table.active = true;
        made = table;
    } else {
        const PosFloorItemKind kind = entry.kind.value_or(PosFloorItemKind::unknown);
        made = PosFloorItem::make(newPosId(), current->id, kind,
                                  kind == PosFloorItemKind::text ? std::optional<QString>(QStringLiteral("Yazı")) : std::nullopt, x, y, w, h);
    }
    made = layoutClamp(made, canvas.width(), canvas.height());
    // Recorded only after the refusals above, so an addition that is turned down leaves no empty
    // undo step.
    remember();
    if (const auto* table = std::get_if<PosTable>(&made))
        m_tables.append(*table);
    else
        m_items.append(std::get<PosFloorItem>(made));
    m_selection = {layoutIdOf(made)};
    m_notice.reset();
    emitChanged();
    return std::nullopt;
}

// Copies each selected element 20 units right and down, under new ids, and selects the copies.
// Both limits are checked before anything is recorded, so either the whole selection is duplicated
// or nothing is.
std::optional<QString> LayoutDraft::duplicate()
{
    const auto current = area();
    if (!current || m_selection.isEmpty())
        return std::nullopt;
    const QList<LayoutElement> selected = selectedElements();
    int tables = 0;
    int items = 0;
    for (const LayoutElement& element : selected)
        (std::holds_alternative<PosTable>(element) ? tables : items) += 1;
    if (auto refused = roomFor(tables, 0))
        return refused;
    if (auto refused = roomFor(0, items))
        return refused;
    remember();
    const QSize canvas = layoutCanvasOf(*current);
    QList<PosTable> tableCopies;
    QList<PosFloorItem> itemCopies;
    QSet<QString> ids;
    for (const LayoutElement& element : selected) {
        const FloorBox box = layoutBoxOf(element);
        FloorBox moved = box;
        moved.x = double(layoutRound(box.x) + 20);
        moved.y = double(layoutRound(box.y) + 20);
        qint64 x = qint64(moved.x);
        qint64 y = qint64(moved.y);
        // A copy that would not fit at the offset is moved back by the clamp. For example, a
        // corner at 100, 50 goes to 120, 70 if that can be placed.
        if (!layoutPlaceable(moved, canvas.width(), canvas.height()))
            std::tie(x, y) = floorClampPosition(moved, canvas.width(), canvas.height());
        if (const auto* source = std::get_if<PosTable>(&element)) {
            PosTable copy = *source;
            copy.id = newPosId();
            // The copies made so far are passed along with the stored tables, since they join
            // m_tables only after the loop. Otherwise two copies in one run could be given the
            // same name.
            copy.name = layoutNextTableName(m_tables + tableCopies);
            copy.active = true;
            copy.x = x;
            copy.y = y;
            tableCopies.append(copy);
            ids.insert(copy.id);
        } else {
            PosFloorItem::Changes changes;
            changes.id = newPosId();
            changes.x = x;
            changes.y = y;
            PosFloorItem copy = std::get<PosFloorItem>(element).copyWith(changes);
            itemCopies.append(copy);
            ids.insert(copy.id);
        }
    }
    m_tables.append(tableCopies);
    m_items.append(itemCopies);
    m_selection = ids;
    emitChanged();
    return std::nullopt;
}

// The saved ids change only in takeIn(), so tables added or duplicated since then are not listed.
QList<PosTable> LayoutDraft::savedTablesInSelection() const
{
    QList<PosTable> saved;
    for (const PosTable& table : m_tables) {
        if (m_selection.contains(table.id) && m_savedTableIds.contains(table.id))
            saved.append(table);
    }
    return saved;
}

void LayoutDraft::removeSelection()
{
    if (m_selection.isEmpty())
        return;
    remember();
    m_tables.removeIf([this](const PosTable& table) { return m_selection.contains(table.id); });
    m_items.removeIf([this](const PosFloorItem& item) { return m_selection.contains(item.id); });
    // Must come before the selection is cleared. A mark left behind for a removed table would keep
    // dirty() true and validate() failing.
    m_invalidSeatIds.subtract(m_selection);
    m_selection.clear();
    m_notice.reset();
    emitChanged();
}

// Stores an edited copy under its id and ignores a table that is no longer there. The stored
// version shows what changed, which decides whether the copy must be fitted to a canvas before it
// is recorded.
void LayoutDraft::changeTable(const PosTable& copy, const std::optional<QString>& key)
{
    const auto stored = table(copy.id);
    if (!stored)
        return;
    PosTable changed = copy;
    if (changed.areaId == stored->areaId) {
        if (changed.shape != stored->shape || changed.w != stored->w) {
            const qsizetype a = indexById(m_areas, changed.areaId);
            const QSize size = a >= 0 ? layoutCanvasOf(m_areas[a]) : canvas();
            changed = std::get<PosTable>(layoutClamp(changed, size.width(), size.height()));
        }
    } else {
        // The table moves to another area, so it is fitted to the canvas of the target, which may
        // be smaller. The selection is cleared because the table leaves the area it was selected
        // in.
        const qsizetype a = indexById(m_areas, changed.areaId);
        if (a >= 0) {
            const QSize canvas = layoutCanvasOf(m_areas[a]);
            changed = std::get<PosTable>(layoutClamp(changed, canvas.width(), canvas.height()));
        }
        m_selection.clear();
    }
    remember(key);
    replaceElements({changed});
}

void LayoutDraft::changeItem(const PosFloorItem& copy, const std::optional<QString>& key)
{
    remember(key);
    replaceElements({copy});
}

// Records no history, so callers call remember() first. Elements are matched by id and unknown ids
// are skipped; nothing is added or removed. The notice is cleared and changed() is emitted even
// for an empty list.
void LayoutDraft::replaceElements(const QList<LayoutElement>& elements)
{
    for (const LayoutElement& element : elements) {
        if (const auto* table = std::get_if<PosTable>(&element)) {
            const qsizetype i = indexById(m_tables, table->id);
            if (i >= 0)
                m_tables[i] = *table;
        } else {
            const auto& item = std::get<PosFloorItem>(element);
            const qsizetype i = indexById(m_items, item.id);
            if (i >= 0)
                m_items[i] = item;
        }
    }
    m_notice.reset();
    emitChanged();
}

void LayoutDraft::rotateSelection(qint64 step)
{
    if (!area() || m_selection.isEmpty())
        return;
    const QSize canvas = this->canvas();
    QList<LayoutElement> turned;
    for (const LayoutElement& element : selectedElements()) {
        // An element that gives no result for the new angle keeps its present one while the others
        // turn. If none can turn, the method returns before recording an undo step.
        if (auto result = layoutRotateTo(element, double(layoutBoxOf(element).rotation + step), canvas.width(), canvas.height()))
            turned.append(*result);
    }
    if (turned.isEmpty())
        return;
    remember();
    replaceElements(turned);
}

QList<LayoutElement> LayoutDraft::keptOnCanvas(QList<LayoutElement> elements) const
{
    if (!area())
        return elements;
    const QSize canvas = this->canvas();
    for (LayoutElement& element : elements) {
        const FloorBox box = layoutBoxOf(element);
        // Elements that already fit keep their exact position, so the alignment is disturbed only
        // where the canvas edge requires it.
        if (!layoutPlaceable(box, canvas.width(), canvas.height())) {
            const auto [x, y] = floorClampPosition(box, canvas.width(), canvas.height());
            element = layoutWithBox(element, {.x = x, .y = y});
        }
    }
    return elements;
}

void LayoutDraft::align(LayoutAlign how)
{
    const QList<LayoutElement> selected = selectedElements();
    if (selected.size() < 2)
        return;
    remember();
    replaceElements(keptOnCanvas(layoutAlign(selected, how)));
}

void LayoutDraft::distribute(bool horizontal)
{
    const QList<LayoutElement> selected = selectedElements();
    // With two elements there is no middle one whose gap could be evened out, so at least three
    // are needed.
    if (selected.size() < 3)
        return;
    remember();
    replaceElements(keptOnCanvas(layoutDistribute(selected, horizontal)));
}

void LayoutDraft::nudge(qint64 dx, qint64 dy)
{
    if (!area() || m_selection.isEmpty())
        return;
    const QList<LayoutElement> selected = selectedElements();
    if (selected.isEmpty())
        return;
    // The shared key joins a run of nudges into one undo step, until another edit, an undo or a
    // canvas selection ends it.
    remember(QStringLiteral("nudge"));
    const QSize canvas = this->canvas();
    replaceElements(layoutMoveGroup(selected, selected.first(), double(dx), double(dy), canvas.width(), canvas.height(), false));
}

void LayoutDraft::setSeatValid(const QString& tableId, bool valid)
{
    if (valid)
        m_invalidSeatIds.remove(tableId);
    else
        m_invalidSeatIds.insert(tableId);
    emitChanged();
}

std::optional<QString> LayoutDraft::nameErrorOf(const PosTable& table) const
{
    const QString folded = core::trFold(jsTrim(table.name));
    // A blank name is not reported as a duplicate, so several unnamed tables do not flag each
    // other here.
    if (folded.isEmpty())
        return std::nullopt;
    for (const PosTable& other : m_tables) {
        // The table's own entry is skipped by id, since the argument may be an edited copy of it.
        // Names are trimmed on both sides, so "A1 " clashes with "A1" in the same area but not in
        // another.
        if (other.id != table.id && other.areaId == table.areaId && core::trFold(jsTrim(other.name)) == folded)
            return QStringLiteral("Bu bölümde aynı adlı bir masa var.");
    }
    return std::nullopt;
}

// ----- area operations

std::optional<QString> LayoutDraft::addArea(const QString& name)
{
    if (m_areas.size() >= kLayoutMostAreas)
        return QStringLiteral("En fazla 20 bölüm olabilir.");
    PosArea area;
    area.id = newPosId();
    area.name = name;
    // The new area goes to the end: with three areas present it gets 3, the next free position.
    area.sortOrder = m_areas.size();
    area.active = true;
    remember();
    m_areas.append(area);
    m_currentAreaId = area.id;
    m_selection.clear();
    emitChanged();
    Q_EMIT fitRequested();
    return std::nullopt;
}

void LayoutDraft::renameArea(const QString& areaId, const QString& name)
{
    const qsizetype i = indexById(m_areas, areaId);
    if (i < 0)
        return;
    remember();
    m_areas[i].name = name;
    emitChanged();
}

void LayoutDraft::toggleArea(const QString& areaId)
{
    const qsizetype i = indexById(m_areas, areaId);
    if (i < 0)
        return;
    remember();
    m_areas[i].active = !m_areas[i].active;
    emitChanged();
}

// Removes the area together with its tables, floor items and their seat marks as one undo step, so
// undoing brings the elements back with their area.
void LayoutDraft::removeArea(const QString& areaId)
{
    const qsizetype p = indexById(m_areas, areaId);
    if (p < 0)
        return;
    remember();
    m_areas.removeAt(p);
    m_tables.removeIf([&areaId](const PosTable& table) { return table.areaId == areaId; });
    m_items.removeIf([&areaId](const PosFloorItem& item) { return item.areaId == areaId; });
    QSet<QString> seats;
    for (const QString& id : std::as_const(m_invalidSeatIds)) {
        if (indexById(m_tables, id) >= 0)
            seats.insert(id);
    }
    m_invalidSeatIds = seats;
    m_selection.clear();
    if (m_areas.isEmpty())
        m_currentAreaId.reset();
    else
        m_currentAreaId = m_areas[std::min(p, m_areas.size() - 1)].id;
    m_notice.reset();
    emitChanged();
    Q_EMIT fitRequested();
}

void LayoutDraft::moveArea(int step)
{
    if (!m_currentAreaId)
        return;
    const qsizetype p = indexById(m_areas, *m_currentAreaId);
    const qsizetype target = p + step;
    // A step past either end is ignored without an undo step: from position 0, a step of -1 gives
    // -1. Only the list order changes; sortOrder follows in sortedAreas().
    if (p < 0 || target < 0 || target >= m_areas.size())
        return;
    remember();
    m_areas.move(p, target);
    emitChanged();
}

bool LayoutDraft::resizeArea(const QString& areaId, qint64 width, qint64 height)
{
    const qsizetype i = indexById(m_areas, areaId);
    if (i < 0)
        return false;
    // The comparison uses the effective canvas from layoutCanvasOf(), the same size the editing
    // operations work with. False also covers an unknown area.
    const QSize present = layoutCanvasOf(m_areas[i]);
    if (present.width() == width && present.height() == height)
        return false;
    remember();
    m_areas[i].width = width;
    m_areas[i].height = height;
    emitChanged();
    Q_EMIT fitRequested();
    return true;
}

void LayoutDraft::autoNumber(const QString& areaId)
{
    // An area without tables has nothing to number, so the method returns before an undo step is
    // recorded.
    const bool any = std::any_of(m_tables.begin(), m_tables.end(), [&areaId](const PosTable& t) { return t.areaId == areaId; });
    if (!any)
        return;
    const qint64 start = layoutAutoNumberStart(m_tables, areaId);
    remember();
    m_tables = layoutAutoNumber(m_tables, areaId, start);
    emitChanged();
}

} // namespace pos
