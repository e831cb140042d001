#include "pos/client/pos_screen_awake.h"

#include "base/dropped_failure.h"

#include "platform/screen_awake.h"

namespace pos::client {

void setPosScreenAwake(bool awake)
{
    try {
        platform::ScreenAwake::current().setAwake(awake);
    } catch (...) {
        // A display that dims is not worth an error.
        core::logDroppedFailure(u"keeping the screen awake");
    }
}

} // namespace pos::client
