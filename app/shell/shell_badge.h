#pragma once

#include "ui/status.h"

#include <QPointer>

namespace shell {

/// Shows `count` in the count badge of `owner` (made the first time a count shows), or hides it
/// below 1; the badge is kept and updated in place. Answers whether the badge shows.
inline bool showShellBadge(QPointer<ui::CountBadge>& badge, QWidget* owner, int count, const QColor& colour)
{
    if (count < 1) {
        if (badge)
            badge->hide();
        return false;
    }
    if (!badge) {
        badge = new ui::CountBadge(count, colour, owner);
        badge->setObjectName(QStringLiteral("badge"));
    }
    badge->setCount(count);
    badge->setColour(colour);
    badge->show();
    return true;
}

} // namespace shell
