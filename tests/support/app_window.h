#pragma once

// Driving widgets as a user does, for UI tests: a window laid out like the application's root
// (toasts over a navigator with a first page), controls found by their control key (objectName)
// among the visible ones, pressed, typed into and chosen from.

#include "ui/navigator.h"
#include "ui/toasts.h"

#include <QApplication>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace testing_support {

/// Applies the application's theme (the touch variant when asked) to the test application.
void applyTestTheme(bool touch = false);

/// Lets posted events run: delivers what is already posted (events, then deferred deletions) for
/// a few rounds, without waiting for anything new. For steps whose effects are posted (a click's
/// relayout, a view closed with deleteLater), never as proof that something did not happen: work
/// that goes out later (a timer, an answer over loopback) is still to come after it. A test that
/// asserts an absence waits on what proves the moment has passed: the test clock advanced past
/// every timer that could act, and a marker request passed (`FakeHttpServer::passMarker`).
void flushEvents(int rounds = 3);
/// Posts a marker behind everything posted so far and lets the loop run until the marker is
/// delivered: what was posted before it (a queued signal, a deferred call and what it posted at
/// once) has run by then. For a test that asserts posted work did nothing; a timer not yet due is
/// still to come, so advance the test clock past it first. A marker that never arrives fails the
/// test.
void passPostedMarker();
/// Waits until the global thread pool has finished its work, then passes a posted marker: the
/// end of what ran on a worker (posted to the code awaiting it) has been delivered and run by
/// then. For a test that asserts what work done on workers did not lead to; a worker job still
/// to be started (after a network read, say) is still to come, so pass that marker first.
void passWorkerMarker();

/// The first child of `root` with that control key and type that is visible in it; nullptr when
/// none is. A rebuilt view leaves its old controls hidden until their deferred deletion, under the
/// same keys, so only shown ones count.
template <typename T = QWidget>
[[nodiscard]] T* shownIn(const QWidget* root, const QString& key)
{
    for (T* widget : root->findChildren<T*>(key)) {
        if (widget->isVisibleTo(root))
            return widget;
    }
    return nullptr;
}
/// The shown widget of that control key and type anywhere in the application: dialogs open over
/// the whole window, outside the page under test. A rebuilt view leaves its old controls hidden
/// until their deferred deletion, under the same keys, so only shown ones count.
template <typename T = QWidget>
[[nodiscard]] T* shownAnywhere(const QString& key)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() == key && widget->isVisible()) {
            if (auto* found = qobject_cast<T*>(widget))
                return found;
        }
    }
    return nullptr;
}
/// Clicks the centre of the visible, enabled control with that key (a failed assertion when
/// there is none), then delivers what the click posted.
void pressIn(const QWidget* root, const QString& key);
/// Replaces the text of the visible line or text editor with that key as typing does, then
/// delivers what the edit posted.
void typeIn(const QWidget* root, const QString& key, const QString& text);
/// Selects the entry with that data in the combo box with that key.
void chooseIn(const QWidget* root, const QString& key, const QString& value);
/// The texts of the visible toasts, oldest first.
[[nodiscard]] QStringList toastTextsOf(const ui::ToastHost* toasts);

/// Clicks the centre of the widget (a failed assertion when it is null).
void click(QWidget* widget);

/// A window laid out like the application's root: toasts over a navigator whose first page is
/// `page`, shown at `size` with the application's theme.
struct AppWindow {
    explicit AppWindow(QSize size = {1200, 800}, bool pageWithoutMargins = false);
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    template <typename T = QWidget>
    [[nodiscard]] T* find(const QString& key) const
    {
        return root->findChild<T*>(key);
    }
    template <typename T = QWidget>
    [[nodiscard]] T* shown(const QString& key) const
    {
        return shownIn<T>(root.get(), key);
    }
    void press(const QString& key) const { pressIn(root.get(), key); }
    void type(const QString& key, const QString& text) const { typeIn(root.get(), key, text); }
    void choose(const QString& key, const QString& value) const { chooseIn(root.get(), key, value); }
    [[nodiscard]] QStringList toastTexts() const { return toastTextsOf(toasts); }
    /// Lets posted events run (see flushEvents): not a proof of absence.
    void settle(int rounds = 3) const { flushEvents(rounds); }

    std::unique_ptr<QWidget> root;
    ui::Navigator* navigator;
    ui::ToastHost* toasts;
    QWidget* page;
};

} // namespace testing_support
