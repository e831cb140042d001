// The kitchen display: chunked status changes with their roll-back, the board's columns, the
// urgency of tickets by the configured minutes, the station rules, the texts and the new-ticket
// sound.

#include "back_office_support.h"

#include "features/kitchen/kds_model.h"
#include "features/kitchen/kitchen_display_screen.h"
#include "platform/native_channels.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "support/text_fits.h"
#include "ui/buttons.h"
#include "ui/status.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace features::kitchen;
using back_office::q;
using pos::PosKitchenStatus;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Builds one ticket in the form the hub sends it. Line ids are derived from the ticket id, so
// ticket "t1" with two lines holds "t1-l0" and "t1-l1", and a row on screen is then found as
// "kds-line-t1-t1-l0". The given status goes to each line; a test that needs mixed lines edits the
// returned Json.
Json ticketJson(const std::string& id, const std::string& station, int lines, const char* status = "QUEUED",
                const char* firedAt = "2025-03-05T09:00:00.000Z", const char* table = "5")
{
    // Starting from an explicit array keeps the field a list even when the count is 0, which the
    // ticket "e" of the partition test relies on.
    Json list = Json::array();
    // Even indexes are "Ayran" and odd ones "Lahmacun", so a one-line ticket reads "1 × Ayran" in
    // the text test.
    for (int i = 0; i < lines; ++i)
        list.push_back(Json {{"lineId", id + "-l" + std::to_string(i)},
                             {"name", i % 2 ? "Lahmacun" : "Ayran"},
                             {"quantity", 1},
                             {"options", Json::array()},
                             {"note", nullptr},
                             {"kitchenStatus", status},
                             {"voided", false}});
    return Json {{"id", id},
                 {"checkId", "check-" + id},
                 {"checkNumber", 7},
                 {"tableName", table},
                 {"areaName", "Salon"},
                 {"orderType", "DINE_IN"},
                 {"waiterName", "Ayşe"},
                 {"stationId", station},
                 {"firedAt", firedAt},
                 {"course", 1},
                 {"lines", list}};
}

// Parses tickets with the same fromJson the text test uses, keeping the order of the list; the
// tests index the store's tickets by that order.
QList<pos::PosKitchenTicket> ticketsOf(const Json& list)
{
    QList<pos::PosKitchenTicket> tickets;
    for (const Json& item : list)
        tickets.append(pos::PosKitchenTicket::fromJson(item));
    return tickets;
}

// Holds a fake hub, a test clock and the data the hub's handlers share with the test. Members are
// destroyed in reverse order of declaration, so bench must stay last: it goes first, while the
// mutex, the lists, the counter and the clock still exist.
class KitchenDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bench is already constructed here, since members are built before SetUp runs. The
        // clock that was current is kept so that TearDown can put it back.
        previous = core::Clock::setCurrent(&clock);
        // The handler reads the list at the time of each request, so a test changes what the next
        // poll sees just by replacing it under the lock.
        bench.hub.hub.on("GET", "/hub/v1/kitchen", [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return FakeResponse::json(kitchen);
        });
    }
    // Must run before the fixture's members are destroyed, because the current clock is one of
    // them and the program would be left pointing at a dead object.
    void TearDown() override { core::Clock::setCurrent(previous); }

    // Puts the same list in two places: in the hub's answer and directly in the store. If they
    // differed, the next read from the hub would replace what the test had just set. The tests
    // call it after bench.connect().
    void serveKitchen(Json list)
    {
        {
            // The lock covers just the swap of the served list and is released before the store is
            // updated.
            std::lock_guard lock(mutex);
            kitchen = list;
        }
        bench.hub.store->setKitchenTickets(ticketsOf(list));
    }

    // Shows the screen and returns once the hub has recorded a kitchen read and the window has
    // settled. A test that counts sounds, looks up rows or presses buttons can therefore start
    // from a drawn board.
    KitchenDisplayScreen* openScreen()
    {
        auto* screen = bench.show(new KitchenDisplayScreen(nullptr));
        // The watch's first read answers with the served list.
        EXPECT_TRUE(waitUntil([&] { return bench.hub.hub.requests("GET", "/hub/v1/kitchen").size() >= 1; }));
        // The wait above proves that the request arrived, not that its answer was drawn, so the
        // window still has to settle.
        bench.window.settle();
        return screen;
    }

    // The fake hub's handlers read these from its threads: they outlive the hub.
    std::mutex mutex;
    // Guarded by the mutex, because the hub's handler reads it on another thread.
    Json kitchen = Json::array();
    // One entry per command received. The chunk test stores the line ids of the command; the undo
    // test stores a single element, the requested status.
    std::vector<std::vector<std::string>> sent;
    // Atomic because handlers count up on the hub's threads while the test polls the value without
    // taking the mutex.
    std::atomic<int> commands {0};
    testing_support::TestClock clock;
    core::Clock* previous = nullptr;
    back_office::Bench bench;
};

