#pragma once

#include "map_tiles/logger.h"

#include <QStringList>

namespace style_testing {

/// Keeps every line, so tests can read what the style code logged.
class RecordingLogger final : public maps::Logger {
public:
    void warn(const QString& message) override { warnings.append(message); }
    void debug(const QString& message) override { debugs.append(message); }
    [[nodiscard]] QStringList all() const { return warnings + debugs; }

    QStringList warnings;
    QStringList debugs;
};

} // namespace style_testing
