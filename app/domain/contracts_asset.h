#pragma once

#include "base/json_fwd.h"

#include <QString>

namespace domain {

/// Where the packaged contracts document lives among the application's resources.
inline const QString kContractsAssetPath = QStringLiteral(":/assets/contracts.json");

/// The packaged contracts document (marketplace, order-site and sales texts); null when the
/// resource is missing or holds no JSON. Never throws.
[[nodiscard]] Json readContractsAsset(const QString& path = kContractsAssetPath);

} // namespace domain
