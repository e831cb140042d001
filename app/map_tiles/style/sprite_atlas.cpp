/*
 * Reads a sprite index, a JSON object of named entries, into a hash from name to position, size
 * and flags. Entries lacking a numeric x, y, width or height are dropped silently, and an index
 * that is not an object gives an empty hash.
 */
#include "map_tiles/style/sprite_atlas.h"

#include "base/json.h"

#include <stdexcept>

namespace maps {

QHash<QString, Sprite> readSpriteIndex(const Json& index)
{
    QHash<QString, Sprite> sprites;
    if (!index.is_object())
        return sprites;
    for (const auto& [name, entry] : index.items()) {
        if (!entry.is_object())
            continue;
        const Json& x = core::field(entry, "x");
        const Json& y = core::field(entry, "y");
        const Json& width = core::field(entry, "width");
        const Json& height = core::field(entry, "height");
        if (!x.is_number() || !y.is_number() || !width.is_number() || !height.is_number())
            continue;
        const Json& pixelRatio = core::field(entry, "pixelRatio");
        // Absent or null means 1.0 below; any other non-number throws and abandons the whole
        // index.
        if (!pixelRatio.is_null() && !pixelRatio.is_number())
            throw std::runtime_error("sprite \"" + name + "\": pixelRatio must be a number");
        Sprite sprite;
        sprite.x = x.get<double>();
        sprite.y = y.get<double>();
        sprite.width = width.get<double>();
        sprite.height = height.get<double>();
        sprite.pixelRatio = pixelRatio.is_number() ? pixelRatio.get<double>() : 1.0;
        // Only a literal true sets the flag.
        sprite.sdf = core::field(entry, "sdf") == true;
        sprites.insert(QString::fromStdString(name), sprite);
    }
    return sprites;
}

} // namespace maps
