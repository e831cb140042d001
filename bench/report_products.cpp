// The products view of a point-of-sale report with 2,000 products: the answer parsed, the view
// built and one screen of it painted, against parsing the same answer and filling a plain
// QTableView with the same rows, in the same run.

#include "base/json.h"
#include "base/money.h"
#include "features/pos_reports/products_report.h"
#include "pos/models/reports.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>

#include <cstdlib>
#include <malloc.h>
#include <string>

namespace {

constexpr int kProducts = 2000;
const QSize kScreen(1000, 700);

const std::string& answer()
{
    static const std::string text = [] {
        const char* categories[] = {"Ana yemek", "İçecekler", "Tatlı", "Çorba", "Salata", "Kahvaltı", "Meze", "Izgara"};
        Json products = Json::array();
        Json categoryList = Json::array();
        for (const char* category : categories)
            categoryList.push_back({{"category", category}, {"quantity", 0}, {"netKurus", 0}});
        for (int i = 0; i < kProducts; ++i) {
            const qint64 quantity = 1 + (i * 7919) % 97;
            const qint64 price = 1500 + (i * 104729) % 40000;
            products.push_back({{"productId", "p-" + std::to_string(100000 + i)},
                                {"name", "Ürün " + std::to_string(i) + " ızgara şiş köfte porsiyon"},
                                {"category", categories[i % 8]},
                                {"quantity", quantity},
                                {"grossKurus", quantity * price},
                                {"netKurus", quantity * price - (i % 5 == 0 ? price / 10 : 0)}});
        }
        const Json report = {{"from", "2025-03-01"},
                             {"to", "2025-03-07"},
                             {"totals", {{"checks", 4120}, {"netKurus", 98765400}}},
                             {"products", products},
                             {"categories", categoryList}};
        return report.dump();
    }();
    return text;
}

pos::PosSalesReport parsed()
{
    return pos::PosSalesReport::fromJson(Json::parse(answer()));
}

void paint(QWidget* viewport)
{
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    viewport->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

void BM_PlainTableView(benchmark::State& state)
{
    for (auto _ : state) {
        const pos::PosSalesReport report = parsed();
        QStandardItemModel model(int(report.products.size()), 4);
        for (int row = 0; row < report.products.size(); ++row) {
            const pos::PosSalesProduct& product = report.products[row];
            model.setItem(row, 0, new QStandardItem(product.name));
            model.setItem(row, 1, new QStandardItem(product.category));
            model.setItem(row, 2, new QStandardItem(QString::number(product.quantity)));
            model.setItem(row, 3, new QStandardItem(core::formatKurus(product.netKurus)));
        }
        QTableView view;
        view.setModel(&model);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(48);
        view.horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        view.resize(kScreen);
        view.show();
        QApplication::processEvents();
        paint(view.viewport());
    }
}

void BM_ProductsReport(benchmark::State& state)
{
    for (auto _ : state) {
        const pos::PosSalesReport report = parsed();
        QScrollArea area;
        area.setWidgetResizable(true);
        area.setWidget(new features::pos_reports::ProductsReport(report));
        area.resize(kScreen);
        area.show();
        QApplication::processEvents();
        paint(area.viewport());
    }
}

BENCHMARK(BM_PlainTableView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductsReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Both sides allocate the same two window-sized images (backing store and the painted copy)
    // per iteration. With glibc's default, whether the freed heap top is handed back to the kernel
    // (and faulted in again, ~1,500 page faults an iteration) depends on what else happens to sit
    // above it, so one side paid for fresh pages and the other did not. Keep freed memory in the
    // heap for both so the run compares the work of the two views, not heap-layout luck.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    return bench::runAndReportRatio(argc, argv, "parsing, building and painting the products view of 2,000 products, ProductsReport / QTableView",
                                    "BM_ProductsReport", "BM_PlainTableView", 1.5);
}
