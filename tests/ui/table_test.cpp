/*
 * Drives the table through real key, mouse and hover events and checks what a user would see: the
 * rows in view, their colours and the rows opened. A shared fixture puts a table with focus into a
 * window, and each test then changes the rows, the focus or the width and settles the window
 * before reading geometry. Rows are addressed by number, while a key string from the caller
 * identifies the record. Column widths, the row menu and page navigation are checked on their own
 * with worked numbers.
 */
#include "ui_fixture.h"

#include "ui/buttons.h"
#include "ui/table.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

using namespace ui;

namespace {

// Gives each test a laid-out table that has the keyboard focus, with no cursor row yet. The window
// takes ownership of the table through its layout, so the raw pointer is valid as long as the
// fixture is.
struct TableFixture {
    explicit TableFixture(int rows, QSize size = {900, 600})
        : window(size)
    {
        table = new DataTableLite({{QStringLiteral("Sipariş"), 1, 90},
                                   {QStringLiteral("Müşteri / Adres"), 3},
                                   {QStringLiteral("Fiyat"), 1, std::nullopt, std::nullopt, true}});
        setCount(rows);
        // The handler keeps `this`, so a fixture must stay where it was constructed and not be
        // copied or moved.
        table->setOnOpen([this](int row) { opened.push_back(row); });
        window.page->layout()->addWidget(table);
        window.settle();
        // Focus is given only once the table has been laid out in the window. It matters beyond
        // the key presses: the cursor row is coloured only while the list has focus.
        table->list()->setFocus();
        window.settle();
    }
    // Replaces the count, the cells and the keys together. A key depends only on the row number,
    // so row 5 is "order-5" whatever the count.
    void setCount(int rows)
    {
        table->setRows(
            rows,
            [](int row) {
                return std::vector<TableCell> {{QString::number(row)}, {QStringLiteral("Müşteri %1").arg(row)}, {QStringLiteral("₺1,00")}};
            },
            [](int row) { return QStringLiteral("order-%1").arg(row); });
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(table->list(), k, mods); }
    // What a user sees: the rows drawn in view, by their keys.
    QStringList visibleKeys() const
    {
        QStringList keys;
        const QRect view = table->list()->viewport()->rect();
        for (int row = 0; row < table->rowCount(); ++row) {
            const QRect r = table->rowRect(row);
            // A row that is only partly in view counts as visible. Rows above the view are
            // skipped, and the first one below it ends the search, so a cursor near the top of
            // 10,000 rows costs only a few steps.
            if (r.intersects(view))
                keys << table->rowKey(row);
            else if (r.top() > view.bottom())
                break;
        }
        return keys;
    }

    uitest::Window window;
    DataTableLite* table;
    std::vector<int> opened;
};

} // namespace

