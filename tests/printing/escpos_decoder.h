#pragma once

// Reads an ESC/POS raster stream back the way a printer would, so tests compare what would be
// printed with what was rendered instead of with our own expectations of the bytes.

#include <QByteArray>

#include <vector>

namespace testing_support {

struct DecodedCopy {
    int width = 0; ///< bytes per raster row × 8
    int rows = 0;
    std::vector<std::vector<bool>> black; ///< [row][x], x < width
    std::vector<int> blockRows; ///< rows of each GS v 0 block in order
};

struct DecodedStream {
    int initialiseCount = 0;
    std::vector<DecodedCopy> copies;
    bool trailingBytes = false; ///< bytes after the last cut that no command explains
    QByteArray error; ///< non-empty when the stream does not parse
};

DecodedStream decodeEscPos(const QByteArray& bytes);

} // namespace testing_support
