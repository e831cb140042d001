#pragma once

#include "base/json_fwd.h"
#include "map_tiles/logger.h"
#include "map_tiles/style/theme.h"

namespace maps {

/// Builds the theme from a style document's "layers". Reading never fails as a whole: a bad
/// layer is left out with a warning, undrawable kinds are dropped with a log line.
class ThemeReader {
public:
    explicit ThemeReader(Logger& logger = consoleLogger())
        : m_logger(logger)
    {
    }

    [[nodiscard]] Theme read(const Json& style) const;

private:
    [[nodiscard]] std::shared_ptr<ThemeLayer> readLayer(const Json& layer) const;

    Logger& m_logger;
};

} // namespace maps