TEST(DataTable, TenThousandRowsFollowArrowKeysAndEnter)
{
    TableFixture f(10'000);
    EXPECT_EQ(f.table->cursorRow(), std::nullopt);
    // With no cursor, the first Down lands on row 0 and does not skip to 1; the 20 that follow
    // therefore end on row 20.
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.table->cursorRow(), 0);
    EXPECT_TRUE(f.table->rowHasStripe(0));
    EXPECT_EQ(f.table->rowColour(0), palette::hover);
    for (int i = 0; i < 20; ++i)
        f.key(Qt::Key_Down);
    EXPECT_EQ(f.table->cursorRow(), 20);
    // The cursor row is revealed: it is the last visible row after moving past the bottom.
    EXPECT_EQ(f.visibleKeys().last(), QStringLiteral("order-20"));
    const QRect cursorRect = f.table->rowRect(20);
    // The bottoms match exactly: the list scrolls only as far as needed to show the whole cursor
    // row, and does not centre it.
    EXPECT_EQ(cursorRect.bottom(), f.table->list()->viewport()->rect().bottom());
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.opened, std::vector<int> {20});

    // Up from no cursor selects the last row; moving up above the top reveals it as first.
    TableFixture g(10'000);
    // A second fixture is used because this case needs a table whose cursor has never been set.
    g.key(Qt::Key_Up);
    EXPECT_EQ(g.table->cursorRow(), 9'999);
    EXPECT_EQ(g.visibleKeys().last(), QStringLiteral("order-9999"));
    g.key(Qt::Key_Down); // stays on the last row, still handled
    EXPECT_EQ(g.table->cursorRow(), 9'999);
    for (int i = 0; i < 30; ++i)
        g.key(Qt::Key_Up);
    // 30 steps up from 9,999 is 9,969. Moving past the top edge aligns the row there, the mirror
    // of moving down.
    EXPECT_EQ(g.visibleKeys().first(), QStringLiteral("order-9969"));
    g.key(Qt::Key_Return);
    EXPECT_EQ(g.opened, std::vector<int> {9'969});
    // Only the rows in view are laid out: the list never measures the other rows.
    EXPECT_LE(g.visibleKeys().size(), 12);
}

TEST(DataTable, KeysThatAreNotTheTablesPassOn)
{
    TableFixture f(5);
    // Sits on the page, an ancestor of the list. Qt hands a key event on to the parent widget when
    // the child ignores it, so the probe sees exactly the keys the table did not take. Returning
    // false lets them travel further.
    struct Probe final : QObject {
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress)
                passed << static_cast<QKeyEvent*>(event)->key();
            return false;
        }
        QList<int> passed;
    } probe;
    f.window.page->installEventFilter(&probe);
    f.key(Qt::Key_Return); // no cursor yet
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter is not the table's
    f.key(Qt::Key_A);
    f.key(Qt::Key_Down);
    // Neither Down appears, since the table handled both. Return appears because there was no row
    // to open, and the keypad's Enter appears even though a cursor existed by then.
    EXPECT_EQ(probe.passed, (QList<int> {Qt::Key_Return, Qt::Key_Enter, Qt::Key_A}));
    EXPECT_TRUE(f.opened.empty());

    // With no rows every key passes on.
    TableFixture empty(0);
    // Sent by hand so that the event can be inspected afterwards. It starts out accepted, so a
    // false result shows that it was really turned down.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    down.setAccepted(true);
    QCoreApplication::sendEvent(empty.table->list(), &down);
    EXPECT_FALSE(down.isAccepted());
    EXPECT_EQ(empty.table->cursorRow(), std::nullopt);
}

TEST(DataTable, CursorStaysWhenRowsShrinkAndEnterOpensTheLastRow)
{
    TableFixture f(50);
    // The first Down sets row 0, so 40 presses end on row 39.
    for (int i = 0; i < 40; ++i)
        f.key(Qt::Key_Down);
    EXPECT_EQ(f.table->cursorRow(), 39);
    f.setCount(10);
    // The cursor is not moved when the rows shrink, so cursorRow() can lie beyond the last row.
    // Code that uses it as an index must clamp it first, as Enter does here: 39 becomes 9.
    EXPECT_EQ(f.table->cursorRow(), 39);
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.opened, std::vector<int> {9});
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.table->cursorRow(), 9); // clamped from 38 to the last row
}

