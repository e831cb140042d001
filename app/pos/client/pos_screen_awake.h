#pragma once

namespace pos::client {

/// Keeps the display on (true) or lets it sleep again (false) through the platform's
/// keep-screen-awake service; every failure is ignored. The kitchen display calls it with true
/// when it opens and with false when it closes.
void setPosScreenAwake(bool awake);

} // namespace pos::client
