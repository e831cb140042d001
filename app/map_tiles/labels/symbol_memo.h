#pragma once

// What the label engine keeps on a symbol instance between frames: the key that identifies one
// label across tiles, frames and zoom levels, whether its text may be split into glyphs along a
// curve, and the evaluated text style of its last shaping.

#include "map_tiles/render/symbol_instance.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

namespace maps {

/// One label across tiles, frames and zoom levels: its layer's position, its text and its icon,
/// compared by value.
struct ContinuityKey {
    int layerIndex = 0;
    QString text;
    std::optional<QString> icon;
    std::size_t hash = 0;

    friend bool operator==(const ContinuityKey& a, const ContinuityKey& b)
    {
        return a.hash == b.hash && a.layerIndex == b.layerIndex && a.text == b.text && a.icon == b.icon;
    }
};

struct ContinuityKeyHash {
    std::size_t operator()(const ContinuityKey& key) const { return key.hash; }
};

[[nodiscard]] ContinuityKey continuityKeyOf(int layerIndex, const QString& text, const std::optional<QString>& icon);

/// The text properties of a candidate as its last shaping evaluated them.
struct TextStyleMemo {
    /// ARGB of the text colour after opacity.
    quint32 colorArgb = 0;
    /// ARGB of the halo colour after opacity; 0 without halo.
    quint32 haloArgb = 0;
    /// Halo width in 1/128 of the text size; 0 without halo.
    int haloSteps = 0;
    QStringList fonts;
    /// Ems.
    double letterSpacing = 0;
    /// Ems.
    double maxWidth = 10;
    QString styleKey;
    QString textKey;
    /// The eighth-quantised zoom at which the memo was last confirmed.
    double zoom = -1;
};

struct SymbolMemo {
    ContinuityKey continuityKey;
    bool curveSafe = true;
    std::optional<TextStyleMemo> style;
};

/// The instance's memo, made on first use.
[[nodiscard]] SymbolMemo& memoOf(const SymbolInstance& instance);

} // namespace maps
