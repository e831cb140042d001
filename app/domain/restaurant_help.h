#pragma once

// The restaurant help guide: entries of the contracts asset's "guide" section, looked up by
// guide key, with the one extra part the application adds itself.

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

namespace domain {

struct RestaurantHelpPart {
    QString heading;
    QString value;
    QString text;
    /// The shape objects of the part's picture (members that are no objects are dropped).
    std::vector<Json> shapes;
};

struct RestaurantHelpEntry {
    QString title;
    std::vector<RestaurantHelpPart> parts;
};

/// The guide, kept for the life of the program. Empty until loaded.
class RestaurantHelp final {
public:
    /// Reads the packaged contracts document; a missing or broken asset leaves the guide as it was.
    static void load();
    /// Keeps the document's "guide" member (an empty object when it is missing or no object).
    static void use(const Json& document);
    /// The "RESTAURANT_HELP" member of the guide (empty when missing).
    [[nodiscard]] static Json entries();
    /// The entry of `key`, or none when it has no title or no part.
    [[nodiscard]] static std::optional<RestaurantHelpEntry> of(const QString& key);
    /// Forgets the guide (tests).
    static void clear();
};

/// The parts the application adds to an entry of the asset.
[[nodiscard]] std::vector<RestaurantHelpPart> builtInHelpParts(const QString& key);

} // namespace domain
