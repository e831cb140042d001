#pragma once

// The display name of a delivery tracking center, read from its cloud record.

#include "base/json_fwd.h"

#include <QString>

namespace core {

/// The center's "name" with runs of white space made one blank and trimmed; `fallback` when
/// that leaves nothing.
[[nodiscard]] QString centerDisplayName(const Json& center, const QString& fallback = QStringLiteral("Takip merkezi"));
/// The same for a name already read off the record.
[[nodiscard]] QString centerDisplayName(const QString& name, const QString& fallback = QStringLiteral("Takip merkezi"));

} // namespace core
