// The floor layout editor on a full floor of 500 elements (200 tables, 300 decor items):
// - one table dragged across the floor, each mouse move doing the canvas's hit-tested gesture,
//   the group move with clamping, the hand-back of the moved table and the repaint of what
//   changed, beside a plain widget that draws the same elements with QPainter rectangles and
//   ellipses and repaints the same region, in the same run (target: within 2x and under one
//   16 ms frame);
// - the free-spot search on a floor with no room left, beside the search that tests every
//   20-unit step against every element (target: at least 10x faster).

#include "features/floor_layout/layout_canvas.h"
#include "pos/models/layout_model.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

// Two pairs of benchmarks share this setup. For the drag, tables() and items() fill both the real
// canvas, driven by synthetic mouse events through Harness, and PlainFloor, whose table is moved
// directly along the same zigzag. For the free-spot search, fullFloor() supplies one packed floor
// to two search functions called with the same arguments. main compares each pair by name after
// the run.
constexpr int kTables = 200;
constexpr int kItems = 300;
constexpr qint64 kWidth = 3000;
constexpr qint64 kHeight = 2000;

pos::PosArea area()
{
    return {QStringLiteral("salon"), QStringLiteral("Salon"), 0, true, kWidth, kHeight};
}

// Lays the tables out in 10 rows of 20. The last column starts at x 2795 and the last row at y
// 1750, so even a 120-unit table stays within the 3000 by 2000 area.
QList<pos::PosTable> tables()
{
    QList<pos::PosTable> result;
    for (int i = 0; i < kTables; ++i) {
        pos::PosTable t;
        t.id = QStringLiteral("t-%1").arg(i);
        t.areaId = QStringLiteral("salon");
        t.name = QString::number(i + 1);
        t.seats = i % 3 == 0 ? 6 : 4;
        // Round is tested first, so a six-seat table with an index divisible by 4 is round and 80
        // wide. Table 0 is such a case; table 3 is a 120-wide rect.
        t.shape = i % 4 == 0 ? pos::PosTableShape::round : (t.seats == 6 ? pos::PosTableShape::rect : pos::PosTableShape::square);
        t.w = t.shape == pos::PosTableShape::rect ? 120 : 80;
        t.h = 80;
        t.x = 40 + (i % 20) * 145;
        t.y = 40 + (i / 20) * 190;
        // Every ninth table is inactive, so the canvas gets both states to draw.
        t.active = i % 9 != 0;
        result.append(t);
    }
    return result;
}

// Places 10 rows of 30 items in the gaps between table rows: the first tables end at y 120, the
// items span 140 to 150 and the next tables start at 230.
QList<pos::PosFloorItem> items()
{
    static const pos::PosFloorItemKind kinds[] = {pos::PosFloorItemKind::plant,  pos::PosFloorItemKind::pillar, pos::PosFloorItemKind::wall,
                                                  pos::PosFloorItemKind::window, pos::PosFloorItemKind::text,   pos::PosFloorItemKind::door};
    QList<pos::PosFloorItem> result;
    for (int i = 0; i < kItems; ++i) {
        const pos::PosFloorItemKind kind = kinds[i % 6];
        const qint64 w = kind == pos::PosFloorItemKind::wall ? 120 : 30;
        result.append(pos::PosFloorItem::make(QStringLiteral("i-%1").arg(i), QStringLiteral("salon"), kind,
                                              kind == pos::PosFloorItemKind::text ? std::optional<QString>(QStringLiteral("Teras")) : std::nullopt,
                                              10 + (i % 30) * 99, 140 + (i / 30) * 190, w, 10, 0));
    }
    return result;
}

/// The canvas with the editor's part played by a few lines: the moved table goes back in.
struct Harness {
    QList<pos::PosTable> all = tables();
    QList<pos::PosFloorItem> decor = items();
    QSet<QString> selection;
    features::floor_layout::LayoutViewController view;
    features::floor_layout::LayoutCanvas* canvas = nullptr;

