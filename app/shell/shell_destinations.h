#pragma once

// The shell's destinations: every feature's registration, composed once into the program's
// registry. A new page is one registration file in its feature and one line here.

namespace shell {

/// Registers the built-in destinations (once; later calls do nothing).
void registerShellDestinations();

} // namespace shell
