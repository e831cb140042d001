/*
 * Builds label-and-value displays that arrange themselves by their own width and check it again in
 * resizeEvent. The tile grid has no QLayout: one routine both measures and positions the tiles, so
 * the height it reports agrees with what is shown. The amount row rebuilds a real layout instead,
 * and on a resize does so only when the width crosses the threshold that moves its detail.
 */
#include "pos/widgets/figure_tiles.h"

#include "base/text.h"
#include "pos/widgets/money_widgets.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pos::kit {

using ui::Icon;

Icon posPaymentMethodIcon(PosPaymentMethod method)
{
    switch (method) {
    case PosPaymentMethod::cash:
        return Icon::payments;
    case PosPaymentMethod::card:
        return Icon::creditCard;
    case PosPaymentMethod::mealVoucher:
        return Icon::restaurant;
    case PosPaymentMethod::transfer:
        return Icon::bank;
    case PosPaymentMethod::onAccount:
        return Icon::menuBook;
    default:
        return Icon::more;
    }
}

// ----- PosFigure ---------------------------------------------------------------------------

PosFigure::PosFigure(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_name(label)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    m_label = new ui::ElidedLabel(core::trUpper(label), this);
    m_label->setFont(ui::appFont(11, QFont::Bold));
    m_label->setColour(ui::palette::muted);
    column->addWidget(m_label);
    m_value = new ui::ElidedLabel(value, this);
    m_value->setFont(ui::tabularFigures(ui::appFont(20, QFont::ExtraBold)));
    m_value->setColour(ui::palette::ink);
    column->addWidget(m_value);
    setAccessibleName(label + QStringLiteral(": ") + value);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PosFigure::setValue(const QString& value)
{
    m_value->setText(value);
    // Built from m_name rather than from the label widget, whose text is already in capitals.
    setAccessibleName(m_name + QStringLiteral(": ") + value);
}

QString PosFigure::shownLabel() const
{
    return m_label->text();
}

QString PosFigure::value() const
{
    return m_value->text();
}

void PosFigure::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::palette::hairline, 1));
    p.setBrush(ui::palette::surface);
    const double r = ui::currentTheme().radiusCard;
    // The 1-pixel pen is centred on the path, so the half-pixel inset keeps the whole border
    // inside the widget and lands it on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

// ----- PosFigureGrid -----------------------------------------------------------------------

namespace {

constexpr int kFigureGap = 12;

} // namespace

PosFigureGrid::PosFigureGrid(QList<QWidget*> tiles, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setTiles(std::move(tiles));
}

void PosFigureGrid::setTiles(QList<QWidget*> tiles)
{
    // A tile present in both lists is kept as it is; only those missing from the new list are
    // dropped. This must come before m_tiles is overwritten, which is the only record of the old
    // ones.
    for (QWidget* old : m_tiles) {
        if (!tiles.contains(old)) {
            ui::dropWidget(old);
        }
    }
    m_tiles = std::move(tiles);
    for (QWidget* tile : m_tiles) {
        // setParent hides a widget, even one that already had this parent, so each tile has to be
        // shown again.
        tile->setParent(this);
        tile->show();
    }
    // Placed at once because new tiles at an unchanged width bring no resize event; updateGeometry
    // then tells the surrounding layout that the height may differ.
    place(width(), true);
    updateGeometry();
}

int PosFigureGrid::columnsFor(int width)
{
    if (width < 520)
        return 2;
    if (width < 860)
        return 3;
    return 5;
}

// Walks the tiles row by row and returns the total height; geometry is touched only with `apply`.
// At width 860 there are 5 columns of (860 − 48) / 5 = 162, the second starting at x = 174; the 2
// pixels lost to integer division stay free at the right.
int PosFigureGrid::place(int width, bool apply) const
{
    const int columns = columnsFor(width);
    const int tileWidth = std::max(0, (width - (columns - 1) * kFigureGap) / columns);
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int column = i % columns;
        if (column == 0 && i > 0) {
            y += rowHeight + kFigureGap;
            rowHeight = 0;
        }
        const int h = m_tiles[i]->sizeHint().height();
        if (apply)
            m_tiles[i]->setGeometry(column * (tileWidth + kFigureGap), y, tileWidth, h);
        // Tiles keep their own hinted height, and the tallest one decides where the next row
        // starts.
        rowHeight = std::max(rowHeight, h);
    }
    return m_tiles.isEmpty() ? 0 : y + rowHeight;
}

