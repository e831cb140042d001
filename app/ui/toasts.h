#pragma once

// Toasts: short transient messages in the bottom-right corner of the window, above every page
// and dialog, at most three at a time, each gone after 4 s. Plus the bottom bar used where no
// toast host is reachable.

#include "ui/status.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace core {
class Timer;
}

namespace ui {

/// One extra button of a toast.
struct ToastAction {
    QString label;
    std::function<void()> callback;
};

/// The view of one toast: dark card with a tone icon, the text, its buttons and a close cross.
class ToastCard final : public QWidget {
    Q_OBJECT
public:
    ToastCard(int id, const QString& text, StatusTone tone, const std::optional<QString>& actionLabel, const std::vector<ToastAction>& actions,
              std::function<void(int buttonIndex)> onButton, std::function<void()> onClose, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] Icon icon() const { return m_icon; }
    [[nodiscard]] QColor iconColour() const;
    [[nodiscard]] int maximumCardWidth() const { return m_maxWidth; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Icon m_icon;
    StatusTone m_tone;
    int m_maxWidth;
};

/// Wraps everything below it and shows its toasts floating above it.
class ToastHost final : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~ToastHost() override;

    /// The nearest host above `context` (or `context` itself), or null.
    [[nodiscard]] static ToastHost* maybeOf(const QWidget* context);

    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return m_child; }

    /// Adds a toast; a fourth one pushes out the oldest at once.
    void addToast(const QString& text, std::optional<QString> actionLabel = std::nullopt, std::function<void()> onAction = {},
                  StatusTone tone = StatusTone::neutral, std::vector<ToastAction> actions = {});
    /// Takes a toast out (close button, a button, or its timer); an unknown id is ignored.
    void removeToast(int id);

    /// The ids of the visible toasts, oldest first.
    [[nodiscard]] std::vector<int> visibleIds() const;
    [[nodiscard]] ToastCard* cardOf(int id) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        int id;
        QPointer<ToastCard> card;
        core::Timer* timer;
    };
    void placeToasts();

    QPointer<QWidget> m_child;
    int m_nextId = 0;
    std::vector<Entry> m_entries;
};

/// The fallback messenger: one bar along the bottom of the area it wraps.
class SnackBarMessenger final : public QWidget {
    Q_OBJECT
public:
    explicit SnackBarMessenger(QWidget* child = nullptr, QWidget* parent = nullptr);
    [[nodiscard]] static SnackBarMessenger* maybeOf(const QWidget* context);

    void setChild(QWidget* child);
    /// Shows a bar (replacing the one shown) that closes by itself after 4 s.
    void showBar(const QString& text, const QColor& background, std::vector<ToastAction> actions = {});
    void hideCurrent();
    [[nodiscard]] QWidget* currentBar() const { return m_bar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBar();

    QPointer<QWidget> m_child;
    QPointer<QWidget> m_bar;
};

/// The one entry point of screens: a toast on the nearest host, else a bar on the nearest
/// messenger, else nothing.
void showToast(const QWidget* context, const QString& text, StatusTone tone = StatusTone::neutral, std::vector<ToastAction> actions = {});
/// `showToast` with tone danger when `error`, else success.
void notice(const QWidget* context, const QString& text, bool error = false);

} // namespace ui
