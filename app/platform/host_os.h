#pragma once

#include <QString>

namespace platform {

/// The host operating system, detected once.
enum class HostOs {
    android,
    ios,
    macos,
    windows,
    web,
    linux, ///< this desktop build's home; counts as a desktop host
};

[[nodiscard]] HostOs hostOs();
[[nodiscard]] bool isDesktopHost(HostOs os);
[[nodiscard]] bool isMobileHost(HostOs os);
[[nodiscard]] inline bool isDesktopHost()
{
    return isDesktopHost(hostOs());
}
[[nodiscard]] inline bool isMobileHost()
{
    return isMobileHost(hostOs());
}
[[nodiscard]] QString hostOsName(HostOs os);

} // namespace platform
