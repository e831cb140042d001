#pragma once

// What the root view shows while a session is open.

class QWidget;

namespace core {
class Api;
}

namespace ui {

/// The signed-in page for the current session of `api`; made anew for every session.
[[nodiscard]] QWidget* makeSignedInRoot(core::Api& api);

} // namespace ui
