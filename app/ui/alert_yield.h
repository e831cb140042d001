#pragma once

// What the floating alert cards must not cover: the page, panel or dialog a user is working in.
// Such a widget is marked here; the alert host reads the marks whenever one of them changes.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace ui {

enum class AlertYield {
    aside, ///< the cards move beside it (a side panel), or out of the way when there is no room
    hide, ///< the cards hide while it is shown and come back after (a modal dialog)
    /// The cards keep their place and the widget gives them room: its layout keeps a band
    /// across its top free down to their bottom (the shell's page area, a full page pushed over
    /// the shell), so none of its controls lies under them and it keeps its whole width.
    makeRoom,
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

/// The room a widget marked `makeRoom` keeps free for the cards now: the contents margins of its
/// layout (zero when it has none).
[[nodiscard]] QMargins alertRoomOf(const QWidget* widget);
/// Sets the room a widget marked `makeRoom` keeps free for the cards (zero: none); nothing when
/// it is already that.
void setAlertRoom(QWidget* widget, QMargins room);

} // namespace ui
