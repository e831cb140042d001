#pragma once

// What the floating alert cards must not cover: the panel or dialog a user is working in. Such
// a widget is marked here; the alert host reads the marks whenever one of them changes.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

enum class AlertYield {
    aside, ///< the cards move beside it (a side panel), or out of the way when there is no room
    hide,  ///< the cards hide while it is shown and come back after (a modal dialog)
};

/// One marked widget.
struct AlertObstacle {
    QPointer<QWidget> widget;
    AlertYield how;
};

/// The marks, and a signal whenever a marked widget is shown, hidden, moved, resized or gone.
class AlertObstacles final : public QObject {
    Q_OBJECT
public:
    static AlertObstacles& instance();

    /// Marks `widget` for as long as it lives.
    void add(QWidget* widget, AlertYield how);
    /// The marked widgets still alive, in marking order.
    [[nodiscard]] std::vector<AlertObstacle> obstacles();

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<AlertObstacle> m_marks;
};

/// Marks `widget` as a place the alert cards yield to.
void yieldAlertsTo(QWidget* widget, AlertYield how);

} // namespace ui
