/*
 * Checks how a layout is emptied, with its widgets either deleted or kept. Clearing hides the
 * widgets at once and deletes them later through the event loop, so the tests run the deferred
 * deletions before they look at what is left. QPointer, which turns null when its object is
 * deleted, shows which widgets are gone.
 */
#include "ui/clear_layout.h"

#include "ui_fixture.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TEST(ClearLayout, AButtonThatClearsItsOwnLayoutOutlivesItsHandler)
{
    uitest::Window window;
    auto* holder = new QWidget();
    auto* column = new QVBoxLayout(holder);
    auto* inner = new QHBoxLayout();
    // Sits in a nested layout, so the test also covers widgets that are not direct items of the
    // cleared column.
    QPointer<QLabel> nested = new QLabel(QStringLiteral("iç"), holder);
    inner->addWidget(nested);
    column->addLayout(inner);
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Temizle"), holder);
    column->addWidget(button);
    column->addStretch();
    window.page->layout()->addWidget(holder);
    window.settle();

    bool handlerEnded = false;
    QObject::connect(button, &QPushButton::clicked, holder, [&] {
        ui::clearLayout(column);
        // Still alive inside its own handler, but already gone from sight.
        EXPECT_TRUE(button);
        EXPECT_FALSE(button->isVisible());
        EXPECT_FALSE(nested->isVisible());
        handlerEnded = true;
    });
    uitest::click(button);
    EXPECT_TRUE(handlerEnded);
    EXPECT_EQ(column->count(), 0);
    // Runs the deletions that were put off during the click; until here both pointers were still
    // set.
    window.settle();
    EXPECT_FALSE(button);
    EXPECT_FALSE(nested);
    ui::clearLayout(nullptr); // ignored
}

TEST(ClearLayout, KeepsTheFirstAndLastItemsAskedFor)
{
    struct Case {
        int keepFirst;
        int keepLast;
        QStringList left;
    };
    // With 3 and 3 the kept ranges overlap on four items, so all four stay and none is listed
    // twice. A keepFirst of -1 counts as 0.
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {QStringLiteral("a")}},
        {0, 1, {QStringLiteral("d")}},
        {1, 1, {QStringLiteral("a"), QStringLiteral("d")}},
        {3, 3, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}},
        {-1, 0, {}},
    };
    for (const Case& c : cases) {
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        std::vector<QPointer<QLabel>> labels;
        for (const char* name : {"a", "b", "c", "d"}) {
            labels.emplace_back(new QLabel(QString::fromLatin1(name), &holder));
            column->addWidget(labels.back());
        }
        ui::clearLayout(column, c.keepFirst, c.keepLast);
        // No event loop runs here, so the pending deletions have to be sent by hand before the
        // living labels are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList left;
        for (int i = 0; i < column->count(); ++i)
            left.append(static_cast<QLabel*>(column->itemAt(i)->widget())->text());
        EXPECT_EQ(left, c.left) << c.keepFirst << "/" << c.keepLast;
        const auto alive = std::count_if(labels.begin(), labels.end(), [](const QPointer<QLabel>& label) { return !label.isNull(); });
        EXPECT_EQ(alive, c.left.size()) << c.keepFirst << "/" << c.keepLast;
    }
}

TEST(ClearLayout, DetachItemsKeepsTheWidgetsForANewOrder)
{
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* first = new QLabel(QStringLiteral("1"), &holder);
    auto* second = new QLabel(QStringLiteral("2"), &holder);
    column->addWidget(first);
    column->addWidget(second);
    column->addStretch();
    ui::detachItems(column);
    // Had detachItems scheduled the labels for deletion, they would die here. The stretch is gone
    // from the column as well, hence the count of 0.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(column->count(), 0);
    EXPECT_EQ(first->parent(), &holder);
    EXPECT_EQ(second->parent(), &holder);
    column->addWidget(second);
    column->addWidget(first);
    EXPECT_EQ(column->itemAt(0)->widget(), second);
}
