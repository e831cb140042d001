/*
 * Exercises the statement period helpers from the query text up to the Excel export, with a fake
 * cloud, a fake desktop launcher and a fixed clock in place of the real ones. The first tests call
 * plain functions that turn a period code and an optional day range into query text, chip labels,
 * limits and download addresses. The dialog and chip tests build real widgets, find their children
 * by object name and poll for changes that arrive through the event loop. Dialog coroutines are
 * started detached, so they report through shared state that the test waits on before it goes on.
 * The export tests share a fixture and follow one call from the posted body to the opened address,
 * the toast or the fallback dialog.
 */
#include "widgets/statement_period.h"

#include "domain/order_board.h"

#include "platform/desktop_launcher.h"
#include "support/accessible_tree.h"
#include "support/fake_cloud.h"
#include "support/fake_platform.h"
#include "support/run_task.h"
#include "support/test_clock.h"
#include "support/utf8.h"
#include "ui/buttons.h"
#include "ui/fields.h"
#include "ui/popup_menu.h"
#include "ui/text.h"
#include "ui/toasts.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCalendarWidget>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace widgets;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Takes the first day, then the last, each as year, month, day. Neither the order nor the dates
// are checked here.
domain::DayRange range(int y1, int m1, int d1, int y2, int m2, int d2)
{
    return {QDate(y1, m1, d1), QDate(y2, m2, d2)};
}

// Reads the texts in the order the host lists its visible ids; each id listed must still have a
// card, as the pointer is used directly.
std::vector<QString> toastTexts(const ui::ToastHost& host)
{
    std::vector<QString> texts;
    for (int id : host.visibleIds())
        texts.push_back(host.cardOf(id)->text());
    return texts;
}

} // namespace

TEST(StatementKit, QueryText)
{
    const auto march = range(2024, 3, 5, 2024, 3, 9);
    // The range goes into the query only for CUSTOM: the first row passes March days with
    // THIS_MONTH and expects no from or to. CUSTOM without a range sends the period alone rather
    // than empty dates.
    const std::tuple<QString, std::optional<domain::DayRange>, QString> cases[] = {
        {q("THIS_MONTH"), march, q("period=THIS_MONTH&payment=ALL")},
        {q("TODAY"), std::nullopt, q("period=TODAY&payment=ALL")},
        {q("CUSTOM"), march, q("period=CUSTOM&payment=ALL&from=2024-03-05&to=2024-03-09")},
        {q("CUSTOM"), std::nullopt, q("period=CUSTOM&payment=ALL")},
    };
    for (const auto& [period, r, expected] : cases)
        EXPECT_EQ(statementQuery(period, r), expected) << period.toStdString();
}

TEST(StatementKit, RangeChip)
{
    EXPECT_EQ(statementRangeChip(range(2024, 3, 5, 2024, 3, 9)), q("05.03 – 09.03"));
    // A range of one day collapses to a single date and has room for the year; longer ranges drop
    // it.
    EXPECT_EQ(statementRangeChip(range(2024, 3, 5, 2024, 3, 5)), q("05.03.2024"));
    // Even a range that crosses New Year shows no years, so 28.12.2024 to 03.01.2025 reads as
    // 28.12 – 03.01.
    EXPECT_EQ(statementRangeChip(range(2024, 12, 28, 2025, 1, 3)), q("28.12 – 03.01"));
}

