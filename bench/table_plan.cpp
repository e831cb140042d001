// The table plan's floor: 120 tables with their chairs and 40 floor items, one table changing
// state (free ↔ bill requested) and the plan repainting, against a plain widget that draws the
// same rectangles and ellipses with QPainter and repaints the same region, in the same run. A
// waiter's screen must follow the hub's events without a dropped frame.

#include "features/table_plan/table_plan_canvas.h"
#include "pos/models/floor_geometry.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kColumns = 15;
constexpr int kRows = 8; // 120 tables
constexpr int kItems = 40;

QList<pos::PosTable> tables()
{
    QList<pos::PosTable> result;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            pos::PosTable t;
            t.id = QStringLiteral("t-%1-%2").arg(r).arg(c);
            t.areaId = QStringLiteral("salon");
            t.name = QString::number(r * kColumns + c + 1);
            t.seats = (r + c) % 3 == 0 ? 6 : 4;
            t.shape = (r + c) % 4 == 0 ? pos::PosTableShape::round : (t.seats == 6 ? pos::PosTableShape::rect : pos::PosTableShape::square);
            t.w = t.shape == pos::PosTableShape::rect ? 110 : 70;
            t.h = 70;
            t.x = 40 + c * 150;
            t.y = 40 + r * 150;
            t.rotation = (r * c) % 5 == 0 ? 0 : ((r + c) % 2 ? 90 : 0);
            t.active = true;
            result.append(t);
        }
    }
    return result;
}

QList<pos::PosFloorItem> items()
{
    QList<pos::PosFloorItem> result;
    static const pos::PosFloorItemKind kinds[] = {pos::PosFloorItemKind::wall,   pos::PosFloorItemKind::plant,  pos::PosFloorItemKind::bar,
                                                  pos::PosFloorItemKind::pillar, pos::PosFloorItemKind::window, pos::PosFloorItemKind::text,
                                                  pos::PosFloorItemKind::door,   pos::PosFloorItemKind::kitchen};
    for (int i = 0; i < kItems; ++i) {
        const pos::PosFloorItemKind kind = kinds[i % 8];
        result.append(pos::PosFloorItem::make(QStringLiteral("i-%1").arg(i), QStringLiteral("salon"), kind,
                                              kind == pos::PosFloorItemKind::text ? std::optional<QString>(QStringLiteral("Teras")) : std::nullopt,
                                              (i * 53) % 2200, i < 20 ? 5 : 1240, kind == pos::PosFloorItemKind::wall ? 200 : 60,
                                              kind == pos::PosFloorItemKind::wall ? 10 : 30, 0));
    }
    return result;
}

QList<features::table_plan::TableView> views(const QList<pos::PosTable>& all, bool changed)
{
    QList<features::table_plan::TableView> result;
    for (int i = 0; i < all.size(); ++i) {
        features::table_plan::TableView v;
        v.table = all[i];
        v.areaName = QStringLiteral("Salon");
        if (i % 3 == 1 || (i == 17 && changed)) {
            pos::PosCheck check;
            check.id = QStringLiteral("c-%1").arg(i);
            check.number = i;
            check.guestCount = 2;
            check.totals.totalKurus = 12500 + i * 100;
            if (i == 17)
                check.billRequestedAt = QStringLiteral("2025-03-05T09:00:00.000Z");
            v.checks.append(check);
            v.minutes = 12;
        }
        result.append(v);
    }
    return result;
}

pos::PosArea area()
{
    pos::PosArea a;
    a.id = QStringLiteral("salon");
    a.name = QStringLiteral("Salon");
    a.active = true;
    a.width = 2300;
    a.height = 1300;
    return a;
}