int PosFigureGrid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize PosFigureGrid::sizeHint() const
{
    // The height belongs to the current width, not to the 860 offered beside it, so the hint
    // changes as the grid is resized.
    return {860, place(std::max(width(), 1), false)};
}

void PosFigureGrid::resizeEvent(QResizeEvent*)
{
    place(width(), true);
}

// ----- PosAmountRow ------------------------------------------------------------------------

namespace {

constexpr int kBesideFrom = 420;

} // namespace

PosAmountRow::PosAmountRow(const QString& label, qint64 amountKurus, Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    const QFont labelFont = ui::appFont(14, m_options.strong ? QFont::Bold : QFont::Medium);
    m_label = new ui::WrappedText(label, 2, this);
    m_label->setFont(labelFont);
    m_label->setColour(ui::palette::ink);
    // Both forms of the detail are created up front and arrange() shows one of them; without a
    // detail both pointers stay null.
    if (m_options.detail) {
        m_stackedDetail = new ui::WrappedText(*m_options.detail, 2, this);
        m_stackedDetail->setFont(ui::appFont(ui::TextStyle::bodySmall));
        m_stackedDetail->setColour(ui::palette::muted);
        m_besideDetail = new ui::ElidedLabel(*m_options.detail, this);
        m_besideDetail->setFont(ui::appFont(ui::TextStyle::bodySmall));
        m_besideDetail->setColour(ui::palette::muted);
        m_besideDetail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    MoneyText::Options money;
    money.font = ui::appFont(14, m_options.strong ? QFont::Bold : QFont::Medium);
    money.alignment = Qt::AlignRight | Qt::AlignVCenter;
    money.redWhenNegative = m_options.redWhenNegative;
    m_amount = new MoneyText(amountKurus, money, this);
    // The amount always shows whole: its width follows its text (a later amount or a "−" sign
    // set on its label included), and the label beside it gives way.
    m_amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_amount->label()->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Runs last because it lays out the widgets made above. The width may not be final yet;
    // resizeEvent corrects the choice once it is.
    arrange();
}

PosAmountRow::PosAmountRow(const QString& label, qint64 amountKurus, QWidget* parent)
    : PosAmountRow(label, amountKurus, Options {}, parent)
{
}

void PosAmountRow::setAmount(qint64 amountKurus)
{
    m_amount->setAmount(amountKurus);
}

void PosAmountRow::setTexts(const QString& label, const QString& detail)
{
    m_label->setText(label);
    // A row made without a detail has no widgets to hold one. On a row made with one, an empty
    // `detail` blanks the text but keeps the arrangement.
    if (!m_options.detail)
        return;
    m_options.detail = detail;
    m_stackedDetail->setText(detail);
    m_besideDetail->setText(detail);
}

void PosAmountRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool beside = m_options.detail && width() >= kBesideFrom;
    // Going from 419 to 420 rebuilds the layout once; further widening to 600 does not.
    if (beside != m_beside)
        arrange();
}

void PosAmountRow::arrange()
{
    m_beside = m_options.detail && width() >= kBesideFrom;
    // A widget holds one layout at a time, so the old one must go before the new one is installed.
    // Deleting it also deletes the nested stack but not the labels, which belong to the row.
    delete layout();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(0);
    if (m_options.detail && !m_beside) {
        auto* stack = new QVBoxLayout();
        stack->setSpacing(2);
        stack->addWidget(m_label);
        stack->addWidget(m_stackedDetail);
        m_stackedDetail->show();
        m_besideDetail->hide();
        row->addLayout(stack, 1);
        row->addSpacing(8);
    } else if (m_options.detail) {
        // Only the detail stretches here, so it fills the space between label and amount, and its
        // right alignment brings it up against the amount.
        row->addWidget(m_label);
        row->addWidget(m_besideDetail, 1);
        m_besideDetail->show();
        m_stackedDetail->hide();
        row->addSpacing(12);
    } else {
        row->addWidget(m_label, 1);
        row->addSpacing(8);
    }
    row->addWidget(m_amount);
}

} // namespace pos::kit