TEST(StatementKit, DownloadAddressStaysOnTheApiHost)
{
    // The base has a path of its own, so /v1 must survive in front of the server's path; resolving
    // "/exports/…" as an ordinary relative reference would drop it.
    const QString base = q("https://api.velmora.test/v1");
    // A null second value means the path must be refused. Accepted paths start with exactly one
    // slash, followed by no backslash, space or line break; the escaped slashes in the second row
    // stay part of the path and do not start a host.
    const std::pair<const char*, const char*> cases[] = {
        {"/exports/rapor.xlsx?token=abc", "https://api.velmora.test/v1/exports/rapor.xlsx?token=abc"},
        {"/%2F%2Fevil.test/x", "https://api.velmora.test/v1/%2F%2Fevil.test/x"},
        {"exports/rapor.xlsx", nullptr},
        {"", nullptr},
        {"//evil.test/x.xlsx", nullptr},
        {"https://evil.test/x.xlsx", nullptr},
        {"@evil.test/x", nullptr},
        {"/\\evil.test", nullptr},
        {"/a b", nullptr},
        {"/a\nb", nullptr},
    };
    for (const auto& [path, expected] : cases) {
        const auto url = statementDownloadUrl(base, q(path));
        if (expected) {
            // Must hold before the value is dereferenced below.
            ASSERT_TRUE(url.has_value()) << path;
            // Compared in fully encoded form so that %2F has to come through unchanged instead of
            // being decoded to a slash.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), q(expected)) << path;
            EXPECT_EQ(url->host(), q("api.velmora.test")) << path;
        } else {
            EXPECT_FALSE(url.has_value()) << path;
        }
    }
    // A base that ends in a slash is joined without doubling it, and its port is kept.
    EXPECT_EQ(statementDownloadUrl(q("https://127.0.0.1:8443/v1/"), q("/x"))->toString(), q("https://127.0.0.1:8443/v1/x"));
    // The base is checked too: neither an ftp address nor an empty one yields a download address,
    // even with a good path.
    EXPECT_FALSE(statementDownloadUrl(q("ftp://api.velmora.test"), q("/x")).has_value());
    EXPECT_FALSE(statementDownloadUrl(q(""), q("/x")).has_value());
}

TEST(StatementKit, CompactBelowSixHundred)
{
    QWidget window;
    window.resize(1200, 800);
    // Either width is enough to make the layout compact: 599 does so in a 1200 wide window, and a
    // 500 wide window does so although the width passed is 900. Exactly 600 is not compact.
    EXPECT_FALSE(statementCompact(&window, 600));
    EXPECT_TRUE(statementCompact(&window, 599));
    window.resize(500, 800);
    EXPECT_TRUE(statementCompact(&window, 900));
}

TEST(StatementKit, PickerIsLimitedToThreeYearsBackUpToToday)
{
    // Pins today to 5 March 2025, from which both limits checked below are derived.
    testing_support::TestClock clock(QDateTime::fromString(q("2025-03-05T09:00:00Z"), Qt::ISODate));
    std::vector<StatementRangeRequest> requests;
    // The picker is reached through a reference that outlives this test, so the current one is
    // copied before it is replaced.
    const StatementRangePicker saved = statementRangePicker();
    std::optional<domain::DayRange> answer = range(2025, 2, 1, 2025, 2, 10);
    // Stands in for the dialog: it records the request and answers with whatever the local
    // variable holds at that moment.
    statementRangePicker() = [&](QWidget*, StatementRangeRequest request) -> QCoro::Task<std::optional<domain::DayRange>> {
        requests.push_back(request);
        // The inner coroutine gets the answer as a parameter, which is copied into its frame; it
        // captures nothing that could go away before it runs.
        return [](std::optional<domain::DayRange> a) -> QCoro::Task<std::optional<domain::DayRange>> { co_return a; }(answer);
    };
    QWidget page;
    EXPECT_EQ(runTask(pickStatementRange(&page, range(2025, 3, 1, 2025, 3, 4))), answer);
    answer = std::nullopt;
    EXPECT_EQ(runTask(pickStatementRange(&page, std::nullopt)), std::nullopt);
    // Put back before the first ASSERT, which may leave the test early; otherwise the picker would
    // keep references to locals that no longer exist.
    statementRangePicker() = saved;

    ASSERT_EQ(requests.size(), 2u);
    // The limit is the first of January three years back, not the same day three years back: 2025
    // gives 1 January 2022.
    EXPECT_EQ(requests[0].firstDay, QDate(2022, 1, 1));
    EXPECT_EQ(requests[0].lastDay, QDate(2025, 3, 5));
    EXPECT_EQ(requests[0].initial, range(2025, 3, 1, 2025, 3, 4));
    EXPECT_EQ(requests[0].helpText, q("Tarih aralığı seçin"));
    EXPECT_EQ(requests[0].confirmText, q("Uygula"));
    EXPECT_EQ(requests[1].initial, std::nullopt);
}

