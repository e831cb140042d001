#pragma once

#include <QString>

namespace maps {

/// The address of the application's map style document: the environment variable
/// VELMORA_MAP_STYLE when set (the sandbox run points it at its own style), else the build's
/// `VELMORA_MAP_STYLE` setting (the style on the cloud service's map server).
[[nodiscard]] QString mapStyleAddress();

} // namespace maps
