#pragma once

// Layout pieces the messages views share.

class QWidget;

namespace features::messages {

/// `child` in the middle of its room, across and down (empty states, loaders).
[[nodiscard]] QWidget* messagesCentred(QWidget* child);

} // namespace features::messages
