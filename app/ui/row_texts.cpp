/*
 * Builds a row's two labels in a column without a parent; they get one once the caller places the
 * column in a widget.
 */
#include "ui/row_texts.h"

#include "ui/text.h"
#include "ui/theme.h"

#include <QVBoxLayout>

namespace ui {

RowTexts rowTexts()
{
    RowTexts texts {new QVBoxLayout(), new ElidedLabel(), new ElidedLabel()};
    texts.layout->setSpacing(2);
    texts.title->setFont(appFont(TextStyle::titleSmall));
    texts.layout->addWidget(texts.title);
    texts.subtitle->setColour(palette::muted);
    texts.layout->addWidget(texts.subtitle);
    return texts;
}

} // namespace ui