TEST(StatementKit, RangeDialogOffersOnlyTheAllowedDaysAndKeepsTheOrder)
{
    QWidget window;
    window.show();
    // An empty range is a valid result, the one a cancelled dialog gives, so completion needs its
    // own flag.
    struct Outcome {
        bool done = false;
        std::optional<domain::DayRange> range;
    };
    // Shared with the coroutine, which may still be suspended if a failed ASSERT ends the test
    // first.
    auto outcome = std::make_shared<Outcome>();
    // Everything comes in as parameters because a coroutine copies those into its frame, while
    // captures would stay behind in the lambda object.
    auto run = [](QWidget* parent, StatementRangeRequest request, std::shared_ptr<Outcome> out) -> QCoro::Task<> {
        out->range = co_await showStatementRangeDialog(parent, request);
        out->done = true;
    };
    (void)run(&window, {QDate(2022, 1, 1), QDate(2025, 3, 5), range(2025, 3, 1, 2025, 3, 4), q("Tarih aralığı seçin"), q("Uygula")}, outcome);

    QDialog* dialog = nullptr;
    // The lookup is repeated until the dialog both exists and is visible, so no particular number
    // of event loop turns is assumed.
    ASSERT_TRUE(waitUntil([&] {
        dialog = window.findChild<QDialog*>(q("statement-range-dialog"));
        return dialog && dialog->isVisible();
    }));
    auto* first = dialog->findChild<QCalendarWidget*>(q("statement-range-first"));
    auto* last = dialog->findChild<QCalendarWidget*>(q("statement-range-last"));
    ASSERT_TRUE(first && last);
    for (auto* calendar : {first, last}) {
        EXPECT_EQ(calendar->minimumDate(), QDate(2022, 1, 1));
        EXPECT_EQ(calendar->maximumDate(), QDate(2025, 3, 5));
    }
    EXPECT_EQ(first->selectedDate(), QDate(2025, 3, 1));
    EXPECT_EQ(last->selectedDate(), QDate(2025, 3, 4));
    // No day after today and none before the first allowed day can be chosen.
    last->setSelectedDate(QDate(2025, 3, 6));
    // A day outside the limits is clamped, not ignored: 6 March gives 5 March although 4 March was
    // selected before.
    EXPECT_EQ(last->selectedDate(), QDate(2025, 3, 5));
    first->setSelectedDate(QDate(2021, 12, 31));
    EXPECT_EQ(first->selectedDate(), QDate(2022, 1, 1));
    // Moving the first day past the last one moves the last one along.
    last->setSelectedDate(QDate(2025, 3, 2));
    // The first day stands at 1 January 2022 and the last at 2 March 2025, so choosing 4 March as
    // the first day would reverse the range unless the last day followed.
    first->setSelectedDate(QDate(2025, 3, 4));
    EXPECT_EQ(last->selectedDate(), QDate(2025, 3, 4));

    auto* apply = dialog->findChild<QPushButton*>(q("statement-range-apply"));
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->text(), q("Uygula"));
    // Choosing days alone must not finish the dialog; only a button does.
    EXPECT_FALSE(outcome->done);
    apply->click();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    // Both ends are 4 March, the result of the move above, so a range of a single day can be
    // applied.
    EXPECT_EQ(outcome->range, range(2025, 3, 4, 2025, 3, 4));

    auto cancelled = std::make_shared<Outcome>();
    (void)run(&window, {QDate(2022, 1, 1), QDate(2025, 3, 5), std::nullopt, q("Tarih aralığı seçin"), q("Uygula")}, cancelled);
    QPushButton* cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The dialog applied earlier may still be a child of the window under the same name, so
        // the cancel button is taken from a visible one.
        for (auto* d : window.findChildren<QDialog*>(q("statement-range-dialog")))
            if (d->isVisible())
                cancel = d->findChild<QPushButton*>(q("statement-range-cancel"));
        return cancel != nullptr;
    }));
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    // Since done is already set, the empty range here means cancelled and not still waiting.
    EXPECT_EQ(cancelled->range, std::nullopt);
}