    // The callbacks capture this and use canvas, so the harness has to stay at its address and
    // canvas has to be assigned before any event arrives.
    Harness()
    {
        features::floor_layout::LayoutCanvas::Callbacks callbacks;
        callbacks.onSelect = [this](QSet<QString> ids) {
            selection = std::move(ids);
            // The canvas is given the new selection back through setContent, along with the
            // unchanged tables and items.
            canvas->setContent(area(), all, decor, selection, true);
        };
        callbacks.onReplace = [this](QList<pos::LayoutElement> moved) {
            for (const pos::LayoutElement& element : moved) {
                // Only tables are written back, matched by id; a moved decor item would be
                // ignored, which is enough for dragging a table.
                if (const auto* table = std::get_if<pos::PosTable>(&element)) {
                    for (pos::PosTable& t : all) {
                        if (t.id == table->id)
                            t = *table;
                    }
                }
            }
            // Hands over the updated list, so the cost of taking in new content is part of each
            // measured move that reports one.
            canvas->setContent(area(), all, decor, selection, true);
        };
        canvas = new features::floor_layout::LayoutCanvas(&view, callbacks);
        canvas->resize(1600, 1000);
        canvas->setContent(area(), all, decor, selection, true);
        canvas->show();
        QApplication::processEvents();
    }
    // The destructor body runs before the members are destroyed, so the canvas goes while the view
    // controller and the lists still exist.
    ~Harness() { delete canvas; }
};

// Delivers the event synchronously: the handler has finished when this returns. The buttons
// argument is the state after the event, so a release passes NoButton.
void send(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void BM_LayoutCanvasDragOneTable(benchmark::State& state)
{
    Harness harness;
    features::floor_layout::LayoutCanvas* canvas = harness.canvas;
    // A copy of table 105, a 120 by 80 rect at (765, 990); its centre (825, 1030) becomes the
    // pixel where the drag starts.
    const pos::PosTable grabbed = harness.all[105];
    const QPointF start = canvas->toPixel(pos::FloorBox::table(grabbed).center());
    send(canvas, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The press and a first move of 6 pixels happen before the loop, so the start of the gesture
    // is not timed.
    send(canvas, QEvent::MouseMove, start + QPointF(6, 0), Qt::LeftButton);
    QApplication::processEvents();
    double dx = 6;
    double step = 3;
    for (auto _ : state) {
        // Moves 3 pixels per iteration and turns round past either end: at 603 the step becomes
        // -3, at -3 it becomes 3 again. The drag can thus run for any number of iterations without
        // leaving this stretch.
        dx += step;
        if (dx > 600 || dx < 0)
            step = -step;
        send(canvas, QEvent::MouseMove, start + QPointF(dx, dx / 3), Qt::LeftButton);
        QApplication::processEvents(); // the repaint of the changed region
    }
    send(canvas, QEvent::MouseButtonRelease, start + QPointF(dx, dx / 3), Qt::NoButton);
}

/// The same elements drawn with plain QPainter shapes, the dragged table moving the same way.
class PlainFloor final : public QWidget {
public:
    PlainFloor()
        : m_tables(tables())
        , m_items(items())
    {
        resize(1600, 1000);
        // Fits the area plus 38 units into the widget less 32 pixels. Width would allow about
        // 0.516 and height about 0.475, so height decides; the origin then centres the area.
        m_scale = std::min((1600.0 - 32) / (kWidth + 38), (1000.0 - 32) / (kHeight + 38));
        m_origin = QPointF((1600 - kWidth * m_scale) / 2, (1000 - kHeight * m_scale) / 2);
    }

    void moveTable(int index, qint64 x, qint64 y)
    {
        // The old rectangle is taken before the position changes and joined with the new one,
        // otherwise the table would leave its old image behind.
        QRectF dirty = rectOf(m_tables[index]);
        m_tables[index].x = x;
        m_tables[index].y = y;
        dirty |= rectOf(m_tables[index]);
        // About 62 pixels at this scale, added on each side of the dirty region.
        const double margin = 30 * m_scale + 48;
        // Only schedules the painting, which happens in the caller's processEvents.
        update(dirty.adjusted(-margin, -margin, margin, margin).toAlignedRect());
    }
    [[nodiscard]] const pos::PosTable& table(int index) const { return m_tables[index]; }

protected:
    // Goes through all elements on each paint, while Qt clips the drawing to the region passed to
    // update().
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0xF8, 0xFA, 0xF9));
        p.setPen(QColor(0x4A, 0x55, 0x51));
        p.setBrush(QColor(0xEE, 0xF1, 0xEF));
        for (const pos::PosFloorItem& item : m_items)
            p.drawRect(pos::floorPixelRect(pos::FloorBox::item(item), m_origin, m_scale));
        for (const pos::PosTable& t : m_tables) {
            const QRectF r = rectOf(t);
            p.setPen(QPen(QColor(0x0B, 0x7A, 0x57), 1));
            p.setBrush(QColor(0xE6, 0xF3, 0xEE));
            if (t.shape == pos::PosTableShape::round)
                p.drawEllipse(r);
            else
                p.drawRoundedRect(r, 6, 6);
            p.setPen(QColor(0x13, 0x20, 0x1C));
            p.drawText(r, Qt::AlignCenter, t.name);
        }
    }