// With 250 lines and chunks of 100, a full run would send 100, 100 and 50. The hub accepts the
// first command and refuses the second, so exactly two commands may arrive.
TEST_F(KitchenDisplayTest, TwoHundredFiftyLinesGoInChunksAndASecondChunkFailureRollsBackAndStops)
{
    bench.connect();
    serveKitchen(Json::array({ticketJson("t1", "st-hot", 250)}));
    bench.hub.hub.on("POST", "/hub/v1/commands", [&](const RecordedRequest& request) {
        // The number is taken once into a local, so the choice of answer below belongs to this
        // request.
        const int n = ++commands;
        {
            std::lock_guard lock(mutex);
            sent.push_back(request.json()["payload"]["lineIds"].get<std::vector<std::string>>());
        }
        if (n == 2)
            return FakeResponse::json(Json {{"code", "LINE_NOT_FIRED"}, {"message", "Ürün henüz mutfağa gönderilmedi."}}, 409);
        return FakeResponse::json(Json {{"seq", 10 + n}});
    });
    KitchenDisplayScreen* screen = openScreen();
    KdsModel& model = screen->model();
    const pos::PosKitchenTicket ticket = bench.hub.store->kitchenTickets().first();

    // The task has begun by the time the call returns: the requested status is visible before
    // runTask waits for the result. That is why the loop below stands between the two calls.
    auto task = model.allReady(ticket);
    // Every line shows the requested status at once, before any answer.
    for (const pos::PosKitchenTicketLine& line : ticket.lines)
        ASSERT_EQ(model.statusOf(ticket, line), PosKitchenStatus::ready);
    runTask(std::move(task));
    bench.window.settle();

    ASSERT_EQ(commands.load(), 2) << "the third chunk is not sent";
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 100u);
    EXPECT_EQ(sent[1].size(), 100u);
    EXPECT_EQ(sent[0].front(), "t1-l0");
    EXPECT_EQ(sent[1].front(), "t1-l100");
    // The check covers three kinds of line: the first 100 the hub accepted, the 100 it refused and
    // the 50 never sent. They read as queued again because the served list was never changed, and
    // none may stay pending, or later taps on it would be ignored.
    for (const pos::PosKitchenTicketLine& line : ticket.lines) {
        EXPECT_EQ(model.statusOf(ticket, line), PosKitchenStatus::queued) << line.lineId.toStdString();
        EXPECT_FALSE(model.isPending(ticket, line.lineId));
    }
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Ürün henüz mutfağa gönderilmedi.")));
    // The row on screen reads the hub's status again.
    auto* row = bench.window.find<QWidget>(q("kds-line-t1-t1-l120"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->accessibleName().endsWith(q("Sırada")));
}

TEST_F(KitchenDisplayTest, ALineInFlightIsNotSentTwiceAndAReadyLineOnlyHints)
{
    bench.connect();
    serveKitchen(Json::array({ticketJson("t1", "st-hot", 2, "QUEUED"), ticketJson("t2", "st-hot", 1, "READY")}));
    // The gate holds the hub's answer back, which keeps the first command in flight for as long as
    // the test needs.
    auto gate = bench.hub.hub.gate();
    bench.hub.hub.on("POST", "/hub/v1/commands", [&](const RecordedRequest&) {
        ++commands;
        gate->wait();
        return FakeResponse::json(Json {{"seq", 11}});
    });
    KitchenDisplayScreen* screen = openScreen();
    KdsModel& model = screen->model();
    const pos::PosKitchenTicket first = bench.hub.store->kitchenTickets().at(0);
    const pos::PosKitchenTicket second = bench.hub.store->kitchenTickets().at(1);

    // Both taps are made before any answer can arrive. The first marks the line pending, and the
    // second finds it pending and sends nothing.
    auto tap = model.tapLine(first, first.lines.at(0));
    auto again = model.tapLine(first, first.lines.at(0));
    EXPECT_TRUE(waitUntil([&] { return commands.load() == 1; }));
    EXPECT_TRUE(model.isPending(first, first.lines.at(0).lineId));
    // The gate has to open before runTask, because the first task cannot finish while the handler
    // is still waiting.
    gate->open();
    runTask(std::move(tap));
    runTask(std::move(again));
    EXPECT_EQ(commands.load(), 1);

    // The tapped line is already ready, so the count stays at 1 and the cook gets a hint about the
    // long press instead.
    runTask(model.tapLine(second, second.lines.at(0)));
    EXPECT_EQ(commands.load(), 1);
    EXPECT_TRUE(bench.window.toastTexts().contains(q("Geri almak için satıra basılı tutun.")));
    // Undo depends on the line's status: the ready line offers it, while the untouched second line
    // of the first ticket is still queued and does not.
    EXPECT_TRUE(model.offersUndo(second, second.lines.at(0)));
    EXPECT_FALSE(model.offersUndo(first, first.lines.at(1)));
}