// Over a phone-wide window the two calendars stand one above the other, so the dialog and its
// buttons stay within the window; over a wide one they stand side by side.
TEST(StatementKit, RangeDialogStaysWithinANarrowWindow)
{
    // One width on each side of the 600 limit at which the layout turns compact.
    for (const int width : {420, 1366}) {
        SCOPED_TRACE(width);
        QWidget window;
        window.resize(width, 860);
        window.show();
        auto done = std::make_shared<bool>(false);
        auto picking = [](QWidget* parent, std::shared_ptr<bool> finished) -> QCoro::Task<> {
            StatementRangeRequest request {QDate(2022, 1, 1), QDate(2025, 3, 5), std::nullopt, q("Tarih aralığı seçin"), q("Uygula")};
            auto showing = showStatementRangeDialog(parent, std::move(request));
            (void)co_await std::move(showing);
            *finished = true;
        };
        (void)picking(&window, done);
        // Turns null by itself if the dialog is deleted, so the poll never reads a stale pointer.
        QPointer<QDialog> dialog;
        ASSERT_TRUE(waitUntil([&] {
            dialog = window.findChild<QDialog*>(q("statement-range-dialog"));
            return dialog && dialog->isVisible();
        }));
        auto* first = dialog->findChild<QCalendarWidget*>(q("statement-range-first"));
        auto* last = dialog->findChild<QCalendarWidget*>(q("statement-range-last"));
        ASSERT_TRUE(first && last);
        if (width < 600) {
            EXPECT_LE(dialog->width(), width);
            // Half the height is the margin that tells stacking from a slight offset: with the
            // first calendar at y 50 and 200 high, the last must start below 150.
            EXPECT_GT(last->y(), first->y() + first->height() / 2) << "one above the other";
        } else {
            EXPECT_EQ(last->y(), first->y()) << "side by side";
        }
        for (const char* key : {"statement-range-apply", "statement-range-cancel"}) {
            auto* button = dialog->findChild<QPushButton*>(q(key));
            ASSERT_NE(button, nullptr);
            // Maps the button's right edge into dialog coordinates, whatever layouts lie between:
            // a button 80 wide at x 300 ends at 380, which fits in 420.
            EXPECT_LE(button->mapTo(dialog, QPoint(button->width(), 0)).x(), dialog->width()) << key;
        }
        // The coroutine has to finish within this pass, as the window it uses as parent is
        // destroyed at the end of the loop body.
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }
}

