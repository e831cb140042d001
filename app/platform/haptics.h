#pragma once

// Short haptic signals (the selection click a touch screen gives when a long press picks
// something). Desktop hosts have no vibration motor: the default service does nothing. Tests
// install a recording one.

namespace platform {

class Haptics {
public:
    virtual ~Haptics() = default;
    /// The light click that confirms a selection.
    virtual void selectionClick() = 0;

    /// The service in use: the host's (silent on desktop hosts) unless a test installed its own.
    static Haptics& current();
    /// Installs `service` (nullptr restores the default); returns the previous one.
    static Haptics* setCurrent(Haptics* service);
};

} // namespace platform