// A long press on a ready line (here in the done section) asks in the kitchen's own dialog, with
// touch-sized buttons; "Vazgeç" sends nothing, "Geri al" sends the line back to the queue.
TEST_F(KitchenDisplayTest, TheUndoDialogAsksUnderItsOwnKeysBeforeALineGoesBack)
{
    bench.connect();
    serveKitchen(Json::array({ticketJson("t1", "st-hot", 1, "READY")}));
    bench.hub.hub.on("POST", "/hub/v1/commands", [&](const RecordedRequest& request) {
        ++commands;
        {
            std::lock_guard lock(mutex);
            // Wrapped in braces to fit the list type of the shared record: one element holding the
            // requested status.
            sent.push_back({request.json()["payload"]["status"].get<std::string>()});
            // As the hub does: the next kitchen read shows the line queued again.
            kitchen = Json::array({ticketJson("t1", "st-hot", 1, "QUEUED")});
        }
        return FakeResponse::json(Json {{"seq", 11}});
    });
    openScreen();
    // The ticket is done: its rows show once the done section is opened, and they still react.
    bench.window.press(q("kds-ready-toggle"));
    bench.window.settle();

    // commandsAfter is a running total, not a count per case. The order matters too: cancelling
    // first leaves the line ready, so the second case can open the same dialog again; the other
    // way round the line would already be queued.
    struct Case {
        const char* name;
        const char* button;
        int commandsAfter;
    };
    const Case cases[] = {
        {"Vazgeç keeps the line ready", "kds-undo-cancel", 0},
        {"Geri al queues it again", "kds-undo-confirm", 1},
    };
    for (const Case& c : cases) {
        auto* row = bench.window.find<QWidget>(q("kds-line-t1-t1-l0"));
        ASSERT_NE(row, nullptr) << c.name;
        // The right button opens the same undo dialog, which spares the test from holding a press
        // for some length of time.
        QTest::mouseClick(row, Qt::RightButton, Qt::NoModifier, row->rect().center());
        ASSERT_TRUE(waitUntil([&] { return bench.window.find<QWidget>(q("kds-undo-dialog")) != nullptr; })) << c.name;
        auto* body = bench.window.find<ui::WrappedText>(q("kds-undo-text"));
        ASSERT_NE(body, nullptr) << c.name;
        EXPECT_EQ(body->text(), q("Bu ürün yeniden sıraya alınsın mı?")) << c.name;
        auto* confirm = bench.window.find<QWidget>(q("kds-undo-confirm"));
        auto* cancel = bench.window.find<QWidget>(q("kds-undo-cancel"));
        ASSERT_NE(confirm, nullptr) << c.name;
        ASSERT_NE(cancel, nullptr) << c.name;
        // 48 pixels is the least height accepted for either button.
        EXPECT_GE(confirm->height(), 48) << c.name;
        EXPECT_GE(cancel->height(), 48) << c.name;
        bench.window.press(q(c.button));
        // Waiting until the dialog is gone keeps the next case from finding the old one and
        // pressing its buttons.
        ASSERT_TRUE(waitUntil([&] { return bench.window.find<QWidget>(q("kds-undo-dialog")) == nullptr; })) << c.name;
        // When no command is expected there is nothing to wait for; the settle and the exact count
        // below then show that none was sent.
        if (c.commandsAfter > 0) {
            ASSERT_TRUE(waitUntil([&] { return commands.load() == c.commandsAfter; })) << c.name;
        }
        bench.window.settle();
        // The case after "Vazgeç" sends exactly one command: the cancelled one never went out.
        EXPECT_EQ(commands.load(), c.commandsAfter) << c.name;
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].front(), "QUEUED");
    auto* row = bench.window.find<QWidget>(q("kds-line-t1-t1-l0"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->accessibleName().endsWith(q("Sırada")));
}

