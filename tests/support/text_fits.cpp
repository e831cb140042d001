#include "support/text_fits.h"

#include "pos/widgets/pos_kit.h"
#include "ui/text.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace testing_support {

namespace {

/// The widget's text and whether it is cut, for the kinds of widgets that draw text.
struct Reading {
    QString text;
    bool cut = false;
};

std::optional<Reading> read(const QWidget* widget)
{
    if (const auto* elided = qobject_cast<const ui::ElidedLabel*>(widget))
        return Reading {elided->text(), !elided->text().isEmpty() && elided->shownText() != elided->text()};
    if (const auto* wrapped = qobject_cast<const ui::WrappedText*>(widget)) {
        const QStringList lines = wrapped->linesAt(widget->width());
        const QString joined = lines.join(QLatin1Char(' ')).simplified();
        const bool dropped = !wrapped->text().isEmpty() && joined != wrapped->text().simplified();
        const bool tooLow = wrapped->heightForWidth(widget->width()) > widget->height();
        return Reading {wrapped->text(), dropped || tooLow};
    }
    if (const auto* chip = qobject_cast<const pos::kit::PosChoiceChip*>(widget))
        return Reading {chip->label(), widget->width() < chip->sizeHint().width()};
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            return std::nullopt;
        const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetricsF metrics(label->font());
        if (label->wordWrap()) {
            const QRectF needed = metrics.boundingRect(QRectF(0, 0, room.width(), 100000), Qt::TextWordWrap, label->text());
            return Reading {label->text(), needed.height() > room.height() + 0.5};
        }
        qreal widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return Reading {label->text(), widest > room.width() + 0.5};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        // Plain Qt buttons (check boxes, radio buttons): their hint holds the text.
        if (button->text().isEmpty())
            return std::nullopt;
        return Reading {button->text(), widget->width() < widget->sizeHint().width()};
    }
    return std::nullopt;
}

bool explained(const QWidget* widget, const QString& text)
{
    return widget->toolTip() == text && widget->accessibleDescription() == text;
}

} // namespace

bool textFits(const QWidget* widget)
{
    if (!widget)
        return true;
    const std::optional<Reading> reading = read(widget);
    if (!reading || !reading->cut)
        return true;
    // A label inside a control may leave the explanation to the control that holds it.
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (explained(at, reading->text))
            return true;
        if (qobject_cast<const QAbstractButton*>(at) || at->isWindow())
            break;
    }
    return false;
}

bool textOffered(const QWidget* widget)
{
    if (textFits(widget))
        return true;
    const std::optional<Reading> reading = read(widget);
    if (!reading)
        return true;
    const QString& text = reading->text;
    // The pointer gets the tooltip of the widget it lands on: a caption it passes through (a
    // button's) is offered by the control, whose tooltip may add a shortcut after the text.
    const QWidget* under = widget;
    while (under->testAttribute(Qt::WA_TransparentForMouseEvents) && under->parentWidget() && !under->isWindow())
        under = under->parentWidget();
    const bool pointer = under->toolTip() == text || under->toolTip().startsWith(text + QStringLiteral(" ("));
    // A plain label is read out by its text; other widgets by their accessible name or description.
    const bool reader = qobject_cast<const QLabel*>(widget) || widget->accessibleName() == text || widget->accessibleDescription() == text
                        || under->accessibleName() == text;
    return pointer && reader;
}

QStringList cutTexts(const QWidget* root)
{
    QStringList found;
    if (!root)
        return found;
    QList<const QWidget*> widgets {root};
    for (const QWidget* child : root->findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* widget : widgets) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        if (widget->width() <= 0 || widget->height() <= 0 || textFits(widget))
            continue;
        const std::optional<Reading> reading = read(widget);
        found.append(widget->objectName() + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral("): ")
                     + (reading ? reading->text : QString()));
    }
    return found;
}

} // namespace testing_support
