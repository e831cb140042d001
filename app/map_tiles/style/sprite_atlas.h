#pragma once

#include "base/json_fwd.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace maps {

/// One named icon inside the sprite sheet, in pixels of the sheet.
struct Sprite {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double pixelRatio = 1;
    bool sdf = false;

    [[nodiscard]] QRectF sourceRect() const { return QRectF(x, y, width, height); }
};

/// The decoded sprite sheet with its named icons.
class SpriteAtlas {
public:
    QImage image;
    QHash<QString, Sprite> sprites;
    /// 2 or 1: the variant that was loaded.
    int pixelRatio = 1;
    /// The sheet image's address.
    QString address;

    [[nodiscard]] std::optional<Sprite> operator[](const QString& name) const
    {
        const auto it = sprites.constFind(name);
        return it == sprites.constEnd() ? std::nullopt : std::optional<Sprite>(*it);
    }
    /// Releases the sheet image.
    void dispose() { image = QImage(); }
};

/// Reads a sprite index: entries that are not objects or lack a numeric position or size are
/// passed over; a "pixelRatio" that is present but not a number throws (the variant is unusable).
[[nodiscard]] QHash<QString, Sprite> readSpriteIndex(const Json& index);

} // namespace maps