void BM_TablePlanOneTableChanges(benchmark::State& state)
{
    const auto all = tables();
    const auto floorItems = items();
    const QList<features::table_plan::TableView> before = views(all, false);
    const QList<features::table_plan::TableView> after = views(all, true);
    features::table_plan::TablePlanCanvas canvas([](const features::table_plan::TableView&, bool) {});
    canvas.resize(1600, 1000);
    canvas.setContent(area(), before, floorItems);
    canvas.show();
    QApplication::processEvents();
    canvas.repaint();
    features::table_plan::TableTile* tile = canvas.tile(all[17].id);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        canvas.setContent(area(), flip ? after : before, floorItems);
        tile->repaint();
    }
}

/// The same shapes drawn with plain QPainter calls in one widget.
class PlainFloor final : public QWidget {
public:
    PlainFloor(QList<pos::PosTable> all, QList<pos::PosFloorItem> floorItems)
        : m_tables(std::move(all))
        , m_items(std::move(floorItems))
        , m_chairs(pos::floorFittedChairs(m_tables))
    {
        const QRectF bounds = *pos::floorPlanBounds(m_tables, m_chairs, m_items);
        m_scale = pos::floorContainScale(QSizeF(1600, 1000), bounds);
        m_origin = pos::floorCentredOrigin(QSizeF(1600, 1000), bounds, m_scale);
    }
    bool changed = false;

    [[nodiscard]] QRect regionOf(int index) const
    {
        return pos::floorPixelRect(pos::FloorBox::table(m_tables[index]), m_origin, m_scale).toAlignedRect().adjusted(-30, -30, 30, 30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0xF8, 0xFA, 0xF9));
        p.setPen(QColor(0x4A, 0x55, 0x51));
        p.setBrush(QColor(0xEE, 0xF1, 0xEF));
        for (const pos::PosFloorItem& item : m_items)
            p.drawRect(pos::floorPixelRect(pos::FloorBox::item(item), m_origin, m_scale));
        for (int i = 0; i < m_tables.size(); ++i) {
            const QRectF r = pos::floorPixelRect(pos::FloorBox::table(m_tables[i]), m_origin, m_scale);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xCB, 0xD5, 0xD0));
            for (const pos::FloorChair& chair : m_chairs[i]) {
                const QPointF c = r.center() + chair.center * m_scale;
                p.drawRoundedRect(
                    QRectF(c.x() - chair.width * m_scale / 2, c.y() - chair.depth * m_scale / 2, chair.width * m_scale, chair.depth * m_scale), 3, 3);
            }
            p.setPen(QPen(changed && i == 17 ? QColor(0xA3, 0x5F, 0x00) : QColor(0x0B, 0x7A, 0x57), 1.5));
            p.setBrush(changed && i == 17 ? QColor(0xFF, 0xF3, 0xDD) : QColor(0xE6, 0xF3, 0xEE));
            if (m_tables[i].shape == pos::PosTableShape::round)
                p.drawEllipse(r);
            else
                p.drawRoundedRect(r, 8, 8);
            p.setPen(QColor(0x13, 0x20, 0x1C));
            p.drawText(r, Qt::AlignCenter, m_tables[i].name);
        }
    }

private:
    QList<pos::PosTable> m_tables;
    QList<pos::PosFloorItem> m_items;
    QList<QList<pos::FloorChair>> m_chairs;
    double m_scale = 1;
    QPointF m_origin;
};

void BM_PlainPainterSameRegion(benchmark::State& state)
{
    PlainFloor floor(tables(), items());
    floor.resize(1600, 1000);
    floor.show();
    QApplication::processEvents();
    floor.repaint();
    const QRect region = floor.regionOf(17);
    for (auto _ : state) {
        floor.changed = !floor.changed;
        floor.repaint(region);
    }
}

BENCHMARK(BM_PlainPainterSameRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TablePlanOneTableChanges)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::printLimit("one table changing on a floor of 120 tables and 40 items, per repaint",
                      reporter->medianSeconds("BM_TablePlanOneTableChanges") * 1000, "ms", 16.0);
    bench::reportRatio(*reporter, "one table's state change repainted, table plan / plain QPainter", "BM_TablePlanOneTableChanges",
                       "BM_PlainPainterSameRegion", 2.0);
    return 0;
}
