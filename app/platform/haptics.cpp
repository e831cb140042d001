#include "platform/haptics.h"

namespace platform {

namespace {

/// Linux desktops expose no haptic device to applications; the signal is dropped.
class SilentHaptics final : public Haptics {
public:
    void selectionClick() override { }
};

Haptics*& installed()
{
    static Haptics* service = nullptr;
    return service;
}

} // namespace

Haptics& Haptics::current()
{
    if (installed())
        return *installed();
    static SilentHaptics host;
    return host;
}

Haptics* Haptics::setCurrent(Haptics* service)
{
    Haptics* previous = installed();
    installed() = service;
    return previous;
}

} // namespace platform
