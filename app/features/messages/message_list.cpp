/*
 * Lays out, paints and scrolls message bubbles of varying height. New bubbles enter through
 * `setBubbles`, which tells the view either that rows were appended or that the model was reset.
 * The view then asks the delegate for row sizes, and the delegate measures a bubble only when the
 * model holds no height for that row and width. Painting runs the same `layout` function as
 * measuring, so fonts, wrap flags and paddings have to stay the same in both. The height cache
 * lives in the model because that is where rows are added or replaced.
 */
#include "features/messages/message_list.h"

#include "ui/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace features::messages {

namespace {

QFont bodyFont()
{
    return ui::appFont(13.5, QFont::Medium);
}

QFont captionFont()
{
    return ui::appFont(11, QFont::Medium);
}

constexpr int kRadius = 12;
constexpr int kTightRadius = 4;

/// A rounded rectangle whose lower corner on `ownSide` is tighter.
QPainterPath bubblePath(const QRectF& r, bool rightSide)
{
    const qreal big = kRadius;
    const qreal small = kTightRadius;
    // The tight corner sits on the sender's side: with `rightSide` true the lower right radius is
    // 4 and the lower left 12, otherwise the reverse. Each `quadTo` uses the square corner as its
    // control point, so the curve touches both edges.
    const qreal bl = rightSide ? big : small;
    const qreal br = rightSide ? small : big;
    QPainterPath path;
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + big);
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.right(), r.bottom(), r.right() - br, r.bottom());
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - bl);
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.left(), r.top(), r.left() + big, r.top());
    path.closeSubpath();
    return path;
}

} // namespace

// --- model -------------------------------------------------------------------------------------

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_bubbles.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MessageBubble& b = m_bubbles[static_cast<std::size_t>(index.row())];
    // The delegate reads the bubble directly, so this text serves other consumers of the model,
    // such as accessibility.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return b.body + QStringLiteral("\n") + b.caption;
    return {};
}

