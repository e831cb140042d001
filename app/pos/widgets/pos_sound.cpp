/*
 * Decides whether a sound plays: the first of two preference keys that is stored wins, even when
 * off; with neither, sound is on.
 */
#include "pos/widgets/pos_sound.h"

#include "base/preferences.h"

#include <QString>

namespace pos::kit {

bool posSoundOn(const core::Preferences* preferences)
{
    if (!preferences)
        return true;
    for (const char* key : {"notification.sound", "order.sound"}) {
        const QString name = QString::fromLatin1(key);
        if (preferences->contains(name))
            return preferences->value(name, true).toBool();
    }
    return true;
}

} // namespace pos::kit
