// The kitchen display under a busy kitchen: 60 tickets with 600 lines on the board, one line
// changing status per hub event (a new ticket list in the store), applied and repainted, beside
// a plain QListView of 600 rows whose one row changes and is repainted, in the same run. The
// display must keep up with the toolkit's own list and stay within one 16 ms frame.

#include "features/kitchen/kitchen_display_screen.h"
#include "pos/client/pos_store.h"
#include "ui/shell_scopes.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include "support/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// Builds a board of 60 tickets, gives it to a store that a live KitchenDisplayScreen is set up
// with, and times one line change at a time from the store update to the finished repaint.
// BM_PlainListView times a text change and repaint on a bare list with the same number of rows, so
// the two medians come from one process. board() supplies the tickets, HubView supplies a steady
// connection, and scope objects on the host widget offer both to the screen. main() then prints
// the ratio of the medians and the display's own time in milliseconds.
constexpr int kTickets = 60;
constexpr int kLinesPerTicket = 10;

// Gives fixed answers for everything but the clock, so no connection change can cause extra work
// on the screen while the loop is timed.
class HubView final : public pos::client::PosConnectionView {
public:
    using pos::client::PosConnectionView::PosConnectionView;
    pos::client::PosConnectionState state() const override { return pos::client::PosConnectionState::hub; }
    std::optional<QString> hubAddress() const override { return std::nullopt; }
    bool cloudOnline() const override { return true; }
    qint64 pendingOps() const override { return 0; }
    bool clockSuspect() const override { return false; }
    bool dayEndOverdue() const override { return false; }
    void retry() override { }
    QDateTime hubNow() const override { return QDateTime::currentDateTimeUtc(); }
};

QList<pos::PosKitchenTicket> board()
{
    QList<pos::PosKitchenTicket> tickets;
    for (int t = 0; t < kTickets; ++t) {
        pos::PosKitchenTicket ticket;
        ticket.id = QStringLiteral("t%1").arg(t);
        ticket.checkId = QStringLiteral("c%1").arg(t);
        ticket.checkNumber = 100 + t;
        ticket.tableName = QString::number(t % 24 + 1);
        ticket.areaName = QStringLiteral("Salon");
        ticket.orderType = pos::PosOrderType::dineIn;
        ticket.waiterName = QStringLiteral("Ayşe");
        ticket.stationId = QStringLiteral("st-hot");
        // Ticket ages run from 0 to 24 minutes and then start over: ticket 24 was fired 24 minutes
        // ago, ticket 25 just now.
        ticket.firedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * (t % 25)).toString(Qt::ISODateWithMs);
        for (int l = 0; l < kLinesPerTicket; ++l) {
            pos::PosKitchenTicketLine line;
            line.lineId = QStringLiteral("l%1").arg(l);
            line.name = l % 2 ? QStringLiteral("Lahmacun") : QStringLiteral("Adana kebap");
            line.quantity = 1 + l % 3;
            line.options = l % 4 == 0 ? QStringList {QStringLiteral("Acılı")} : QStringList {};
            line.kitchenStatus = pos::PosKitchenStatus::queued;
            ticket.lines.append(line);
        }
        tickets.append(ticket);
    }
    return tickets;
}

void BM_PlainListView(benchmark::State& state)
{
    QStandardItemModel model;
    for (int i = 0; i < kTickets * kLinesPerTicket; ++i)
        model.appendRow(new QStandardItem(QStringLiteral("%1 × Adana kebap · Sırada").arg(1 + i % 3)));
    QListView view;
    view.setModel(&model);
    view.resize(1280, 800);
    view.show();
    // Handles the events that show() posted, so that first-time work stays out of the timed loop.
    QApplication::processEvents();
    int i = 0;
    for (auto _ : state) {
        // 7 shares no factor with 600, so 600 iterations visit each row once: i = 85 gives row 595
        // and i = 86 gives row 2.
        const int row = (i * 7) % (kTickets * kLinesPerTicket);
        model.item(row)->setText(
            QStringLiteral("%1 × Adana kebap · %2").arg(1 + row % 3).arg(i % 2 ? QStringLiteral("Hazır") : QStringLiteral("Sırada")));
        // repaint() paints before it returns; update() would only queue a paint event, and this
        // loop never runs the event loop.
        view.viewport()->repaint();
        ++i;
    }
}

void BM_KitchenDisplay(benchmark::State& state)
{
    // The store and the connection are declared before the host, so they are destroyed after it
    // and outlive the widgets that point to them.
    pos::client::PosStore store;
    HubView connection;
    QWidget host;
    new ui::StaffAccessScope(&host, core::StaffAccess::owner());
    new widgets::PosConnectionScope(&host, &connection);
    new widgets::PosStoreScope(&host, &store);
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<pos::PosKitchenTicket> tickets = board();
    store.setKitchenTickets(tickets);
    // The screen starts without a parent and comes under the host, and so under its scopes, only
    // when the layout adds it.
    auto* screen = new features::kitchen::KitchenDisplayScreen(nullptr);
    layout->addWidget(screen);
    host.resize(1280, 800);
    host.show();
    // Several passes, because handling one event can post others.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    auto* area = screen->findChild<QScrollArea*>(QStringLiteral("kds-board"));
    int i = 0;
    for (auto _ : state) {
        // One hub event: one line of one ticket moves on; the store gets a new list.
        pos::PosKitchenTicketLine& line = tickets[(i * 7) % kTickets].lines[i % kLinesPerTicket];
        line.kitchenStatus = line.kitchenStatus == pos::PosKitchenStatus::queued ? pos::PosKitchenStatus::preparing : pos::PosKitchenStatus::queued;
        store.setKitchenTickets(tickets);
        area->viewport()->repaint();
        ++i;
    }
}

BENCHMARK(BM_PlainListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitchenDisplay)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. This has to come before
    // QApplication, which picks its platform plugin when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    ui::applyAppTheme(application, ui::desktopTheme());
    const auto reporter = bench::runBenchmarks(argc, argv);
    if (!reporter)
        return 1;
    bench::printRatio("one kitchen event applied and repainted on 60 tickets / 600 lines, kitchen display / QListView",
                      reporter->median("BM_KitchenDisplay"), reporter->median("BM_PlainListView"), 2.0);
    bench::printLimit("kitchen display, one event applied and repainted", reporter->medianSeconds("BM_KitchenDisplay") * 1000.0, "ms", 16.0);
    return 0;
}
