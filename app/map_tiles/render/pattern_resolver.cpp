/*
 * Cuts named sprites out of a shared sheet on first request and keeps the results, null ones
 * included, until dispose() empties the hash. From then on each request gets a null image.
 */
#include "map_tiles/render/pattern_resolver.h"

#include <QPainter>

#include <cmath>

namespace maps {

PatternResolver::PatternResolver(std::shared_ptr<const SpriteAtlas> atlas)
    : m_atlas(std::move(atlas))
{
}

QImage PatternResolver::imageFor(const QString& name)
{
    if (m_disposed)
        return {};
    const auto known = m_images.constFind(name);
    if (known != m_images.constEnd())
        return *known;
    ++m_lookups;
    QImage image;
    const std::optional<Sprite> sprite = m_atlas ? (*m_atlas)[name] : std::nullopt;
    if (sprite && sprite->width >= 1 && sprite->height >= 1 && !m_atlas->image.isNull()) {
        const int width = int(std::lround(sprite->width));
        const int height = int(std::lround(sprite->height));
        // The image has whole-pixel size while the sprite is drawn at its fractional one: a width
        // of 10.4 is drawn 10.4 wide into 10 pixels.
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(QRectF(0, 0, sprite->width, sprite->height), m_atlas->image, sprite->sourceRect());
    }
    m_images.insert(name, image);
    return image;
}

void PatternResolver::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_images.clear();
}

} // namespace maps
