#pragma once

namespace core {

/// What a status mark means, in display order. The logic of the order board picks a tone; the
/// theme decides its colours.
enum class StatusTone { neutral, info, warning, danger, success, brand };

} // namespace core