TEST(DataTable, TapFocusesOpensAndSelectionColours)
{
    TableFixture f(30);
    // Selection comes from a predicate asked by row and is independent of the cursor, which the
    // click below puts on another row.
    f.table->setSelected([](int row) { return row == 2; });
    QWidget* other = new QLineEdit();
    f.window.page->layout()->addWidget(other);
    // The fixture gave the list the focus; it is taken away here so that the click has to bring it
    // back.
    other->setFocus();
    f.window.settle();
    const QRect r = f.table->rowRect(4);
    // rowRect() is in the viewport's coordinates, so the click goes to the viewport and not to the
    // list around it.
    QTest::mouseClick(f.table->list()->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_TRUE(f.table->list()->hasFocus());
    EXPECT_EQ(f.table->cursorRow(), 4);
    EXPECT_EQ(f.opened, std::vector<int> {4});
    // Row 2 keeps its tint and stripe although the cursor is on row 4, while row 7 shows the plain
    // surface.
    EXPECT_EQ(f.table->rowColour(2), palette::brandTint);
    EXPECT_TRUE(f.table->rowHasStripe(2));
    EXPECT_EQ(f.table->rowColour(7), palette::surface);
    EXPECT_EQ(f.table->rowOfKey(QStringLiteral("order-7")), 7);
    // Without the keyboard focus the cursor row is drawn like any other.
    other->setFocus();
    f.window.settle();
    EXPECT_EQ(f.table->rowColour(4), palette::surface);
    EXPECT_FALSE(f.table->rowHasStripe(4));
}

TEST(DataTable, HoverActionsLieOverTheHoveredRow)
{
    TableFixture f(10);
    f.table->setHoverActions([](int row) -> QWidget* {
        // A builder may return null for a row without actions; that row is still hovered but gets
        // no overlay.
        if (row == 3)
            return nullptr;
        auto* button = new AppButton(
            QStringLiteral("Aç"), [] {}, ButtonTone::ghost);
        button->setObjectName(QStringLiteral("hover-open-%1").arg(row));
        return button;
    });
    QTest::mouseMove(f.table->list()->viewport(), f.table->rowRect(1).center());
    f.window.settle();
    EXPECT_EQ(f.table->hoveredRow(), 1);
    ASSERT_NE(f.window.find(QStringLiteral("hover-open-1")), nullptr);
    const QRect overlay = f.table->hoverOverlay()->geometry();
    // The overlay is pinned to the row's right and top edges. Both rectangles are compared
    // directly, so they have to be measured from the same origin.
    EXPECT_EQ(overlay.right(), f.table->rowRect(1).right());
    EXPECT_EQ(overlay.top(), f.table->rowRect(1).top());
    QTest::mouseMove(f.table->list()->viewport(), f.table->rowRect(3).center());
    f.window.settle();
    EXPECT_EQ(f.table->hoveredRow(), 3);
    // Leaving a row removes its buttons altogether; a leftover one would act on a row the pointer
    // is no longer over.
    EXPECT_EQ(f.window.find(QStringLiteral("hover-open-1")), nullptr);
    EXPECT_EQ(f.table->hoverOverlay(), nullptr);
}

TEST(DataTable, NarrowSpaceScrollsSideways)
{
    const std::vector<TableCol> columns {{QStringLiteral("A"), 1, 300}, {QStringLiteral("B"), 1, std::nullopt, 200}, {QStringLiteral("C"), 4}};
    // A fixed width counts as it is, column B counts its minimum of 200, and C, which has neither,
    // counts 160: 692 in all. The flag adds 48 more, making 740.
    EXPECT_EQ(narrowestTableWidth(columns, false), 32 + 300 + 200 + 160);
    EXPECT_EQ(narrowestTableWidth(columns, true), 32 + 48 + 300 + 200 + 160);
    // 32 + 400 + 268 = 700, which lies between the two window widths tried below.
    const std::vector<TableCol> sevenHundred {{QStringLiteral("A"), 1, 400}, {QStringLiteral("B"), 1, 268}};
    for (auto [width, sideways] : {std::pair {500, true}, std::pair {800, false}}) {
        uitest::Window window({width, 400});
        auto* table = new DataTableLite(sevenHundred);
        table->setRows(
            3, [](int) { return std::vector<TableCell> {{QStringLiteral("x")}}; }, [](int row) { return QString::number(row); });
        // Without margins the table gets the window's full width, so the list's width can be
        // compared with it directly.
        window.page->layout()->setContentsMargins(0, 0, 0, 0);
        window.page->layout()->addWidget(table);
        window.settle();
        EXPECT_EQ(table->scrollsSideways(), sideways) << width;
        EXPECT_EQ(window.find(QStringLiteral("table-sideways")) != nullptr, sideways) << width;
        // Too narrow a window leaves the list at its 700 minimum and scrolls it; in a wider one
        // the list fills all 800.
        EXPECT_EQ(table->list()->width(), sideways ? 700 : width) << width;
    }
}

TEST(DataTable, HeaderIsUpperCasedTheTurkishWayAndColumnsShareTheWidth)
{
    DataTableLite table({{QStringLiteral("Fiyat")}, {QStringLiteral("Müşteri / Adres")}, {QStringLiteral("ılık iç")}});
    // Turkish has two letters i: dotted i becomes İ and dotless ı becomes I. The ordinary
    // upper-casing would turn "Fiyat" into "FIYAT".
    EXPECT_EQ(table.headerLabels(), (QStringList {QStringLiteral("FİYAT"), QStringLiteral("MÜŞTERİ / ADRES"), QStringLiteral("ILIK İÇ")}));

    const std::vector<TableCol> columns {{QStringLiteral("a"), 1, 100}, {QStringLiteral("b"), 1}, {QStringLiteral("c"), 3}};
    const auto spans = layoutColumns(columns, 616, false, false);
    // 616 − 3 stripe − 13 − 16 = 584; two gaps of 12 and 100 fixed leave 460 for flex 1 : 3.
    ASSERT_EQ(spans.size(), 3u);
    // The stripe's 3 and the 13 after it put the first column at 16. The second starts at 16 + 100
    // + 12 = 128 and the third at 128 + 115 + 12 = 255, which ends at 600, just before the right
    // padding.
    EXPECT_EQ(spans[0].x, 16);
    EXPECT_EQ(spans[0].width, 100);
    EXPECT_EQ(spans[1].width, 115);
    EXPECT_EQ(spans[2].width, 345);
    EXPECT_EQ(spans[2].x + spans[2].width, 616 - 16);
}

TEST(DataTable, EmptyTableShowsItsMessage)
{
    TableFixture f(0);
    // With no rows the list itself is hidden and the message takes its place, so keyboard focus
    // cannot rest on an empty list.
    EXPECT_FALSE(f.table->list()->isVisible());
    auto* empty = f.table->findChild<EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->title(), QStringLiteral("Kayıt yok."));
    EXPECT_TRUE(empty->isVisible());
    f.setCount(2);
    f.window.settle();
    EXPECT_TRUE(f.table->list()->isVisible());
    // The message is hidden rather than deleted once rows arrive, which is why the pointer taken
    // earlier can still be used.
    EXPECT_FALSE(empty->isVisible());
}

