/*
 * Runs ui::KeyedRows over real layouts and checks that a second sync reuses the widget of a key
 * that stays, drops the widget of one that goes and builds one for a new key. Column places the
 * rows between a heading and a stretch and counts the calls to its make function, while rowsOf
 * takes guarded pointers before a second sync so that identities can be compared after it. Dropped
 * rows die by deferred deletion, so tests that expect a null pointer send those events first. The
 * last two tests use a flow layout and std::vector<bool> instead of Column.
 */
#include "ui/keyed_rows.h"

#include "ui/flow_layout.h"
#include "ui_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <map>

namespace {

struct Item {
    QString key;
    QString text;
};

// A row as a list shows one: a caption the update sets and a field the user may be typing in.
class TextRow final : public QWidget {
public:
    explicit TextRow(const QString& key)
    {
        // laidOut() cuts this four-character prefix off again: "row-a" reads back as "a".
        setObjectName(QStringLiteral("row-") + key);
        auto* line = new QHBoxLayout(this);
        caption = new QLabel();
        line->addWidget(caption);
        field = new QLineEdit();
        line->addWidget(field);
    }
    QLabel* caption;
    QLineEdit* field;
};

// The rows of a column with a heading above them and a stretch below, kept by key.
struct Column {
    // The rows begin at index 1 because the heading takes index 0. The heading and the stretch go
    // in before the first sync. The parent must already have a layout, as holder is added to it
    // here.
    explicit Column(QWidget* parent)
        : holder(new QWidget(parent))
        , layout(new QVBoxLayout(holder))
        , rows(layout, 1)
    {
        layout->addWidget(new QLabel(QStringLiteral("Başlık")));
        layout->addStretch();
        parent->layout()->addWidget(holder);
    }

    void show(const std::vector<Item>& items)
    {
        // The caption is set in the update function alone, so a new row shows its text only
        // because sync updates rows it has just made as well as the ones it keeps.
        rows.sync(
            items, [](const Item& item) { return item.key; },
            [this](const Item& item) {
                ++made;
                return new TextRow(item.key);
            },
            [](TextRow& row, const Item& item) { row.caption->setText(item.text); });
    }

    // The keys of the rows as they stand in the layout, between the heading and the stretch.
    [[nodiscard]] QStringList laidOut() const
    {
        QStringList keys;
        // With three rows the layout counts five items and the loop reads 1 to 3. With no rows it
        // counts two and the loop does not run, which gives an empty list.
        for (int i = 1; i < layout->count() - 1; ++i)
            keys << layout->itemAt(i)->widget()->objectName().mid(4);
        return keys;
    }

    QWidget* holder;
    QVBoxLayout* layout;
    // Declared after layout, since members are built in this order and rows is built from it.
    ui::KeyedRows<TextRow> rows;
    // Adds up over all syncs of one Column, so an unchanged value after a second sync means that
    // no row was rebuilt.
    int made = 0;
};

// QPointer turns null when its widget is deleted, so the copy can be checked after a sync that
// drops rows.
std::map<QString, QPointer<TextRow>> rowsOf(const Column& column)
{
    std::map<QString, QPointer<TextRow>> rows;
    for (const QString& key : column.rows.keys())
        rows[key] = column.rows.row(key);
    return rows;
}

} // namespace

