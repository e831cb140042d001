#pragma once

#include "map_tiles/style/sprite_atlas.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace maps {

/// Fill and line pattern images cut out of one sprite sheet, made once per name. A missing or
/// empty sprite is remembered as none, so the sheet is not searched again.
class PatternResolver final {
public:
    explicit PatternResolver(std::shared_ptr<const SpriteAtlas> atlas);

    /// The pattern's image, or a null image when the sheet has no usable sprite of that name.
    [[nodiscard]] QImage imageFor(const QString& name);
    /// The sheet's pixel ratio (pattern pixels per logical unit).
    [[nodiscard]] double pixelRatio() const { return m_atlas ? m_atlas->pixelRatio : 1; }
    void dispose();

    [[nodiscard]] bool isDisposed() const { return m_disposed; }
    /// How many times the sheet was searched (each name at most once).
    [[nodiscard]] int lookups() const { return m_lookups; }

private:
    std::shared_ptr<const SpriteAtlas> m_atlas;
    QHash<QString, QImage> m_images;
    int m_lookups = 0;
    bool m_disposed = false;
};

} // namespace maps
