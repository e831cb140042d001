#include "ui/text.h"

#include "ui/theme.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace ui {

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    pal.setColor(QPalette::ButtonText, colour);
    widget->setPalette(pal);
}

namespace {

/// The properties that hold the tooltip an elided label set itself (on itself or on the control
/// it is the caption of) and which label set it, so an owner's own tooltip is never taken away and
/// one caption that fits does not take away what a cut caption beside it offers.
constexpr const char* kAutoToolTip = "velmoraAutoToolTip";
constexpr const char* kAutoToolTipFrom = "velmoraAutoToolTipFrom";

/// While an elided label's text is cut, the pointer gets the whole of it as the tooltip, unless
/// the label's owner set a tooltip of its own. Kept beside the labels as an event filter, with
/// the tooltip it set as a property of the label.
class WholeTextOffer final : public QObject {
public:
    static WholeTextOffer& instance()
    {
        static auto* offer = new WholeTextOffer();
        return *offer;
    }

    static void update(ElidedLabel* label)
    {
        const QString text = label->text();
        const bool cut = !text.isEmpty() && label->shownText() != text;
        // A caption the pointer passes through (a button's) puts it on the control it belongs to.
        QWidget* target = label;
        while (target->testAttribute(Qt::WA_TransparentForMouseEvents) && target->parentWidget() && !target->isWindow())
            target = target->parentWidget();
        const QString own = target->property(kAutoToolTip).toString();
        const bool ours = !own.isEmpty() && target->toolTip() == own;
        // Compared, never followed: a label gone since then only ever matches a stale tooltip.
        const bool setByThisLabel = ours && target->property(kAutoToolTipFrom).value<quintptr>() == reinterpret_cast<quintptr>(label);
        if (cut && (ours || target->toolTip().isEmpty())) {
            target->setToolTip(text);
            target->setProperty(kAutoToolTip, text);
            target->setProperty(kAutoToolTipFrom, QVariant::fromValue(reinterpret_cast<quintptr>(label)));
        } else if (!cut && setByThisLabel) {
            target->setToolTip(QString());
            target->setProperty(kAutoToolTip, QVariant());
            target->setProperty(kAutoToolTipFrom, QVariant());
            // Another caption of the same control may still be cut: it offers its text now.
            for (ElidedLabel* other : target->findChildren<ElidedLabel*>()) {
                if (other != label && target->toolTip().isEmpty())
                    update(other);
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange) {
            if (auto* label = qobject_cast<ElidedLabel*>(watched))
                update(label);
        }
        return false;
    }
};

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_colour(palette::ink)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(text);
    installEventFilter(&WholeTextOffer::instance());
}

void ElidedLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
    WholeTextOffer::update(this);
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

void ElidedLabel::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(m_text) + 1, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().height()};
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(isEnabled() ? m_colour : palette::faint);
    painter.setFont(font());
    painter.drawText(rect(), static_cast<int>(m_alignment), shownText());
}

WrappedText::WrappedText(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_colour(palette::ink)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

void WrappedText::setText(const QString& text)
{
    // Rows updated in place set the same text again on every change: no new layout for that.
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void WrappedText::setColour(const QColor& colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

void WrappedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void WrappedText::setMaximumTextWidth(int width)
{
    m_maxWidth = width;
    updateGeometry();
}

QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (width <= 0 || text.isEmpty())
        return lines;
    const QFontMetrics metrics(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // A line break in the text starts a new line: laid out as one paragraph, the break would
    // stay inside a wrapped line and that line would be drawn as two over one another.
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs.at(p);
        if (paragraph.trimmed().isEmpty()) {
            if (maxLines > 0 && lines.size() == maxLines)
                return lines;
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (maxLines > 0 && lines.size() == maxLines - 1) {
                // The last allowed line takes all the rest, cut with an ellipsis.
                QStringList rest {paragraph.mid(line.textStart())};
                rest += paragraphs.mid(p + 1);
                lines << metrics.elidedText(rest.join(QLatin1Char(' ')).simplified(), Qt::ElideRight, width);
                layout.endLayout();
                return lines;
            }
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

QStringList WrappedText::linesAt(int width) const
{
    return wrappedLines(m_text, font(), width, m_maxLines);
}

int WrappedText::heightForWidth(int width) const
{
    const int lines = std::max<qsizetype>(1, linesAt(width).size());
    return lines * fontMetrics().lineSpacing();
}

QSize WrappedText::sizeHint() const
{
    int natural = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, fontMetrics().horizontalAdvance(paragraph) + 2);
    if (m_maxWidth > 0)
        natural = std::min(natural, m_maxWidth);
    return {natural, heightForWidth(natural)};
}

QSize WrappedText::minimumSizeHint() const
{
    return {std::min(sizeHint().width(), 40), fontMetrics().lineSpacing()};
}

void WrappedText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void WrappedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_colour);
    painter.setFont(font());
    const int lineSpacing = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString& line : linesAt(width())) {
        painter.drawText(QRect(0, y, width(), lineSpacing), static_cast<int>((m_alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter), line);
        y += lineSpacing;
    }
}

} // namespace ui