// A ticket's line rows are kept by line: a new list that keeps the lines (one of them now in
// preparation) keeps every row, and a line that leaves the ticket takes only its row.
TEST_F(KitchenDisplayTest, LineRowsAreKeptByLineAcrossNewLists)
{
    bench.connect();
    Json ticket = ticketJson("t1", "st-hot", 3);
    serveKitchen(Json::array({ticket}));
    openScreen();
    const QStringList keys {q("kds-line-t1-t1-l0"), q("kds-line-t1-t1-l1"), q("kds-line-t1-t1-l2")};
    // A QPointer turns null when its widget is deleted. A plain pointer could not show that the
    // third row is gone, and comparing it could be misled by a new widget at the same address.
    std::vector<QPointer<QWidget>> rows;
    for (const QString& key : keys) {
        rows.emplace_back(bench.window.find<QWidget>(key));
        ASSERT_FALSE(rows.back().isNull()) << key.toStdString();
    }

    ticket["lines"][1]["kitchenStatus"] = "PREPARING";
    serveKitchen(Json::array({ticket}));
    bench.window.settle();
    // Compares widget identity, not content: a row rebuilt with the same text and key would still
    // fail here.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(bench.window.find<QWidget>(keys[qsizetype(i)]), rows[i].data()) << keys[qsizetype(i)].toStdString() << " was made again";

    // Removes by index, so t1-l2 leaves and the first two lines keep their ids and their places.
    ticket["lines"].erase(2);
    serveKitchen(Json::array({ticket}));
    bench.window.settle();
    EXPECT_TRUE(rows[2].isNull()) << "the row of the line gone is deleted";
    EXPECT_EQ(bench.window.find<QWidget>(keys[0]), rows[0].data());
    EXPECT_EQ(bench.window.find<QWidget>(keys[1]), rows[1].data());
}

