// Scrolling the data table: one page of a 10,000-row DataTableLite scrolled and repainted,
// against a plain QTableView showing the same rows from a table model, in the same run.
// The order list and history are built on the table; paging through them must feel like any
// list of the toolkit.

#include "ui/table.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include <unistd.h>

namespace {

// Times moving down by one viewport height and repainting, once for a QTableView and once for a
// ui::DataTableLite. Both take their cells from the list in orders() and use the same row height,
// so they draw the same strings. Each benchmark shows its widget and runs pending events before
// calling scrollPages(), because the timed loop takes its step from the laid-out viewport. main()
// passes the two benchmark names as text, so renaming a benchmark function means changing them
// there too.
constexpr int kRows = 10'000;
constexpr int kRowHeight = 52;

struct Order {
    QString number;
    QString customer;
    QString address;
    QString price;
};

const std::vector<Order>& orders()
{
    // Built on the first call and kept until exit, so references to a row stay valid while the
    // benchmarks run.
    static const std::vector<Order> data = [] {
        std::vector<Order> rows;
        rows.reserve(kRows);
        // The text follows from the row number, so runs are repeatable: row 905 gives "#100905",
        // "No:105" (905 % 200) and "₺105,05", where the last part is padded to two digits.
        for (int i = 0; i < kRows; ++i)
            rows.push_back({QStringLiteral("#%1").arg(100000 + i), QStringLiteral("Müşteri %1").arg(i),
                            QStringLiteral("Moda Cad. No:%1, Kadıköy").arg(i % 200),
                            QStringLiteral("₺%1,%2").arg(100 + i % 900).arg(i % 100, 2, 10, QLatin1Char('0'))});
        return rows;
    }();
    return data;
}

class OrdersModel final : public QAbstractTableModel {
public:
    // A valid parent means a cell is asked for its children; a flat table has none, so the answer
    // is 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Fonts, colours and alignment are left to the view's defaults by answering an empty
        // value.
        if (role != Qt::DisplayRole)
            return {};
        const Order& o = orders()[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return o.number;
        case 1:
            return o.customer;
        case 2:
            return o.address;
        default:
            return o.price;
        }
    }
};

void scrollPages(benchmark::State& state, QAbstractScrollArea* area)
{
    // With a 660 px viewport over 520,000 px of rows the maximum is 519,340: the last full step
    // lands on 518,760, the next would be 519,420, so it wraps to 0.
    QScrollBar* bar = area->verticalScrollBar();
    const int page = area->viewport()->height();
    for (auto _ : state) {
        int next = bar->value() + page;
        if (next > bar->maximum())
            next = 0;
        bar->setValue(next);
        // repaint() paints before it returns, which keeps the painting inside the timed iteration;
        // update() would only queue it.
        area->viewport()->repaint();
    }
}

void BM_PlainTableView(benchmark::State& state)
{
    OrdersModel model;
    QTableView view;
    view.setModel(&model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(kRowHeight);
    view.verticalHeader()->hide();
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The step in scrollPages() is in pixels, so the bar must count pixels as well; per item, one
    // step would skip hundreds of rows.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    scrollPages(state, &view);
}

void BM_DataTableLite(benchmark::State& state)
{
    ui::DataTableLite table({{QStringLiteral("Sipariş"), 1, 110},
                             {QStringLiteral("Müşteri"), 2},
                             {QStringLiteral("Adres"), 3},
                             {QStringLiteral("Fiyat"), 1, std::nullopt, std::nullopt, true}});
    table.setRows(
        kRows,
        [](int row) {
            const Order& o = orders()[static_cast<std::size_t>(row)];
            return std::vector<ui::TableCell> {{o.number}, {o.customer}, {o.address}, {o.price}};
        },
        [](int row) { return orders()[static_cast<std::size_t>(row)].number; });
    table.setRowHeight(kRowHeight);
    table.resize(1000, 700 + 34);
    table.show();
    QApplication::processEvents();
    scrollPages(state, table.list());
}

BENCHMARK(BM_PlainTableView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataTableLite)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform when constructed. The final 0 keeps a
    // platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    return bench::runAndReportRatio(argc, argv, "scrolling and repainting one page of 10,000 rows, DataTableLite / QTableView", "BM_DataTableLite",
                                    "BM_PlainTableView", 1.5);
}
