// The stock page with 5,000 stock cards, filtered one keystroke at a time by a typed search: the
// query is folded the Turkish way, the rows filtered and the table laid out and repainted,
// against a QSortFilterProxyModel (fixed string, case-insensitive) over the same names in a
// QTableView, in the same run. A manager types while counting the cellar: each keystroke must
// feel instant.

#include "features/stock/stock_screen.h"
#include "pos/client/pos_store.h"
#include "pos/models/bootstrap.h"
#include "ui/fields.h"
#include "ui/shell_scopes.h"
#include "ui/table.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

constexpr int kCards = 5000;

const QStringList& words()
{
    static const QStringList list {
        QStringLiteral("Dana kıyma"), QStringLiteral("Tavuk but"),  QStringLiteral("Ayran şişe"), QStringLiteral("Lavaş"),
        QStringLiteral("Çay"),        QStringLiteral("Süt"),        QStringLiteral("Ispanak"),    QStringLiteral("İrmik"),
        QStringLiteral("Şeker"),      QStringLiteral("Un"),         QStringLiteral("Domates"),    QStringLiteral("Biber"),
        QStringLiteral("Kaşar"),      QStringLiteral("Zeytinyağı"), QStringLiteral("Pirinç"),     QStringLiteral("Mercimek")};
    return list;
}

QString nameOf(int i)
{
    return words()[i % words().size()] + QStringLiteral(" %1").arg(i);
}

/// The texts after each keystroke: words typed letter by letter, each new word typed over the last.
const QStringList& queries()
{
    static const QStringList list {QStringLiteral("d"),  QStringLiteral("da"),  QStringLiteral("dan"), QStringLiteral("dana"), QStringLiteral("t"),
                                   QStringLiteral("ta"), QStringLiteral("tav"), QStringLiteral("s"),   QStringLiteral("sü"),   QStringLiteral("süt"),
                                   QStringLiteral("1"),  QStringLiteral("12"),  QStringLiteral("123")};
    return list;
}

void BM_ProxyFilterTable(benchmark::State& state)
{
    QStandardItemModel model(kCards, 6);
    for (int i = 0; i < kCards; ++i) {
        model.setItem(i, 0, new QStandardItem(nameOf(i)));
        model.setItem(i, 1, new QStandardItem(QStringLiteral("kg")));
        model.setItem(i, 2, new QStandardItem(QStringLiteral("%1,5 kg").arg(i % 40)));
        model.setItem(i, 3, new QStandardItem(QStringLiteral("2 kg")));
        model.setItem(i, 4, new QStandardItem(QStringLiteral("Yeterli")));
        model.setItem(i, 5, new QStandardItem(QStringLiteral("Bugün 09:30")));
    }
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterKeyColumn(0);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QTableView view;
    view.setModel(&proxy);
    view.verticalHeader()->setDefaultSectionSize(40);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state) {
        proxy.setFilterFixedString(queries()[k++ % queries().size()]);
        view.doItemsLayout();
        view.viewport()->repaint();
    }
}

void BM_StockScreenSearch(benchmark::State& state)
{
    Json cards = Json::array();
    Json levels = Json::array();
    for (int i = 0; i < kCards; ++i) {
        const std::string id = "s" + std::to_string(i);
        cards.push_back(Json {{"id", id},
                              {"name", nameOf(i).toStdString()},
                              {"unit", "KG"},
                              {"criticalLevelMilli", 2000},
                              {"autoSoldOut", false},
                              {"active", true},
                              {"sortOrder", i}});
        levels.push_back(Json {{"stockItemId", id},
                               {"levelMilli", (i % 40) * 1000 + 500},
                               {"startedAt", "2025-03-05T06:00:00.000Z"},
                               {"lastMovementAt", "2025-03-05T06:30:00.000Z"},
                               {"hubEpoch", 1},
                               {"version", 1}});
    }
    pos::client::PosStore store;
    store.applyBootstrap(pos::PosBootstrap::fromJson(Json {{"cursor", Json {{"hubEpoch", 1}, {"seq", 1}}},
                                                           {"config", Json {{"restaurantId", "r"}, {"revision", 1}, {"stockItems", cards}}},
                                                           {"stockLevels", levels}}));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    new widgets::PosStoreScope(&host, &store);
    new ui::StaffAccessScope(&host, core::StaffAccess(core::RestaurantStaffRole::owner));
    auto* screen = new features::stock::StockScreen(nullptr);
    column->addWidget(screen);
    host.resize(1200, 900);
    host.show();
    QApplication::processEvents();
    QLineEdit* line = screen->searchField()->lineEdit();
    int k = 0;
    for (auto _ : state) {
        // One keystroke: the word's next letter, or the first letter of the next word over the old one.
        const QString& query = queries()[k++ % queries().size()];
        if (query.size() == 1)
            line->selectAll();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, query.right(1));
        QApplication::sendEvent(line, &press);
        screen->table()->list()->doItemsLayout();
        screen->table()->list()->viewport()->repaint();
    }
}

BENCHMARK(BM_ProxyFilterTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockScreenSearch)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    return bench::runAndReportRatio(argc, argv, "one keystroke of stock search over 5,000 cards, stock page / QSortFilterProxyModel table",
                                    "BM_StockScreenSearch", "BM_ProxyFilterTable", 1.5);
}