TEST_F(KitchenDisplayTest, OneColumnAt571AndTwoAt572)
{
    // The limits match cards of at least 280 pixels with gaps of 12: two need 2 × 280 + 12 = 572,
    // three need 3 × 280 + 2 × 12 = 864 and four need 4 × 280 + 3 × 12 = 1156. One pixel less
    // gives one column fewer.
    EXPECT_EQ(kdsColumns(571, false), 1);
    EXPECT_EQ(kdsColumns(572, false), 2);
    EXPECT_EQ(kdsColumns(863, false), 2);
    EXPECT_EQ(kdsColumns(864, false), 3);
    EXPECT_EQ(kdsColumns(1156, false), 4);
    // With the second argument true the width no longer counts: even 1600 pixels give one column.
    EXPECT_EQ(kdsColumns(1600, true), 1);

    bench.connect();
    serveKitchen(Json::array({ticketJson("a", "st-hot", 1), ticketJson("b", "st-hot", 1), ticketJson("c", "st-hot", 1)}));
    // A fixed side panel keeps the window wide (not the compact layout) while the board narrows.
    auto* holder = new QWidget();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* screen = new KitchenDisplayScreen(nullptr);
    row->addWidget(screen, 1);
    auto* side = new QWidget();
    side->setFixedWidth(500);
    row->addWidget(side);
    bench.show(holder);
    ASSERT_TRUE(waitUntil([&] { return bench.hub.hub.requests("GET", "/hub/v1/kitchen").size() >= 1; }));
    bench.window.settle();
    auto* board = bench.window.find<QScrollArea>(q("kds-board"));
    ASSERT_NE(board, nullptr);
    // Brings the board, not the window, to an exact width by resizing the window by the
    // difference: a board of 600 that should be 571 shrinks the window by 29. The layout may not
    // follow exactly at once, so it tries up to six times and returns the width reached for the
    // caller to assert.
    auto widthTo = [&](int wanted) {
        for (int i = 0; i < 6 && board->width() != wanted; ++i) {
            bench.window.root->resize(bench.window.root->width() + wanted - board->width(), 800);
            bench.window.settle(5);
        }
        return board->width();
    };
    ASSERT_EQ(widthTo(571), 571);
    bench.window.settle(5);
    EXPECT_EQ(screen->columns(), 1);
    auto* a = bench.window.find<QWidget>(q("kds-ticket-a"));
    auto* b = bench.window.find<QWidget>(q("kds-ticket-b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // In one column the second card lies below the first; at 572 both share a top edge.
    EXPECT_GT(b->y(), a->y());
    ASSERT_EQ(widthTo(572), 572);
    bench.window.settle(5);
    EXPECT_EQ(screen->columns(), 2);
    EXPECT_EQ(b->y(), a->y());
    // At 572 pixels, taking off the gap of 12 leaves 560, or 280 for each card, so the narrowest
    // two-column board still keeps the least card width.
    EXPECT_GE(a->width(), 280);
}

TEST_F(KitchenDisplayTest, TicketsTurnYellowAndRedAtTheConfiguredMinutes)
{
    // The two numbers are the minutes at which a ticket becomes slow and overdue, here 5 and 8
    // instead of the defaults.
    bench.connect(Json::array(), back_office::config(5, 8));
    serveKitchen(Json::array({ticketJson("t1", "st-hot", 1, "QUEUED", "2025-03-05T09:00:00.000Z")}));
    KitchenDisplayScreen* screen = openScreen();
    KdsModel& model = screen->model();
    auto* minutes = bench.window.find<QLabel>(q("kds-minutes-t1"));
    ASSERT_NE(minutes, nullptr);
    // Collects the texts of all labels in the ticket's bar, so the urgency word is found wherever
    // the bar places it.
    auto label = [&] {
        QStringList texts;
        for (QLabel* l : bench.window.find<QWidget>(q("kds-bar-t1"))->findChildren<QLabel*>())
            texts.append(l->text());
        return texts;
    };
    EXPECT_EQ(model.urgencyOf(bench.hub.store->kitchenTickets().first()), KdsUrgency::normal);
    EXPECT_EQ(minutes->text(), q("0 dk"));

    // 4 minutes and 59 seconds after firing is still under the limit of 5, which shows that part
    // of a minute is not rounded up.
    clock.advance(4 * 60000 + 59000);
    bench.window.settle();
    EXPECT_EQ(model.urgencyOf(bench.hub.store->kitchenTickets().first()), KdsUrgency::normal);
    clock.advance(1000); // exactly 5 minutes: slow; the board re-renders on its 30-second timer
    // The ticket is now 5 minutes 30 seconds old. Its text stays "5 dk" because whole minutes are
    // counted.
    clock.advance(30000);
    bench.window.settle();
    EXPECT_EQ(model.urgencyOf(bench.hub.store->kitchenTickets().first()), KdsUrgency::slow);
    EXPECT_TRUE(label().contains(q("Uzadı")));
    EXPECT_EQ(minutes->text(), q("5 dk"));

    // Three more minutes make 8 minutes 30 seconds, past the second limit of 8.
    clock.advance(3 * 60000);
    bench.window.settle();
    EXPECT_EQ(model.urgencyOf(bench.hub.store->kitchenTickets().first()), KdsUrgency::overdue);
    EXPECT_TRUE(label().contains(q("Gecikti")));
    EXPECT_EQ(minutes->text(), q("8 dk"));
}

TEST_F(KitchenDisplayTest, UrgencyThresholdsAndFutureFiring)
{
    // Default settings are slow from 10 minutes and overdue from 20. Both limits are inclusive: 9
    // is normal, 10 is slow, 19 is slow and 20 is overdue.
    pos::PosSettings settings;
    EXPECT_EQ(kdsUrgency(9, settings), KdsUrgency::normal);
    EXPECT_EQ(kdsUrgency(10, settings), KdsUrgency::slow);
    EXPECT_EQ(kdsUrgency(19, settings), KdsUrgency::slow);
    EXPECT_EQ(kdsUrgency(20, settings), KdsUrgency::overdue);
    bench.connect();
    EXPECT_EQ(bench.hub.store->minutesSince(q("2025-03-05T10:00:00Z")), 0) << "a firing in the future counts as 0 minutes";
}

TEST_F(KitchenDisplayTest, TextsOfTicketsLinesAndClock)
{
    pos::PosKitchenTicket ticket = pos::PosKitchenTicket::fromJson(ticketJson("t", "st", 1));
    EXPECT_EQ(kdsTicketTitle(ticket), q("Masa 5 · Salon"));
    // The fields are emptied one by one to walk through the title's fallbacks: table with area,
    // table alone, then the check number.
    ticket.areaName = q("");
    EXPECT_EQ(kdsTicketTitle(ticket), q("Masa 5"));
    ticket.tableName = q("");
    EXPECT_EQ(kdsTicketTitle(ticket), q("Adisyon #7"));
    ticket.orderType = pos::PosOrderType::takeaway;
    // The table name is filled in again to show that the order type wins: a takeaway ticket is
    // titled by its check number even when it has a table.
    ticket.tableName = q("5");
    EXPECT_EQ(kdsTicketTitle(ticket), q("Hızlı satış #7"));
    EXPECT_EQ(kdsLineText(ticket.lines.first()), q("1 × Ayran"));
    // The clock shows local time three hours ahead of UTC, so 21:30 passes midnight and reads
    // 00:30.
    EXPECT_EQ(kdsClockText(QDateTime::fromString(q("2025-03-07T21:30:00Z"), Qt::ISODate)), q("00:30"));
    EXPECT_EQ(KdsText::counters(3, 2), q("Sırada 3 · Hazırlanıyor 2"));
    EXPECT_EQ(KdsText::readySection(4), q("Hazır (son 15 dk) · 4"));
    EXPECT_EQ(KdsText::course(2), q("2. kurs"));
}

TEST_F(KitchenDisplayTest, GroupsAndTheBoardPartition)
{
    bench.connect();
    // The five tickets cover the borders of the partition. A ticket with all its lines voided
    // stays open until dismissed, one without lines counts as done, like one whose lines are all
    // ready, and one with a queued and a preparing line is open.
    Json voided = ticketJson("v", "st-hot", 2);
    for (Json& line : voided["lines"])
        line["voided"] = true;
    Json empty = ticketJson("e", "st-hot", 0);
    Json done = ticketJson("d", "st-hot", 2, "READY");
    Json preparing = ticketJson("p", "st-bar", 2, "QUEUED");
    preparing["lines"][1]["kitchenStatus"] = "PREPARING";
    serveKitchen(Json::array({voided, empty, done, preparing, ticketJson("q", "st-hot", 1)}));
    KitchenDisplayScreen* screen = openScreen();
    KdsModel& model = screen->model();
    const KdsBoard board = model.board();
    QStringList open;
    for (const KdsCard& card : board.open)
        open.append(card.ticket.id);
    QStringList finished;
    for (const KdsCard& card : board.done)
        finished.append(card.ticket.id);
    EXPECT_EQ(open, (QStringList {q("v"), q("p"), q("q")}));
    EXPECT_EQ(finished, (QStringList {q("e"), q("d")}));
    // Tickets are counted here, not lines. "p" has one line of each kind but counts as preparing,
    // "q" counts as queued, and the voided "v" counts as neither; by lines the queued figure would
    // be 2.
    EXPECT_EQ(board.queued, 1);
    EXPECT_EQ(board.preparing, 1);
    EXPECT_EQ(board.open.at(1).stationName, q("Bar")) << "with all stations shown a card names its station";
    EXPECT_EQ(bench.window.find<QLabel>(q("kds-counters"))->text(), q("Sırada 1 · Hazırlanıyor 1"));

    // A voided ticket shows its message and "Kaldır" and leaves the board when dismissed.
    ASSERT_NE(bench.window.find<QWidget>(q("kds-dismiss-v")), nullptr);
    EXPECT_TRUE(bench.window.find<QWidget>(q("kds-dismiss-v"))->isVisible());
    EXPECT_FALSE(bench.window.find<QWidget>(q("kds-all-ready-v"))->isVisible());
    kit_test::click(bench.window.find<QWidget>(q("kds-dismiss-v")));
    bench.window.settle();
    EXPECT_EQ(bench.window.find<QWidget>(q("kds-ticket-v")), nullptr);

    // The done section opens on its toggle.
    EXPECT_EQ(bench.window.find<QWidget>(q("kds-ticket-d")), nullptr);
    kit_test::click(bench.window.find<QWidget>(q("kds-ready-toggle")));
    bench.window.settle();
    ASSERT_NE(bench.window.find<QWidget>(q("kds-ticket-d")), nullptr);

    // Choosing a station narrows the board, reopens the watch and remembers nothing without preferences.
    model.choose(q("st-bar"));
    bench.window.settle();
    // Of the open tickets just "p" belongs to this station; the same filter goes to the hub as a
    // query parameter, checked next.
    EXPECT_EQ(model.board().open.size(), 1);
    EXPECT_TRUE(waitUntil([&] {
        for (const RecordedRequest& request : bench.hub.hub.requests("GET", "/hub/v1/kitchen")) {
            if (request.target.find("stationId=st-bar") != std::string::npos)
                return true;
        }
        return false;
    }));
}

TEST_F(KitchenDisplayTest, KitchenOnlyMembersSeeTheirStationsOrPlaceholders)
{
    bench.accessScope->setAccess(core::StaffAccess(core::RestaurantStaffRole::kitchen, {q("st-bar")}));
    bench.connect();
    serveKitchen(Json::array());
    KitchenDisplayScreen* screen = openScreen();
    KdsModel& model = screen->model();
    ASSERT_TRUE(model.kitchenOnly());
    EXPECT_FALSE(model.offersAll());
    EXPECT_EQ(model.effectiveStation(), q("st-bar"));
    // No value stands for all stations. With a single own station that choice is ignored and the
    // own station stays in effect.
    model.choose(std::nullopt);
    EXPECT_EQ(model.effectiveStation(), q("st-bar")) << "all stations are not offered with one own station";

    // "st-x" is listed first but is not among the stations the hub knows. It gets a placeholder
    // with a general name and sort order 999, which puts it after "st-bar". With two own stations
    // the choice of all is offered.
    bench.accessScope->setAccess(core::StaffAccess(core::RestaurantStaffRole::kitchen, {q("st-x"), q("st-bar")}));
    bench.window.settle();
    const QList<pos::PosStation> stations = model.stations();
    ASSERT_EQ(stations.size(), 2);
    EXPECT_EQ(stations.at(0).id, q("st-bar"));
    EXPECT_EQ(stations.at(1).name, q("İstasyon"));
    EXPECT_EQ(stations.at(1).sortOrder, 999);
    EXPECT_TRUE(model.offersAll());

    bench.accessScope->setAccess(core::StaffAccess(core::RestaurantStaffRole::kitchen, {}));
    bench.window.settle();
    ASSERT_NE(bench.window.find<QWidget>(q("kds-no-station")), nullptr);
    EXPECT_TRUE(bench.window.find<QWidget>(q("kds-no-station"))->isVisible());
}

TEST_F(KitchenDisplayTest, TheSoundPlaysOnceForNewTicketsAndNeverForTheFirstList)
{
    bench.connect();
    serveKitchen(Json::array({ticketJson("a", "st-hot", 1)}));
    int sounds = 0;
    // The model runs here without a screen, and the hook counts sounds instead of playing them.
    KdsModel::Hooks hooks;
    hooks.playSound = [&] { ++sounds; };
    KdsModel model(hooks);
    model.setAccess(core::StaffAccess::owner());
    model.setConnectionState(pos::client::PosConnectionState::hub);
    model.useStore(bench.hub.store.get());
    bench.hub.store->setKitchenTickets(ticketsOf(Json::array({ticketJson("a", "st-hot", 1)})));
    EXPECT_EQ(sounds, 0) << "the first list after the watch opened";
    // Two unknown tickets, "b" and "c", arrive in one list and cause a single sound: it is per
    // list, not per ticket.
    bench.hub.store->setKitchenTickets(
        ticketsOf(Json::array({ticketJson("a", "st-hot", 1), ticketJson("b", "st-hot", 1), ticketJson("c", "st-hot", 2)})));
    EXPECT_EQ(sounds, 1);
    bench.hub.store->setKitchenTickets(ticketsOf(Json::array({ticketJson("d", "st-hot", 1, "READY")})));
    EXPECT_EQ(sounds, 1) << "a new ticket with nothing left to make is silent";
    // The store belongs to the fixture and outlives this local model, so the model is released
    // before it goes out of scope.
    model.release();
}

TEST_F(KitchenDisplayTest, AKitchenThatOpensEmptySoundsForItsFirstTicket)
{
    // The sound goes out through the program's sound channel: a recorder stands in for the program.
    engine::MethodChannels channels;
    QStringList played;
    channels.setHandler(q("velmora/notification_audio"), [&](const QString& method, const QVariant&) {
        played.append(method);
        return engine::MethodResult::success();
    });
    engine::MethodChannels* previousChannels = platform::setNativeChannels(&channels);
    bench.connect();
    serveKitchen(Json::array());
    // The serial tells that a list has arrived even when it is as empty as the one before, which
    // the content could not show.
    const quint64 served = bench.hub.store->kitchenListSerial();
    openScreen();
    // The watch's first read: an empty kitchen, nothing to hear.
    ASSERT_TRUE(waitUntil([&] { return bench.hub.store->kitchenListSerial() > served; }));
    testing_support::passPostedMarker();
    EXPECT_TRUE(played.isEmpty());
    ASSERT_NE(bench.window.shown(q("kds-empty")), nullptr);

    // The first ticket of the day arrives with the next poll of the hub.
    {
        // Changes just the hub's answer, not the store as serveKitchen would, so the ticket has to
        // come in through the poll.
        std::lock_guard lock(mutex);
        kitchen = Json::array({ticketJson("first", "st-hot", 1)});
    }
    // Moves the test clock by the 30 seconds after which the hub is read again, without real
    // waiting.
    clock.advance(30000);
    ASSERT_TRUE(waitUntil([&] { return !played.isEmpty(); }));
    bench.window.settle();
    EXPECT_EQ(played, QStringList {q("play")});
    EXPECT_NE(bench.window.shown(q("kds-ticket-first")), nullptr);
    platform::setNativeChannels(previousChannels);
}

// A note of 140 characters without a space wraps inside its card: the cards share the board
// equally, the next station's ticket keeps its "Başla" in view, and every chip reads whole.
TEST_F(KitchenDisplayTest, ALongNoteStaysInItsCardAndEveryChipReadsWhole)
{
    bench.connect();
    Json noted = ticketJson("t1", "st-hot", 1);
    // A run of one letter offers no place to break between words, so the text must be broken
    // inside the word or it would widen the card.
    noted["lines"][0]["note"] = std::string(140, 'W');
    noted["lines"][0]["options"] = Json::array({"Acısız", "Soğansız"});
    serveKitchen(Json::array({noted, ticketJson("t2", "st-bar", 1)}));
    KitchenDisplayScreen* screen = openScreen();
    auto* board = bench.window.find<QScrollArea>(q("kds-board"));
    auto* first = bench.window.find<QWidget>(q("kds-ticket-t1"));
    auto* second = bench.window.find<QWidget>(q("kds-ticket-t2"));
    ASSERT_NE(board, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_GE(screen->columns(), 2);
    // Two cards of a row of at least two columns: neither takes more than half the board.
    EXPECT_LE(first->width(), (board->width() - 12) / 2);
    // One pixel of difference is allowed, since a width does not always divide evenly.
    EXPECT_LE(std::abs(first->width() - second->width()), 1) << "the cards share the board's width equally";
    EXPECT_LE(board->widget()->width(), board->viewport()->width()) << "nothing sticks out sideways";

    auto* start = bench.window.find<QWidget>(q("kds-start-t2"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isVisible());
    // The button is mapped into the viewport, because a widget can count as visible while it is
    // scrolled out of the shown area.
    const QRect startArea(start->mapTo(board->viewport(), QPoint(0, 0)), start->size());
    EXPECT_TRUE(board->viewport()->rect().contains(startArea));

    auto* note = first->findChild<ui::WrappedText*>(q("kds-line-note"));
    ASSERT_NE(note, nullptr);
    // Maps the note's right edge into the card's coordinates, so margins and nested layouts
    // between the two are included.
    EXPECT_LE(note->mapTo(first, QPoint(note->width(), 0)).x(), first->width());
    EXPECT_GT(note->linesAt(note->width()).size(), 1);
    EXPECT_EQ(note->linesAt(note->width()).join(QString()), QString(140, QLatin1Char('W'))) << "wrapped, nothing dropped";

    for (const char* key : {"kds-station-all", "kds-station-st-hot", "kds-station-st-bar"}) {
        auto* chip = bench.window.find<pos::kit::PosChoiceChip>(q(key));
        ASSERT_NE(chip, nullptr) << key;
        // The shown label equals the full one only when nothing was shortened to fit.
        EXPECT_EQ(chip->shownLabel(), chip->label()) << key;
    }
    for (QWidget* card : {first, second}) {
        for (pos::kit::StatusChip* chip : card->findChildren<pos::kit::StatusChip*>()) {
            auto* pill = chip->findChild<ui::StatusPill*>(q("status-chip-pill"));
            ASSERT_NE(pill, nullptr);
            EXPECT_GE(pill->width(), pill->sizeHint().width()) << chip->label().toStdString();
        }
    }
}

// The header's counters, the sold-out button and the clock read whole at every window size the
// restaurant uses: on a phone-wide window the counters take a line of their own under the button.
TEST(KitchenDisplayHeader, ReadsWholeAtEveryWindowSize)
{
    // Each size gets a bench of its own, which is why this test does not use the fixture: the
    // window size is given when the bench is made.
    for (const QSize size : {QSize(420, 860), QSize(1024, 768), QSize(1366, 800)}) {
        SCOPED_TRACE(size.width());
        back_office::Bench bench(core::StaffAccess::owner(), size);
        pos::kit::PosRouteTable routes;
        // An empty handler is enough, because the test looks at the button's place and text and
        // does not press it.
        routes.openSoldOut = [](QWidget*, std::optional<QStringList>) {};
        new pos::kit::PosRoutes(bench.window.root.get(), routes);
        bench.connect();
        bench.show(new KitchenDisplayScreen(nullptr));
        auto* counters = bench.window.find<QLabel>(q("kds-counters"));
        auto* soldOut = bench.window.find<ui::AppButton>(q("kds-sold-out"));
        auto* clock = bench.window.find<QLabel>(q("kds-clock"));
        ASSERT_TRUE(counters && soldOut && clock);
        // Waits for both the button and the counter text, since measuring an empty label would
        // prove nothing about its fit.
        ASSERT_TRUE(waitUntil([&] { return soldOut->isVisible() && !counters->text().isEmpty(); }));
        bench.window.settle();
        EXPECT_TRUE(testing_support::textFits(counters)) << counters->text().toStdString();
        EXPECT_EQ(testing_support::cutTexts(soldOut), QStringList());
        EXPECT_TRUE(testing_support::textFits(clock));
        QWidget* root = bench.window.root.get();
        for (QWidget* widget : {static_cast<QWidget*>(counters), static_cast<QWidget*>(soldOut), static_cast<QWidget*>(clock)}) {
            const QRect area(widget->mapTo(root, QPoint(0, 0)), widget->size());
            EXPECT_TRUE(root->rect().contains(area)) << widget->objectName().toStdString();
        }
        const int countersRow = counters->mapTo(root, QPoint(0, 0)).y();
        const int buttonRow = soldOut->mapTo(root, QPoint(0, 0)).y();
        if (size.width() < 600) {
            EXPECT_GE(countersRow, buttonRow + soldOut->height()) << "a line of their own";
        } else {
            // The counters start above the button's lower edge, so the two share a row; equal tops
            // are not required, as their heights may differ.
            EXPECT_LT(countersRow, buttonRow + soldOut->height()) << "beside the title";
        }
    }
}

} // namespace
