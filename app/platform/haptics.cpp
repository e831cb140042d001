#include "platform/haptics.h"

#include "base/current.h"

namespace platform {

namespace {

/// Linux desktops expose no haptic device to applications; the signal is dropped.
class SilentHaptics final : public Haptics {
public:
    void selectionClick() override { }
};

core::CurrentSlot<Haptics> g_current;

} // namespace

Haptics& Haptics::current()
{
    static SilentHaptics host;
    return g_current.get(host);
}

Haptics* Haptics::setCurrent(Haptics* service)
{
    return g_current.install(service);
}

} // namespace platform
