/*
 * Drives widgets from a test: finds a control by object name, acts on it, then runs the event loop
 * so that the effects have arrived when the helper returns. Pressing, typing and choosing end in
 * `flushEvents`, while `click` leaves posted work to its caller. A missing control is a fatal
 * assertion, which leaves only the helper, so the test itself runs on.
 */
#include "support/app_window.h"

#include "support/run_task.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

#include <gtest/gtest.h>

namespace testing_support {

void applyTestTheme(bool touch)
{
    ui::applyAppTheme(*static_cast<QApplication*>(QCoreApplication::instance()), ui::appTheme(touch));
}

void flushEvents(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        // Views closed with deleteLater are gone only after their deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void passPostedMarker()
{
    // The flag is shared with the posted lambda: if the wait gives up first, a late delivery still
    // writes to live memory.
    auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(waitUntil([&] { return *delivered; })) << "the posted marker was never delivered";
    // A view closed with deleteLater before the marker is gone only after its deferred deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void passWorkerMarker()
{
    // This blocks the calling thread without running its event loop, so a worker job that waits
    // for that loop would hang here.
    QThreadPool::globalInstance()->waitForDone();
    passPostedMarker();
}

void pressIn(const QWidget* root, const QString& key)
{
    QWidget* button = shownIn(root, key);
    ASSERT_NE(button, nullptr) << key.toStdString();
    ASSERT_TRUE(button->isEnabled()) << key.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    flushEvents();
}

void typeIn(const QWidget* root, const QString& key, const QString& text)
{
    // A visible plain text editor wins over a line edit with the same key; among several visible
    // candidates the last one found is used.
    QPlainTextEdit* editor = nullptr;
    for (QPlainTextEdit* candidate : root->findChildren<QPlainTextEdit*>(key)) {
        if (candidate->isVisibleTo(root))
            editor = candidate;
    }
    if (editor) {
        editor->setFocus();
        editor->selectAll();
        editor->insertPlainText(text);
        flushEvents();
        return;
    }
    QLineEdit* line = nullptr;
    for (QLineEdit* candidate : root->findChildren<QLineEdit*>(key)) {
        if (candidate->isVisibleTo(root))
            line = candidate;
    }
    ASSERT_NE(line, nullptr) << key.toStdString();
    line->setFocus();
    line->selectAll();
    // The deletion empties the field even when `text` is empty. `insert` then respects the field's
    // validator, which `setText` would bypass.
    line->del();
    line->insert(text);
    flushEvents();
}

void chooseIn(const QWidget* root, const QString& key, const QString& value)
{
    auto* combo = root->findChild<QComboBox*>(key);
    ASSERT_NE(combo, nullptr) << key.toStdString();
    // Matches the entry's data, not its label. Choosing the entry that is already current emits no
    // index change.
    const int index = combo->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    combo->setCurrentIndex(index);
    flushEvents();
}

QStringList toastTextsOf(const ui::ToastHost* toasts)
{
    QStringList texts;
    for (int id : toasts->visibleIds())
        texts.append(toasts->cardOf(id)->text());
    return texts;
}

void click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

AppWindow::AppWindow(QSize size, bool pageWithoutMargins)
    : root(std::make_unique<QWidget>())
{
    applyTestTheme();
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    navigator = new ui::Navigator();
    toasts = new ui::ToastHost(navigator);
    layout->addWidget(toasts);
    page = new QWidget();
    new QVBoxLayout(page);
    if (pageWithoutMargins)
        page->layout()->setContentsMargins(0, 0, 0, 0);
    navigator->push(page, {ui::RouteKind::page, QStringLiteral("home")});
    // Sized before it is shown, so the first layout the page sees already has the requested size.
    root->resize(size);
    root->show();
    QApplication::processEvents();
}

} // namespace testing_support