TEST(KeyedRows, ANewOrderMovesTheSameRowsAndUpdatesThemInPlace)
{
    uitest::Window window;
    Column column(window.page);
    column.show({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    const auto before = rowsOf(column);
    ASSERT_EQ(column.laidOut(), QStringList({"a", "b", "c"}));

    column.show({{"c", "C2"}, {"a", "A2"}, {"b", "B2"}});
    window.settle();
    EXPECT_EQ(column.laidOut(), QStringList({"c", "a", "b"}));
    EXPECT_EQ(column.made, 3);
    for (const auto& [key, row] : before) {
        ASSERT_TRUE(row) << key.toStdString();
        EXPECT_EQ(column.rows.row(key), row.data());
        EXPECT_TRUE(row->isVisible());
        // Key "a" expects "A2": the second sync's text on the first sync's widget.
        EXPECT_EQ(row->caption->text(), key.toUpper() + QStringLiteral("2"));
    }
    // The heading and the stretch stay where they were.
    EXPECT_EQ(static_cast<QLabel*>(column.layout->itemAt(0)->widget())->text(), QStringLiteral("Başlık"));
    EXPECT_NE(column.layout->itemAt(column.layout->count() - 1)->spacerItem(), nullptr);
}

TEST(KeyedRows, AKeyThatGoesTakesOnlyItsRowAndANewKeyGetsOneRow)
{
    struct Case {
        std::vector<Item> next;
        QStringList laidOut;
        int made;
    };
    // `made` includes the three rows of the first sync: 3 means the second one built nothing, 4
    // that it built only "d".
    const Case cases[] = {
        {{{"a", ""}, {"c", ""}}, {"a", "c"}, 3},
        {{{"b", ""}}, {"b"}, 3},
        {{}, {}, 3},
        {{{"a", ""}, {"d", ""}, {"c", ""}}, {"a", "d", "c"}, 4},
        // A repeated key keeps its first place and gets no second row.
        {{{"c", ""}, {"a", ""}, {"c", ""}}, {"c", "a"}, 3},
    };
    for (const Case& c : cases) {
        uitest::Window window;
        Column column(window.page);
        column.show({{"a", ""}, {"b", ""}, {"c", ""}});
        const auto before = rowsOf(column);
        column.show(c.next);
        EXPECT_EQ(column.laidOut(), c.laidOut);
        EXPECT_EQ(column.made, c.made) << c.laidOut.join(',').toStdString();
        // No event loop runs in this test, so the pending deletions are sent by hand; without this
        // the dropped rows would still be alive below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& [key, row] : before) {
            if (c.laidOut.contains(key))
                EXPECT_EQ(column.rows.row(key), row.data()) << key.toStdString();
            else
                EXPECT_FALSE(row) << key.toStdString() << " should be gone";
        }
    }
}

TEST(KeyedRows, UpdatingAndReorderingKeepFocusAndTypedTextInARowsField)
{
    uitest::Window window;
    Column column(window.page);
    column.show({{"a", "A"}, {"b", "B"}, {"c", "C"}});
    window.settle();
    window.root->activateWindow();
    QLineEdit* field = column.rows.row(QStringLiteral("b"))->field;
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("yaz"));
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The first sync drops "a", which leaves "b" in front. The second puts "c" and a new "d" ahead
    // of it, so the focused row goes from first to last among changing neighbours.
    column.show({{"b", "B2"}, {"c", "C"}});
    window.settle();
    column.show({{"c", "C"}, {"d", "D"}, {"b", "B3"}});
    window.settle();
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->text(), QStringLiteral("yaz"));
    EXPECT_EQ(column.rows.row(QStringLiteral("b"))->caption->text(), QStringLiteral("B3"));
    // Typed into whatever holds the focus, not into `field` directly, so the text below also
    // proves where the keys went.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("d"));
    EXPECT_EQ(field->text(), QStringLiteral("yazd"));
}

TEST(KeyedRows, RowsInAFlowLayoutKeepTheirOrderToo)
{
    uitest::Window window;
    auto* holder = new QWidget();
    auto* flow = new ui::FlowLayout(holder);
    auto* tail = new QLabel(QStringLiteral("son"));
    // Added before the rows and still expected last: without a start index the rows go in ahead of
    // what the layout already holds.
    flow->addWidget(tail);
    window.page->layout()->addWidget(holder);
    ui::KeyedRows<QLabel> chips(flow);
    const auto show = [&](const QStringList& keys) {
        chips.sync(
            keys, [](const QString& key) { return key; }, [](const QString& key) { return new QLabel(key); }, [](QLabel&, const QString&) {});
    };
    show({"x", "y"});
    QPointer<QLabel> x = chips.row(QStringLiteral("x"));
    show({"y", "x", "z"});
    QStringList texts;
    for (int i = 0; i < flow->count(); ++i)
        texts << static_cast<QLabel*>(flow->itemAt(i)->widget())->text();
    EXPECT_EQ(texts, QStringList({"y", "x", "z", "son"}));
    EXPECT_EQ(chips.row(QStringLiteral("x")), x.data());
    chips.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(x);
    // Only the tail is left: clear() takes out the rows and not the other items of the layout.
    EXPECT_EQ(flow->count(), 1);
}

// Items that are made for the moment they are read (std::vector<bool> hands out proxies) reach
// `make` and `update` with their values; the leak checker's build sees any read of a gone one.
TEST(KeyedRows, ItemsReadAsProxiesReachMakeAndUpdate)
{
    uitest::Window window;
    auto* holder = new QWidget();
    auto* layout = new QVBoxLayout(holder);
    window.page->layout()->addWidget(holder);
    ui::KeyedRows<QLabel> rows(layout);
    const auto keyOf = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    const auto show = [&](const std::vector<bool>& items) {
        rows.sync(
            items, keyOf, [](bool on) { return new QLabel(on ? QStringLiteral("açık") : QStringLiteral("kapalı")); },
            [](QLabel& row, bool on) { row.setToolTip(on ? QStringLiteral("açık") : QStringLiteral("kapalı")); });
    };
    show({true, false});
    ASSERT_NE(rows.row(QStringLiteral("on")), nullptr);
    EXPECT_EQ(rows.row(QStringLiteral("on"))->text(), QStringLiteral("açık"));
    EXPECT_EQ(rows.row(QStringLiteral("off"))->toolTip(), QStringLiteral("kapalı"));
    // The lookup below finds nothing for "on" although no deferred deletion has been sent: a
    // dropped key is forgotten within the sync itself.
    show({false});
    EXPECT_EQ(rows.row(QStringLiteral("on")), nullptr);
    EXPECT_EQ(rows.row(QStringLiteral("off"))->text(), QStringLiteral("kapalı"));
}