// The calendar's month button opens its menu as a window of its own. A screen reader in the range
// dialog (a window too) reaches the open menu and its months from the dialog's tree, which stays a
// dialog's; the main window behind it, which lists its own pop-ups, does not take the menu.
TEST(StatementKit, ACalendarsMonthMenuIsReachedFromTheRangeDialogsTree)
{
    QWidget window;
    window.resize(1366, 800);
    // Makes the main window list its own pop-ups; without this the later check that it does not
    // list the calendar's menu would prove nothing.
    ui::exposePopupMenus(&window);
    window.show();
    auto done = std::make_shared<bool>(false);
    auto picking = [](QWidget* parent, std::shared_ptr<bool> finished) -> QCoro::Task<> {
        StatementRangeRequest request {QDate(2022, 1, 1), QDate(2025, 3, 5), std::nullopt, q("Tarih aralığı seçin"), q("Uygula")};
        auto showing = showStatementRangeDialog(parent, std::move(request));
        (void)co_await std::move(showing);
        *finished = true;
    };
    (void)picking(&window, done);
    QPointer<QDialog> dialog;
    ASSERT_TRUE(waitUntil([&] {
        dialog = window.findChild<QDialog*>(q("statement-range-dialog"));
        return dialog && dialog->isVisible();
    }));
    QAccessibleInterface* dialogTree = QAccessible::queryAccessibleInterface(dialog.data());
    ASSERT_NE(dialogTree, nullptr);
    EXPECT_EQ(dialogTree->role(), QAccessible::Dialog);
    for (const char* key : {"statement-range-first", "statement-range-last"}) {
        SCOPED_TRACE(key);
        // The name is the one Qt itself gives the month button inside QCalendarWidget.
        auto* month = dialog->findChild<QCalendarWidget*>(q(key))->findChild<QToolButton*>(q("qt_calendar_monthbutton"));
        ASSERT_TRUE(month && month->menu());
        const QPointer<QMenu> menu = month->menu();
        // Opened as the button does, without the button's own event loop.
        menu->popup(month->mapToGlobal(QPoint(0, month->height())));
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        EXPECT_TRUE(testing_support::reachableInTree(dialog.data(), menu.data()));
        EXPECT_FALSE(testing_support::reachableInTree(&window, menu.data())) << "listed by the window behind the dialog";
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(menu.data());
        ASSERT_NE(tree, nullptr);
        QStringList months;
        for (int i = 0; i < tree->childCount(); ++i)
            months << tree->child(i)->text(QAccessible::Name);
        // January and December, the two ends of the list, stand for the whole menu being readable
        // under its Turkish names.
        EXPECT_TRUE(months.contains(q("Ocak")) && months.contains(q("Aralık"))) << months.join(u' ').toStdString();
        // Closed before the next calendar is tried, so that each pass starts without an open menu
        // and the tree is also checked after closing.
        menu->close();
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        EXPECT_FALSE(testing_support::reachableInTree(dialog.data(), menu.data())) << "a closed menu is no longer listed";
    }
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}

TEST(StatementKit, PeriodChipsShowTheRangeAndReopenThePicker)
{
    // The two callbacks write to separate records, which lets the test tell choosing a period from
    // asking for the picker.
    std::vector<QString> selected;
    int custom = 0;
    const std::vector<StatementPeriodChips::Option> options = {
        {q("TODAY"), q("Bugün")}, {q("THIS_MONTH"), q("Bu ay")}, {q("CUSTOM"), q("Tarih seç")}};
    StatementPeriodChips chips(
        q("sales-period-"), q("TODAY"), std::nullopt, options, [&](const QString& code) { selected.push_back(code); }, [&] { ++custom; });
    chips.show();

    // Looks the chip up anew on each call instead of holding a pointer, as a change of period may
    // replace the chips; the waits below accept a moment in which it is missing.
    auto chip = [&](const char* code) { return chips.findChild<ui::ChoiceChip*>(q("sales-period-") + q(code)); };
    ASSERT_NE(chip("CUSTOM"), nullptr);
    EXPECT_EQ(chip("CUSTOM")->label(), q("Tarih seç"));
    EXPECT_TRUE(chip("TODAY")->isSelected());
    chip("THIS_MONTH")->click();
    EXPECT_EQ(selected, std::vector<QString> {q("THIS_MONTH")});

    // The current period is set from outside, with the range that the CUSTOM chip then shows in
    // place of its own label.
    chips.setCurrent(q("CUSTOM"), range(2024, 3, 5, 2024, 3, 9));
    ASSERT_TRUE(waitUntil([&] { return chip("CUSTOM") && chip("CUSTOM")->label() == q("05.03 – 09.03"); }));
    EXPECT_TRUE(chip("CUSTOM")->isSelected());
    chip("CUSTOM")->click(); // already chosen: the picker opens again
    EXPECT_EQ(custom, 1);
    // The click on the chosen CUSTOM chip went only to the picker callback; the one selection
    // recorded is still THIS_MONTH.
    EXPECT_EQ(selected.size(), 1u);

    // The range is passed again on purpose of the check: with another period current, the CUSTOM
    // chip must return to its plain label and not show leftover dates.
    chips.setCurrent(q("TODAY"), range(2024, 3, 5, 2024, 3, 9));
    ASSERT_TRUE(waitUntil([&] { return chip("CUSTOM") && chip("CUSTOM")->label() == q("Tarih seç"); }));
}

