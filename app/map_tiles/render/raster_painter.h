#pragma once

// The colour adjustments of raster layers (hue rotation, saturation, contrast and brightness range
// after the published map style's raster paint properties) as one 4 × 5 colour matrix.

#include "map_tiles/style/theme.h"

#include <QImage>

#include <array>
#include <optional>

namespace maps {

/// Row i gives output channel i (red, green, blue, alpha) from the four input channels (0..255)
/// and an offset in 0..255 units.
using ColorMatrix = std::array<std::array<double, 5>, 4>;

/// The matrix that applies `b` first and `a` second.
[[nodiscard]] ColorMatrix multiplyColorMatrix(const ColorMatrix& a, const ColorMatrix& b);

/// The layer's colour matrix in the zoom-only context, or none when its values are neutral.
[[nodiscard]] std::optional<ColorMatrix> rasterColorMatrix(const RasterThemeLayer& layer, const EvalContext& context);

/// A copy of the image with the matrix applied to each unpremultiplied pixel.
[[nodiscard]] QImage applyColorMatrix(const QImage& image, const ColorMatrix& matrix);

} // namespace maps
