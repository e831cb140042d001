#pragma once

#include "base/cancellation.h"
#include "base/clock.h"
#include "map_tiles/core/tile_key.h"
#include "map_tiles/render/symbol_instance.h"

#include <QImage>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace maps {

enum class DisplayTileState {
    /// Nothing final to show yet.
    loading,
    /// An image or symbols are final.
    ready,
    /// Final, with neither image nor symbols.
    empty,
};

/// One 256-pixel tile of the layer's grid: what it shows, what it waits for, and the counters that
/// invalidate loads and render jobs made before a refresh.
class DisplayTile final {
public:
    explicit DisplayTile(const TileKey& key, qint64 fadeDurationUs = 150000);
    ~DisplayTile();
    DisplayTile(const DisplayTile&) = delete;
    DisplayTile& operator=(const DisplayTile&) = delete;

    /// Installs a rendered image; the old one becomes the previous image under a fade, or goes.
    void setImage(bool fade, QImage image, bool placeholder, bool symbolsPending, qint64 nowUs);
    void setSymbols(SymbolList symbols, bool placeholder);
    [[nodiscard]] double fadeProgress(qint64 nowUs) const;
    /// Arms a one-shot retry on the current clock, replacing a pending one.
    void scheduleRetry(qint64 delayMs, std::function<void()> action);
    [[nodiscard]] bool retryPending() const { return m_retry != nullptr; }
    void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    /// Drops the previous image (its fade is over, or the tile moved to the retained set).
    void dropPreviousImage() { previousImage = QImage(); }

    TileKey key;
    core::CancellationTokenPtr token = core::CancellationToken::create();
    DisplayTileState state = DisplayTileState::loading;
    QImage image;
    QImage previousImage;
    SymbolList symbols;
    bool placeholderSymbols = false;
    bool symbolsPending = false;
    bool placeholder = false;
    std::optional<qint64> fadeStartUs;
    std::optional<QSet<QString>> sourceSet;
    int retries = 0;
    int epoch = 0;

private:
    qint64 m_fadeDurationUs;
    std::unique_ptr<core::ScheduledCall> m_retry;
    bool m_disposed = false;
};

using DisplayTilePtr = std::shared_ptr<DisplayTile>;

} // namespace maps
