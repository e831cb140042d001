// The product picker's search over a menu of 2,000 products, one keystroke at a time: the query
// is folded the Turkish way, the catalog filtered and the visible rows rebuilt and repainted,
// against a plain QString::contains loop feeding a QStringListModel in a QListView over the same
// names, in the same run. Waiters type while the guest waits: each keystroke must feel instant.
// Target: within 1.5x of the plain loop.

#include "pos/client/pos_store.h"
#include "pos/models/bootstrap.h"
#include "pos/widgets/product_picker.h"
#include "ui/fields.h"
#include "ui/theme.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <cstdlib>

namespace {

constexpr int kProducts = 2000;
constexpr int kRowHeight = 64;

const QStringList& words()
{
    static const QStringList list {QStringLiteral("Ayran"),    QStringLiteral("Köfte"),    QStringLiteral("Çay"),     QStringLiteral("Sütlaç"),
                                   QStringLiteral("Ispanak"),  QStringLiteral("İskender"), QStringLiteral("Pilav"),   QStringLiteral("Şiş"),
                                   QStringLiteral("Mercimek"), QStringLiteral("Salata"),   QStringLiteral("Gözleme"), QStringLiteral("Künefe"),
                                   QStringLiteral("Lahmacun"), QStringLiteral("Su"),       QStringLiteral("Baklava"), QStringLiteral("Döner")};
    return list;
}

QString nameOf(int i)
{
    const QStringList& w = words();
    // Integer division moves the second word on only once in 16 products: 0 to 15 have "Ayran"
    // there, 16 to 31 "Köfte".
    return w[i % w.size()] + QLatin1Char(' ') + w[(i / w.size()) % w.size()] + QStringLiteral(" %1").arg(i);
}

const QStringList& queries()
{
    static const QStringList list {QStringLiteral("a"), QStringLiteral("ay"), QStringLiteral("ayr"), QStringLiteral("ayra"), QStringLiteral("ayran"),
                                   QStringLiteral("k"), QStringLiteral("kö"), QStringLiteral("köf"), QStringLiteral("köft"), QStringLiteral("köfte"),
                                   QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("ı"),   QStringLiteral("ıs"),   QStringLiteral("ısp")};
    return list;
}

// Gives each row the same 320 by 64 size without looking at its text, so a viewport 700 pixels
// high paints about 11 rows at most (700 / 64 = 10.9), even when hundreds of names match.
class TallRows final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {320, kRowHeight}; }
};

void BM_PlainContainsListModel(benchmark::State& state)
{
    QStringList names;
    for (int i = 0; i < kProducts; ++i)
        names.append(nameOf(i));
    QStringListModel model;
    QListView view;
    // A view does not take ownership of its delegate; the parent passed here is what deletes it.
    view.setItemDelegate(new TallRows(&view));
    // With uniform sizes the view can reuse one size hint instead of asking the delegate for each
    // matching row, which keeps the plain side's layout cheap.
    view.setUniformItemSizes(true);
    view.setModel(&model);
    view.resize(600, 700);
    view.show();
    // Showing the window and its first paint are handled here, before timing starts.
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        const QString& query = queries()[k++ % queries().size()];
        QStringList shown;
        for (const QString& name : names) {
            if (name.contains(query, Qt::CaseInsensitive))
                shown.append(name);
        }
        model.setStringList(shown);
        // The event loop does not run inside the timed loop, so a layout or paint left to it would
        // go unmeasured. Laying out now and calling repaint(), which paints at once where update()
        // would only queue, puts both into the keystroke's time.
        view.doItemsLayout();
        view.viewport()->repaint();
    }
}

void BM_ProductPickerSearch(benchmark::State& state)
{
    Json products = Json::array();
    for (int i = 0; i < kProducts; ++i)
        products.push_back(Json {{"id", "p" + std::to_string(i)},
                                 {"name", nameOf(i).toStdString()},
                                 {"category", words()[i % 7].toStdString()},
                                 {"priceKurus", 1000 + i},
                                 {"active", true}});
    // The store is declared before the page that holds a pointer to it, so it is destroyed after
    // the page. It is also filled before the page is built, which keeps loading the menu out of
    // the timing.
    pos::client::PosStore store;
    store.applyBootstrap(pos::PosBootstrap::fromJson(Json {{"cursor", Json {{"hubEpoch", 1}, {"seq", 1}}}, {"products", products}}));
    pos::kit::ProductActions actions;
    actions.productCount = [](const QString&) { return qint64(0); };
    pos::kit::ProductPickerPage page(&store, QStringLiteral("Masa 5"), actions, [] { return qint64(0); }, {});
    // The page carries the search field as well as the list, so it is made 240 pixels taller than
    // the plain view.
    page.resize(600, 700 + 240);
    page.show();
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        // Neighbouring queries differ, even at the wrap from "ısp" back to "a", so each pass
        // really changes the field's text.
        page.searchField()->setText(queries()[k++ % queries().size()]);
        page.list()->doItemsLayout();
        page.list()->viewport()->repaint();
    }
}

BENCHMARK(BM_PlainContainsListModel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProductPickerSearch)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt reads this variable while the application object is constructed, so it has to be set
    // first. The final 0 keeps a platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    // Applied before either benchmark runs, so both sides are measured under the same application
    // theme.
    ui::applyAppTheme(application, ui::desktopTheme());
    return bench::runAndReportRatio(argc, argv, "one keystroke of product search over 2,000 products, picker / contains + QStringListModel",
                                    "BM_ProductPickerSearch", "BM_PlainContainsListModel", 1.5);
}
