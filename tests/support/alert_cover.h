#pragma once

// Whether the floating alert cards lie over anything a user works with: the drawn part of each
// card (and the "+N daha" chip) against the drawn part of every enabled control under them.

#include <QRect>
#include <QStringList>

#include <vector>

class QWidget;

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

} // namespace testing_support