void MessageListModel::setBubbles(std::vector<MessageBubble> bubbles)
{
    // Must compare every field of `MessageBubble`; a field left out here would let a change to it
    // pass as an unchanged prefix, with no repaint or new measurement.
    const auto same = [](const MessageBubble& a, const MessageBubble& b) {
        return a.id == b.id && a.body == b.body && a.caption == b.caption && a.own == b.own && a.withLogo == b.withLogo;
    };
    // A shorter list can't extend the old one, so it goes straight to the reset. An empty model
    // counts as a matching prefix, so the first fill is an insert.
    bool prefix = bubbles.size() >= m_bubbles.size();
    for (std::size_t i = 0; prefix && i < m_bubbles.size(); ++i)
        prefix = same(m_bubbles[i], bubbles[i]);
    if (prefix) {
        if (bubbles.size() == m_bubbles.size())
            return;
        const int first = static_cast<int>(m_bubbles.size());
        // Both row numbers are inclusive: going from 3 to 5 bubbles announces rows 3 to 4. The
        // call has to come before `m_bubbles` changes.
        beginInsertRows({}, first, static_cast<int>(bubbles.size()) - 1);
        m_bubbles = std::move(bubbles);
        // Keeps the heights of the old rows and marks the new ones -1, meaning not measured yet.
        m_heights.resize(m_bubbles.size(), -1);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_bubbles = std::move(bubbles);
    m_heights.assign(m_bubbles.size(), -1);
    endResetModel();
}

int MessageListModel::cachedHeight(int row, int width) const
{
    // Only one width is cached at a time. Wrapping depends on the width, so a new one discards
    // every height; the members are mutable because this happens inside const calls.
    if (width != m_heightWidth) {
        m_heightWidth = width;
        m_heights.assign(m_bubbles.size(), -1);
        return -1;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= m_heights.size())
        return -1;
    return m_heights[static_cast<std::size_t>(row)];
}

void MessageListModel::storeHeight(int row, int width, int height) const
{
    if (width != m_heightWidth) {
        m_heightWidth = width;
        m_heights.assign(m_bubbles.size(), -1);
    }
    if (row >= 0 && static_cast<std::size_t>(row) < m_heights.size())
        m_heights[static_cast<std::size_t>(row)] = height;
}

// --- delegate ----------------------------------------------------------------------------------

BubbleDelegate::BubbleDelegate(bool compact, std::function<void(QPainter&, const QRect&)> paintLogo, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_compact(compact)
    , m_paintLogo(std::move(paintLogo))
{
}

// Places the bubble, its texts and its logo within a row. Only the row's position and width are
// used, never its height, which lets `heightFor` pass a height of 0.
BubbleDelegate::Geometry BubbleDelegate::layout(const MessageBubble& bubble, const QRect& row) const
{
    Geometry g;
    const int available = row.width();
    // For a 400 px row that isn't compact, the bubble may take 280 px; with a logo the text gets
    // 280 - 32 - 24 = 224 px. The lower bounds of 80 and 40 keep the text width positive in very
    // narrow rows.
    const int maxBubble = std::max(80, static_cast<int>(available * (m_compact ? 0.88 : 0.70)));
    const int logoSpace = bubble.withLogo ? kLogo + kGap : 0;
    const int maxText = std::max(40, maxBubble - logoSpace - 2 * kPadH);
    const QFontMetrics bodyMetrics(bodyFont());
    const QFontMetrics captionMetrics(captionFont());
    // The height of 100000 leaves wrapping limited by width alone, and `WrapAnywhere` breaks a
    // long word that would otherwise stick out of the bubble.
    const QRect bodyBox = bodyMetrics.boundingRect(QRect(0, 0, maxText, 100000), Qt::TextWordWrap | Qt::TextWrapAnywhere, bubble.body);
    const int captionWidth = std::min(maxText, captionMetrics.horizontalAdvance(bubble.caption));
    // A short message shrinks the bubble to its wider text, so a caption longer than the body
    // still has room.
    const int textWidth = std::max(bodyBox.width(), captionWidth);
    const int height = kPadV + bodyBox.height() + 4 + captionMetrics.height() + kPadV;
    const int width = textWidth + 2 * kPadH;
    const int top = row.top() + kRowGap / 2;
    // `QRect::right()` is the last pixel inside the rectangle, hence the + 1 that makes an own
    // bubble end exactly at the row's right edge.
    int left = bubble.own ? row.right() - width + 1 : row.left() + logoSpace;
    g.bubble = QRect(left, top, width, height);
    g.body = QRect(left + kPadH, top + kPadV, textWidth, bodyBox.height());
    // `bottom()` is also inclusive, so + 1 steps below the body and 4 is the gap already counted
    // in `height`.
    g.caption = QRect(left + kPadH, g.body.bottom() + 1 + 4, textWidth, captionMetrics.height());
    if (bubble.withLogo)
        g.logo = QRect(row.left(), top + height - kLogo, kLogo, kLogo);
    return g;
}

int BubbleDelegate::heightFor(const MessageBubble& bubble, int width) const
{
    // The row adds the full gap of 8, while `layout` starts the bubble 4 px down, leaving 4 px
    // below it.
    return layout(bubble, QRect(0, 0, width, 0)).bubble.height() + kRowGap;
}

QSize BubbleDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const MessageListModel*>(index.model());
    if (!model)
        return {option.rect.width(), 0};
    int width = m_rowWidth ? m_rowWidth() : option.rect.width();
    // Before the view has a usable width, 300 stands in; heights stored for it are dropped once
    // another width is asked for.
    if (width <= 0)
        width = 300;
    int height = model->cachedHeight(index.row(), width);
    if (height < 0) {
        height = heightFor(model->bubble(index.row()), width);
        model->storeHeight(index.row(), width, height);
    }
    return {width, height};
}

void BubbleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const MessageListModel*>(index.model());
    if (!model)
        return;
    const MessageBubble& bubble = model->bubble(index.row());
    const Geometry g = layout(bubble, option.rect);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor fill = bubble.own ? ui::palette::brandTint : ui::palette::page;
    const QColor border = bubble.own ? ui::palette::withAlpha(ui::palette::brand, 0.25) : ui::palette::hairline;
    painter->setPen(QPen(border, 1));
    painter->setBrush(fill);
    // Insetting by half a pixel centres the 1 px border on whole pixels and keeps it inside the
    // bubble.
    painter->drawPath(bubblePath(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), bubble.own));
    if ((option.state & QStyle::State_Selected) != 0) {
        painter->setPen(QPen(ui::palette::brand, 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(bubblePath(QRectF(g.bubble).adjusted(0.5, 0.5, -0.5, -0.5), bubble.own));
    }
    painter->setPen(ui::palette::ink);
    painter->setFont(bodyFont());
    painter->drawText(g.body, Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, bubble.body);
    painter->setPen(ui::palette::muted);
    painter->setFont(captionFont());
    // `layout` caps the caption at the text width, so a longer one is cut with an ellipsis here.
    const QString caption = QFontMetrics(captionFont()).elidedText(bubble.caption, Qt::ElideRight, g.caption.width());
    painter->drawText(g.caption, Qt::AlignLeft | Qt::AlignVCenter, caption);
    if (bubble.withLogo && m_paintLogo)
        m_paintLogo(*painter, g.logo);
    painter->restore();
}

// --- view --------------------------------------------------------------------------------------

MessageListView::MessageListView(bool compact, std::function<void(QPainter&, const QRect&)> paintLogo, QWidget* parent)
    : QListView(parent)
    , m_model(new MessageListModel(this))
{
    setModel(m_model);
    auto* delegate = new BubbleDelegate(compact, std::move(paintLogo), this);
    // The viewport is already reduced by the margins set below, so this is the width the rows
    // really have.
    delegate->setRowWidth([this] { return viewport()->width(); });
    setItemDelegate(delegate);
    setObjectName(QStringLiteral("thread-messages"));
    setAccessibleName(QStringLiteral("Mesajlar"));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Makes the scroll bar count pixels, which `scrollToEnd` needs to animate its value smoothly.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again on resize, which leads to new size hints at the new width.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setMouseTracking(false);
    const int margin = compact ? 12 : 16;
    setViewportMargins(margin, margin, margin, margin);
    setStyleSheet(QStringLiteral("QListView{background:transparent;border:none;} QListView::item{background:transparent;}"));
}

void MessageListView::scrollToEnd(bool animated)
{
    QScrollBar* bar = verticalScrollBar();
    // A hidden list has nothing to animate, so it jumps to the end at once.
    if (!animated || !isVisible()) {
        scrollToBottom();
        return;
    }
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(200);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MessageListView::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, which would copy the display text and so include the caption.
    if (event->matches(QKeySequence::Copy)) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            QApplication::clipboard()->setText(m_model->bubble(current.row()).body);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void MessageListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
}

} // namespace features::messages