TEST(DataTable, OnTouchDensityEachRowsSlotViewBelongsToTheRecordItShows)
{
    TableFixture f(0);
    // The theme is shared by the tests that follow, so the last line of this test sets it back.
    uitest::ensureTheme(true);
    QStringList records {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The list is taken by value because the first call passes `records` itself. It is stored
    // before setRows(), since the key and slot callbacks read `records` by reference and would
    // otherwise describe the old rows.
    const auto show = [&](QStringList shown) {
        records = std::move(shown);
        f.table->setRows(
            int(records.size()),
            [](int) {
                return std::vector<TableCell> {{QStringLiteral("x")}, {}, {}};
            },
            [&](int row) { return QStringLiteral("row-") + records[row]; });
        f.window.settle();
    };
    f.table->setTouchSlot([&](int row) -> QWidget* {
        auto* slot = new QLabel(records[row]);
        slot->setObjectName(QStringLiteral("slot-") + records[row]);
        return slot;
    });
    show(records);
    const auto slotViews = [&] {
        QStringList names;
        // Finds every label below the table, then keeps the slot views that are visible within the
        // window; a view that is merely hidden does not count as shown.
        for (QLabel* label : f.table->findChildren<QLabel*>()) {
            if (!label->objectName().startsWith(QStringLiteral("slot-")) || !label->isVisibleTo(f.window.root.get()))
                continue;
            // The row the view lies on, by where it is drawn.
            QString rowKey;
            for (int row = 0; row < f.table->rowCount(); ++row) {
                if (f.table->rowRect(row).contains(label->geometry().center()))
                    rowKey = f.table->rowKey(row);
            }
            names.append(label->objectName() + QLatin1Char('@') + rowKey);
        }
        // Children are found in the order of the widget tree, not of the rows, so the names are
        // sorted to make the comparison stable.
        names.sort();
        return names;
    };
    EXPECT_EQ(slotViews(), (QStringList {QStringLiteral("slot-a@row-a"), QStringLiteral("slot-b@row-b"), QStringLiteral("slot-c@row-c")}));
    // The first record goes: the row that now shows "b" carries b's view, not a's.
    show({QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(slotViews(), (QStringList {QStringLiteral("slot-b@row-b"), QStringLiteral("slot-c@row-c")}));
    uitest::ensureTheme(false);
}

TEST(RowMenu, EnabledOnlyWithAChoosableActionAndRunsTheChoice)
{
    uitest::Window window;
    // An action with an empty handler cannot be chosen. When it is the only one, the menu button
    // is disabled instead of opening a menu with nothing to do.
    RowMenuButton none({{QStringLiteral("Sil"), Icon::trash, {}, true, QStringLiteral("row-delete")}});
    EXPECT_FALSE(none.button()->isEnabled());
    EXPECT_EQ(none.button()->toolTip(), QStringLiteral("İşlemler"));

    int edits = 0;
    auto* menuButton = new RowMenuButton({{QStringLiteral("Düzenle"), Icon::edit, [&] { ++edits; }, false, QStringLiteral("row-edit")},
                                          {QStringLiteral("Sil"), Icon::trash, {}, true, QStringLiteral("row-delete")}});
    window.page->layout()->addWidget(menuButton);
    window.settle();
    ASSERT_TRUE(menuButton->button()->isEnabled());
    uitest::click(menuButton->button());
    window.settle();
    QMenu* menu = menuButton->menu();
    ASSERT_NE(menu, nullptr);
    // Beside a choosable action the one without a handler stays in the menu, greyed out at full
    // height, and clicking it runs nothing.
    auto* disabled = menu->findChild<QWidget*>(QStringLiteral("row-delete"));
    ASSERT_NE(disabled, nullptr);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->height(), 48);
    uitest::click(disabled);
    EXPECT_EQ(edits, 0);
    uitest::click(menu->findChild<QWidget*>(QStringLiteral("row-edit")));
    EXPECT_EQ(edits, 1);
}

TEST(PageNavigation, RangeTextAndPageButtons)
{
    struct Case {
        int page;
        qint64 total;
        QString range;
        std::vector<int> numbers;
        bool previous;
        bool next;
    };
    // Pages hold 10 records. Page 5 of 95 covers (5 − 1) × 10 + 1 = 41 to 50, and shows the first
    // page, the last page and two on either side of the current one. Page 4 of 37 stops at 37, not
    // 40. No records still give one page, and exactly 10 do not start a second.
    const Case cases[] = {
        {1, 0, QStringLiteral("0 paket"), {1}, false, false},
        {5, 95, QStringLiteral("41–50 / 95 paket"), {1, 3, 4, 5, 6, 7, 10}, true, true},
        {4, 37, QStringLiteral("31–37 / 37 paket"), {1, 2, 3, 4}, true, false},
        {2, 37, QStringLiteral("11–20 / 37 paket"), {1, 2, 3, 4}, true, true},
        {1, 10, QStringLiteral("1–10 / 10 paket"), {1}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageRangeText(c.page, c.total), c.range);
        EXPECT_EQ(shownPageNumbers(c.page, pageCountOf(c.total)), c.numbers) << c.total;
        std::vector<int> asked;
        PageNavigation nav(c.page, c.total, QStringLiteral("orders"), [&](int p) { asked.push_back(p); });
        EXPECT_EQ(nav.findChild<QLabel*>(QStringLiteral("page-range-orders"))->text(), c.range);
        EXPECT_EQ(nav.previousButton()->isEnabled(), c.previous) << c.total;
        EXPECT_EQ(nav.nextButton()->isEnabled(), c.next) << c.total;
        for (int n : c.numbers)
            EXPECT_NE(nav.findChild<QWidget*>(QStringLiteral("page-orders-%1").arg(n)), nullptr);
        // Every page button asks for its page, the current one too.
        static_cast<QAbstractButton*>(nav.findChild<QWidget*>(QStringLiteral("page-orders-%1").arg(c.page)))->click();
        // Exactly one request is recorded, so building the navigation asks for no page by itself.
        EXPECT_EQ(asked, std::vector<int> {c.page});
    }
    // The "…" marks of page 5 of 95: before 3 and before 10.
    PageNavigation nav(5, 95, QStringLiteral("orders"), {});
    EXPECT_EQ(nav.findChildren<QLabel*>(QStringLiteral("page-gap")).size(), 2);
    // The page count is capped: this total would otherwise need 2,000,000,000 pages.
    EXPECT_EQ(pageCountOf(20'000'000'000LL), 1'000'000);
}

TEST(DataTable, AScreenReaderReadsARowAsItIsDrawnNotByItsKey)
{
    TableFixture f(3);
    // Replaces the fixture's three rows with two whose cells differ in shape: a single line, only
    // spaces, and a cell with a second line.
    f.table->setRows(
        2,
        [](int row) {
            std::vector<TableCell> cells {{row == 0 ? QStringLiteral("Dana kıyma") : QStringLiteral("Lavaş")},
                                          {QStringLiteral("  ")},
                                          {QStringLiteral("2,500 kg"), QStringLiteral("Kritik 2 kg")}};
            return cells;
        },
        [](int row) { return QStringLiteral("stock-row-%1").arg(row); });
    f.window.settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(f.table->list());
    ASSERT_NE(list, nullptr);
    // The list exposes one accessible child per row, so each row is read as a single sentence
    // built from its cells.
    ASSERT_EQ(list->childCount(), 2);
    // Blank cells are left out; a cell's second line is read after its first.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Dana kıyma, 2,500 kg, Kritik 2 kg"));
    EXPECT_EQ(list->child(1)->text(QAccessible::Name), QStringLiteral("Lavaş, 2,500 kg, Kritik 2 kg"));
    // The key stays the row's identity for the program itself.
    EXPECT_EQ(f.table->list()->model()->index(1, 0).data(Qt::UserRole).toString(), QStringLiteral("stock-row-1"));
}