TEST(StatementKit, PeriodOptionsInTheOrderTheViewsShowThem)
{
    struct Case {
        bool allDates;
        std::vector<StatementPeriodChips::Option> options;
    };
    const std::vector<StatementPeriodChips::Option> common = {{q("TODAY"), q("Bugün")},
                                                              {q("YESTERDAY"), q("Dün")},
                                                              {q("THIS_WEEK"), q("Bu hafta")},
                                                              {q("THIS_MONTH"), q("Bu ay")},
                                                              {q("LAST_MONTH"), q("Geçen ay")}};
    // Appends to a copy, so the common options stay unchanged for the next row.
    auto with = [&](std::vector<StatementPeriodChips::Option> tail) {
        std::vector<StatementPeriodChips::Option> options = common;
        options.insert(options.end(), tail.begin(), tail.end());
        return options;
    };
    // Allowing all dates adds one option, placed between the common ones and CUSTOM, which stays
    // last.
    const Case cases[] = {
        {false, with({{q("CUSTOM"), q("Tarih seç")}})},
        {true, with({{q("ALL"), q("Tüm tarihler")}, {q("CUSTOM"), q("Tarih seç")}})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statementPeriodOptions(c.allDates), c.options) << "allDates " << c.allDates;
}

// Gives each export test a signed-in cloud, a page with a toast host on it and a launcher that
// records addresses. The launcher is not handed to openStatementExcel, so it has to exist as a
// member before the call is made.
class StatementExcel : public testing::Test {
protected:
    void SetUp() override
    {
        cloud.signIn();
        page = new QWidget;
        // A child of the page, so a toast raised from the page or from a widget inside it has a
        // host to appear on.
        host = std::make_unique<ui::ToastHost>(page);
        host->resize(800, 600);
        host->show();
    }

    // A custom period with both days, so the comparison with the posted body covers the dates as
    // well.
    Json body {{"kind", "RESTAURANT"}, {"id", "rest-1"}, {"period", "CUSTOM"}, {"from", "2025-03-01"}, {"to", "2025-03-07"}, {"payment", "ALL"}};
    testing_support::FakeCloud cloud;
    testing_support::FakeDesktopLauncher launcher;
    QWidget* page = nullptr;
    std::unique_ptr<ui::ToastHost> host;
};

TEST_F(StatementExcel, PostsTheBodyAndOpensTheDownloadOnTheApiHost)
{
    cloud.onJson("POST", "/statements/exports", {{"data", {{"path", "/exports/x1.xlsx?token=t"}}}});
    runTask(openStatementExcel(page, *cloud.api, body));

    const auto sent = cloud.requests("POST", "/statements/exports");
    ASSERT_EQ(sent.size(), 1u);
    // Parsed before comparing, so only the content counts and not the spacing of the text sent.
    EXPECT_EQ(Json::parse(sent[0].body), body);
    // Only the presence of a key is required; its value is up to the caller.
    EXPECT_FALSE(sent[0].header("Idempotency-Key").empty());
    ASSERT_EQ(launcher.opened.size(), 1u);
    // The path in the answer is appended to the API base with its query intact.
    EXPECT_EQ(launcher.opened[0].toString(), cloud.apiBase() + q("/exports/x1.xlsx?token=t"));
    // Success is silent: a toast appears only when something fails.
    EXPECT_TRUE(toastTexts(*host).empty());
}

TEST_F(StatementExcel, FailuresBecomeDangerToasts)
{
    struct Case {
        const char* what;
        Json answer;
        int status;
        bool launcherWorks;
        const char* toast; // nullptr: the cloud error's own message
    };
    // The first three rows are answered with status 200 and fail afterwards, all with the same
    // text; only the refusal comes from the cloud itself.
    const Case cases[] = {
        {"the browser does not open", {{"data", {{"path", "/exports/x.xlsx"}}}}, 200, false, "Excel bağlantısı açılamadı."},
        {"a path on another host", {{"data", {{"path", "//evil.test/x.xlsx"}}}}, 200, true, "Excel bağlantısı açılamadı."},
        {"no path at all", {{"data", Json::object()}}, 200, true, "Excel bağlantısı açılamadı."},
        {"the cloud refuses", {{"error", {{"code", "FORBIDDEN"}, {"message", "Bu işlem için yetkiniz yok."}}}}, 403, true, nullptr},
    };
    for (const auto& c : cases) {
        // A new cloud for each row, so that no answer or request from the row before is left over.
        testing_support::FakeCloud fresh;
        fresh.signIn();
        fresh.onJson("POST", "/statements/exports", c.answer, c.status);
        launcher.succeed = c.launcherWorks;
        // The launcher and the toast host belong to the fixture and live through all rows, so both
        // are emptied by hand; the count of exactly one toast below depends on it.
        launcher.opened.clear();
        for (int id : host->visibleIds())
            host->removeToast(id);

        runTask(openStatementExcel(page, *fresh.api, body));
        const auto toasts = toastTexts(*host);
        ASSERT_EQ(toasts.size(), 1u) << c.what;
        if (c.toast)
            EXPECT_EQ(toasts[0], q(c.toast)) << c.what;
        else
            EXPECT_FALSE(toasts[0].isEmpty()) << c.what;
        // Leaves only the rows where the cloud answered and the launcher would have worked. There
        // an empty list shows that the address was turned down before the launcher was reached.
        if (!c.launcherWorks || c.status != 200)
            continue;
        EXPECT_TRUE(launcher.opened.empty()) << c.what << ": nothing off the API host is opened";
    }
}

TEST_F(StatementExcel, ADownloadTheDesktopCannotOpenIsShownToCopy)
{
    cloud.onJson("POST", "/statements/exports", {{"data", {{"path", "/exports/x2.xlsx"}}}});
    launcher.succeed = false;
    runTask(openStatementExcel(page, *cloud.api, body));
    const QString address = cloud.apiBase() + q("/exports/x2.xlsx");
    // The dialog opens over the page's window.
    auto* field = page->window()->findChild<QLineEdit*>(q("launch-failure-address"));
    // Checked before the field is used, as the lookup gives null when no dialog has opened.
    ASSERT_NE(field, nullptr) << "a failed launch is never swallowed";
    EXPECT_EQ(field->text(), address);
    EXPECT_TRUE(field->isReadOnly());
    EXPECT_FALSE(field->accessibleName().isEmpty());
    auto* message = page->window()->findChild<ui::WrappedText*>(q("launch-failure-message"));
    ASSERT_NE(message, nullptr);
    // Only the start is fixed, so the message may go on after this sentence.
    EXPECT_TRUE(message->text().startsWith(q("Excel bağlantısı açılamadı.")));
    page->window()->findChild<ui::AppButton*>(q("launch-failure-copy"))->click();
    // The full address must reach the clipboard, host included, so that it can be pasted into a
    // browser.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    page->window()->findChild<ui::AppButton*>(q("launch-failure-close"))->click();
    // Closed: hidden at once, deleted later.
    QPointer<QLineEdit> closed = field;
    // Either state counts as closed: the pointer has become null, or the field still exists but is
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return !closed || !closed->isVisible(); }));
}

TEST_F(StatementExcel, NoToastOnceTheViewHasGone)
{
    cloud.onJson("POST", "/statements/exports", {{"data", {{"path", "/x"}}}});
    // The launch has to fail, because a successful export shows no toast anyway and the final
    // check would then pass for the wrong reason.
    launcher.succeed = false;
    // Only this child goes away; the page and its toast host stay, so a late toast would still
    // have somewhere to appear and be noticed.
    auto* transient = new QWidget(page);
    auto task = openStatementExcel(transient, *cloud.api, body);
    // Deleted after the export has been called but before the task is run to its end, so the rest
    // of it must cope with a view that no longer exists.
    delete transient;
    runTask(std::move(task));
    EXPECT_TRUE(toastTexts(*host).empty());
}
