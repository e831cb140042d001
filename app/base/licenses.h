#pragma once

// The licence registry: the licence texts the program ships, each named by its packaged asset
// and read only when asked for.

#include <QString>
#include <QStringList>

#include <optional>

namespace core {

/// The program's licence texts, in the order they were registered.
class LicenseRegistry {
public:
    /// Adds the text packaged as `asset` (a path under the program's resources, such as
    /// "assets/fonts/LICENSE-Manrope.txt"); an asset already registered is not added again.
    static void add(const QString& asset);
    /// The registered assets, in order.
    [[nodiscard]] static QStringList assets();
    /// The text of a registered asset, read now; none when it is not registered or cannot be
    /// read.
    [[nodiscard]] static std::optional<QString> text(const QString& asset);
};

/// Registers the texts the program ships: the native libraries', then Manrope's, then Noto Sans'.
void registerPackagedLicenses();

} // namespace core
