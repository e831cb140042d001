#pragma once

// The start-up update screen: shown by the root view while the update controller holds the start
// (a check, or an update being installed before sign-in), with retry and continue choices.

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace core {
class Timer;
} // namespace core

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace ui {
class AppButton;
class WrappedText;
} // namespace ui

namespace features::updates {

class UpdateBar;

class UpdateStartupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kSkipAfterMs = 10000;

    explicit UpdateStartupView(domain::DesktopUpdates& updates, QWidget* parent = nullptr);

    [[nodiscard]] bool showSkip() const { return m_showSkip; }
    [[nodiscard]] QString statusText() const;

private:
    void refresh();

    QPointer<domain::DesktopUpdates> m_updates;
    bool m_showSkip = false;
    ui::WrappedText* m_status;
    QGraphicsOpacityEffect* m_statusFade;
    QPropertyAnimation* m_statusAnimation;
    QWidget* m_failureRow;
    UpdateBar* m_bar;
    ui::AppButton* m_skip;
    QGraphicsOpacityEffect* m_skipFade;
    QPropertyAnimation* m_skipAnimation;
    core::Timer* m_skipTimer;
};

} // namespace features::updates