private:
    [[nodiscard]] QRectF rectOf(const pos::PosTable& t) const { return pos::floorPixelRect(pos::FloorBox::table(t), m_origin, m_scale); }
    QList<pos::PosTable> m_tables;
    QList<pos::PosFloorItem> m_items;
    double m_scale = 1;
    QPointF m_origin;
};

void BM_PlainPainterSameMove(benchmark::State& state)
{
    PlainFloor floor;
    floor.show();
    QApplication::processEvents();
    // A copy, since moveTable overwrites the entry. New positions are worked out from this fixed
    // start, so rounding to the grid does not add up over the moves.
    const pos::PosTable grabbed = floor.table(105);
    double dx = 6;
    double step = 3;
    const double unitsPerPixel = double(kWidth + 38) / (1600 - 32);
    for (auto _ : state) {
        dx += step;
        if (dx > 600 || dx < 0)
            step = -step;
        floor.moveTable(105, pos::snapToGrid(double(grabbed.x) + dx * unitsPerPixel), pos::snapToGrid(double(grabbed.y) + dx / 3 * unitsPerPixel));
        QApplication::processEvents();
    }
}

/// A floor with no room for an 80 × 80 table: every 20-unit step is blocked.
QList<pos::LayoutElement> fullFloor()
{
    QList<pos::LayoutElement> elements;
    int n = 0;
    // Gives 25 rows of 20 tables, exactly 500. Each is 45 by 20 on a pitch of 50 by 25, which
    // leaves gaps of 5 units, far too narrow for an 80 by 80 table.
    for (qint64 y = 0; y < 625 && n < 500; y += 25) {
        for (qint64 x = 0; x < 1000 && n < 500; x += 50, ++n) {
            pos::PosTable t;
            t.id = QString::number(n);
            t.areaId = QStringLiteral("salon");
            t.x = x;
            t.y = y;
            t.w = 45;
            t.h = 20;
            elements.append(t);
        }
    }
    return elements;
}

// As no spot is free, the search cannot end early with a hit. The 1000 by 625 area is just what
// fullFloor() covers.
void BM_FreeSpotSkipping(benchmark::State& state)
{
    const QList<pos::LayoutElement> elements = fullFloor();
    for (auto _ : state)
        benchmark::DoNotOptimize(pos::layoutFreeSpot(elements, 80, 80, 1000, 625));
}

// The same floor and arguments as the skipping search, so the two differ only in how they look.
void BM_FreeSpotCellByCell(benchmark::State& state)
{
    const QList<pos::LayoutElement> elements = fullFloor();
    for (auto _ : state)
        benchmark::DoNotOptimize(pos::layoutFreeSpotByCells(elements, 80, 80, 1000, 625));
}

BENCHMARK(BM_PlainPainterSameMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutCanvasDragOneTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeSpotCellByCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeSpotSkipping)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    // The reporter gives seconds, so the median is turned into milliseconds before it is held
    // against the frame time.
    bench::printLimit("one table dragged across a floor of 500 elements, per mouse move",
                      reporter->medianSeconds("BM_LayoutCanvasDragOneTable") * 1000, "ms", 16.0);
    bench::reportRatio(*reporter, "table drag per mouse move, layout canvas / plain QPainter", "BM_LayoutCanvasDragOneTable",
                       "BM_PlainPainterSameMove", 2.0);
    // The faster search is the numerator, so ten times faster means a ratio of at most 0.1.
    bench::reportRatio(*reporter, "free spot on a full floor, skipping past elements / cell by cell", "BM_FreeSpotSkipping", "BM_FreeSpotCellByCell",
                       0.1);
    return 0;
}
