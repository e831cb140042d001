/*
 * Swaps a font's family list so that the figure family is tried first.
 */
#include "ui/figures.h"

#include "ui/theme.h"

namespace ui {

QFont tabularFigures(QFont font)
{
    font.setFamilies({QString::fromLatin1(kFigureFamily), QString::fromLatin1(kFontFamily), QString::fromLatin1(kEmojiFamily)});
    return font;
}

} // namespace ui
