#pragma once

// Pull-to-refresh for a list of the phone layout: a finger that pulls the list down past its top
// and lets go far enough runs the list's refresh, with a spinner at the top while it runs.

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;

namespace ui {

class PullToRefresh final : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<QCoro::Task<void>()>;

    /// How far past its top (in pixels of the list's pull) the list must be pulled.
    static constexpr int kTrigger = 56;

    /// Attaches to `area` (and lives as its child); a second pull while a refresh runs is ignored.
    PullToRefresh(QAbstractScrollArea* area, Refresh onRefresh);

    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    /// How far the list is pulled past its top now.
    [[nodiscard]] int pulled() const { return m_pulled; }
    [[nodiscard]] QWidget* indicator() const { return m_indicator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QCoro::Task<void> run(QPointer<PullToRefresh> self);
    void prepareScroller();
    void placeIndicator();

    QPointer<QAbstractScrollArea> m_area;
    Refresh m_onRefresh;
    QWidget* m_indicator;
    int m_pulled = 0;
    bool m_armed = false;
    bool m_refreshing = false;
};

} // namespace ui
