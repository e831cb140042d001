/*
 * Keeps what one display tile shows and derives its state from the image, the symbols and whether
 * symbols are still pending. When a non-placeholder setImage brings no image but leaves symbols
 * pending, the state stays loading until setSymbols settles it as ready or empty. The caller
 * passes the current time in microseconds, while the retry delay is in milliseconds.
 */
#include "map_tiles/layer/display_tile.h"

#include "map_tiles/render/label_engine.h"

namespace maps {

DisplayTile::DisplayTile(const TileKey& k, qint64 fadeDurationUs)
    : key(k)
    , m_fadeDurationUs(fadeDurationUs)
{
}

DisplayTile::~DisplayTile() = default;

void DisplayTile::setImage(bool fade, QImage newImage, bool isPlaceholder, bool pending, qint64 nowUs)
{
    previousImage = QImage();
    // A cross-fade needs an old image and a final new one; otherwise the old image is dropped at
    // once.
    if (isPlaceholder || !fade || image.isNull() || newImage.isNull())
        image = QImage();
    else
        previousImage = std::move(image);
    image = std::move(newImage);
    placeholder = isPlaceholder;
    symbolsPending = pending;
    if (placeholder)
        state = DisplayTileState::loading;
    else if (!image.isNull())
        state = DisplayTileState::ready;
    else if (symbolsPending)
        state = DisplayTileState::loading;
    else
        state = symbols.empty() ? DisplayTileState::empty : DisplayTileState::ready;
    if (placeholder)
        return;
    if (fade)
        fadeStartUs = nowUs;
    else
        fadeStartUs.reset();
}

void DisplayTile::setSymbols(SymbolList newSymbols, bool isPlaceholder)
{
    symbols = std::move(newSymbols);
    placeholderSymbols = isPlaceholder;
    symbolsPending = false;
    if (!placeholder && state == DisplayTileState::loading)
        state = image.isNull() && symbols.empty() ? DisplayTileState::empty : DisplayTileState::ready;
}

double DisplayTile::fadeProgress(qint64 nowUs) const
{
    return fadeProgressOf(fadeStartUs, nowUs, m_fadeDurationUs);
}

void DisplayTile::scheduleRetry(qint64 delayMs, std::function<void()> action)
{
    m_retry.reset();
    // The handle leaves m_retry before action runs, so retryPending() is already false and action
    // can arm the next retry without destroying the call it runs in.
    m_retry = core::Clock::current().callAfter(delayMs, [this, action = std::move(action)] {
        auto keepAlive = std::move(m_retry); // the call is running: drop the handle after it
        action();
    });
}

void DisplayTile::dispose()
{
    m_disposed = true;
    m_retry.reset();
    token->cancel();
    image = QImage();
    previousImage = QImage();
    symbols.clear();
    placeholderSymbols = false;
    symbolsPending = false;
}

} // namespace maps
