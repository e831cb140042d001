#pragma once

// Where the floating alert cards lie and what a user works with under them: the drawn part of
// each card (and the "+N daha" chip) against the drawn part of every enabled control under them;
// and where each control of a window lies, to tell whether a page moved while no one touched it.

#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace shell {
class AlertHost;
}

namespace testing_support {

/// `widget`'s part that is drawn (inside the scrolling views around it), in `host`'s coordinates.
[[nodiscard]] QRect drawnArea(const QWidget* widget, const QWidget* host);

/// Where the alert stack is drawn: the shown part of each card and the chip (none while hidden).
[[nodiscard]] std::vector<QRect> cardAreas(const shell::AlertHost& host);

/// The controls under `page` a user can work with whose drawn part lies under a card, each as
/// "objectName/accessibleName".
[[nodiscard]] QStringList controlsUnderTheCards(const shell::AlertHost& host, const QWidget* page);

/// Whether the stack lies where it belongs (the top-right corner of wide windows, the top of
/// narrow ones), so that what it covers is covered by design and not by a misplaced card.
[[nodiscard]] bool stackInItsCorner(const shell::AlertHost& host);

/// One control a user can work with and where it lies in the window.
struct ControlPlace {
    QPointer<QWidget> control;
    QString name; ///< "objectName/accessibleName"
    QRect area; ///< in the window's coordinates
};

/// The shown controls of `page` a user can work with (buttons, fields, drop-downs, spin boxes,
/// sliders, tab bars), the alert cards' own aside, with where each lies in `window`.
[[nodiscard]] std::vector<ControlPlace> controlPlaces(const QWidget* page, const QWidget* window);

/// The controls of `before` still shown in `window` whose place changed since, each as
/// "name: x,y → x',y'". With `since` (the page's controls taken since), a control is not counted
/// when a control that was not there before now lies above it in its column: a row the page's
/// own data added (a new order on the board) pushed it down, not the alert.
[[nodiscard]] QStringList movedControls(const std::vector<ControlPlace>& before, const QWidget* window,
                                        const std::vector<ControlPlace>* since = nullptr);

} // namespace testing_support
