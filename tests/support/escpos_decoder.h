#pragma once

// Reads an ESC/POS stream back the way a printer would, command by command, so tests compare what
// would be printed with what was meant instead of looking for substrings in the bytes. Every
// command is walked with its parameters; an unknown command, a parameter out of its range or a
// command cut short by the end of the stream makes the whole stream an error.

#include <QByteArray>

#include <vector>

namespace testing_support {

struct DecodedCopy {
    int width = 0; ///< bytes per raster row × 8
    int rows = 0;
    std::vector<std::vector<bool>> black; ///< [row][x], x < width
    std::vector<int> blockRows; ///< rows of each GS v 0 block in order
};

/// One printed text line as the printer lays it out.
struct DecodedLine {
    QByteArray text;
    int alignment = 0; ///< 0 left, 1 centre, 2 right (ESC a)
    bool emphasised = false; ///< ESC E
    int characterSize = 0; ///< GS ! n
};

/// One command of the stream, with its parameter bytes (text runs and line feeds are not listed).
struct DecodedCommand {
    QByteArray name; ///< "ESC @", "ESC a", "ESC d", "ESC t", "ESC E", "ESC !", "GS !", "GS V", "GS v 0"
    QByteArray parameters;
};

struct DecodedStream {
    int initialiseCount = 0;
    std::vector<DecodedCopy> copies; ///< raster copies, each ended by a cut
    std::vector<DecodedLine> lines; ///< text lines, each ended by a line feed
    std::vector<DecodedCommand> commands;
    int cuts = 0;
    int fedLines = 0; ///< lines fed by ESC d
    int codePage = -1; ///< the last ESC t, -1 when none
    bool trailingBytes = false; ///< bytes after the last cut that no cut ends (raster, or text without a line feed)
    QByteArray error; ///< non-empty when the stream does not parse
};

DecodedStream decodeEscPos(const QByteArray& bytes);

} // namespace testing_support
