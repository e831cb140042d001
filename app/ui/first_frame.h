#pragma once

// Start-up work that the first frame should not wait for (the update check and the network it
// brings up: name resolution, the TLS roots) runs once that frame is out.

#include <functional>

class QObject;

namespace ui {

/// Runs `work` once the application has painted its first frame, after what that frame posted
/// (a frame already painted: on a later turn). Nothing runs when `context` is gone by then.
void afterFirstFrame(QObject* context, std::function<void()> work);

} // namespace ui
