/*
 * Draws statement figures and rows from values its callers pass in, keeping money text and amount
 * colours in two shared functions so that single widgets and list rows agree. In the list,
 * `setRows` hands a row maker to the model and then fixes the widget's height to the row count
 * times the row height; the delegate asks for a row's content when it paints. Mouse and keyboard
 * input both end in `tap`, which checks the row before it runs the callback. The delegate repeats
 * the layout of `StatementTwoLineRow` by hand, so a change to one has to be made in the other. The
 * overflow menu is rebuilt on each opening and finds its actions by id, and the table frame sizes
 * its table by hand on each resize.
 */
#include "widgets/statement_kit.h"

#include "domain/order_site.h"
#include "ui/buttons.h"
#include "ui/popup_menu.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace widgets {

namespace {

constexpr double kTileValuePx = 22;
// The lowest share `shownScale` returns: at a width of 50, text with a natural width of 200 would
// need 0.25 and is drawn at 0.3.
constexpr double kSmallestScale = 0.3;

QFont smallFont()
{
    return ui::appFont(ui::TextStyle::bodySmall);
}

// The label becomes a child of `parent`, which deletes it; the caller still has to put it in a
// layout.
ui::ElidedLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new ui::ElidedLabel(text, parent);
    label->setFont(font);
    label->setColour(colour);
    return label;
}

} // namespace

// Zero stays in the ink colour even when toned: -1 gives the danger colour, 0 the ink and 1 the
// success colour.
QColor statementAmountColour(qint64 kurus, bool toned)
{
    if (toned && kurus < 0)
        return ui::toneColours(ui::StatusTone::danger).foreground;
    if (toned && kurus > 0)
        return ui::toneColours(ui::StatusTone::success).foreground;
    return ui::palette::ink;
}

// The amount line, the two-line row, the row delegate and `AmountTextRole` take their text from
// here, so the same amount reads the same in each.
QString statementMoney(qint64 kurus)
{
    return domain::formatOrderSiteMoney(kurus);
}

// --- FitText -------------------------------------------------------------------------------

FitText::FitText(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_colour(ui::palette::ink)
{
    setFont(ui::appFont(kTileValuePx, QFont::ExtraBold));
    // With the width ignored, the layout sets it without regard to the text, and a long value is
    // scaled instead of widening its tile. The height stays that of the unscaled font.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void FitText::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The size hint is measured from the text, so the layout has to be told when the text changes.
    updateGeometry();
    update();
}

void FitText::setColour(const QColor& colour)
{
    m_colour = colour;
    update();
}

// Compares the text's width at the full font with the widget's width: 125 of text in a width of
// 100 gives 0.8. Empty text has no advance and returns 1 before the division. The result depends
// on the current width, so it can change with each resize.
double FitText::shownScale() const
{
    const double natural = QFontMetricsF(font()).horizontalAdvance(m_text);
    if (natural <= width() || natural <= 0)
        return 1.0;
    return std::max(kSmallestScale, width() / natural);
}

QSize FitText::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

// A minimum width of zero lets the layout make the widget narrower than its text.
QSize FitText::minimumSizeHint() const
{
    return {0, QFontMetrics(font()).height()};
}

void FitText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont shown = font();
    // A copy of the font is scaled. The widget's own font has to stay at full size, because
    // `shownScale` and the size hints measure with it.
    shown.setPointSizeF(font().pointSizeF() * shownScale());
    painter.setFont(shown);
    painter.setPen(m_colour);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// --- tiles ---------------------------------------------------------------------------------

StatementTile::StatementTile(const StatementTileData& data, QWidget* parent)
    : QFrame(parent)
    , m_title(line(data.title, smallFont(), ui::palette::muted, this))
    , m_value(new FitText(data.value, this))
    , m_caption(new ui::WrappedText(data.caption, 2, this))
{
    if (!data.key.isEmpty())
        setObjectName(data.key);
    setAccessibleName(data.title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_value);
    m_caption->setFont(smallFont());
    m_caption->setColour(ui::palette::muted);
    column->addWidget(m_caption);
    // The stretch takes the spare height, so the texts stay at the top when a neighbour in the
    // same grid row is taller.
    column->addStretch(1);
    // A hidden caption takes no room in the layout; `setCaption` keeps to the same rule.
    m_caption->setVisible(!data.caption.isEmpty());
}

void StatementTile::setValue(const QString& value)
{
    m_value->setText(value);
}

void StatementTile::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString StatementTile::title() const
{
    return m_title->text();
}

QString StatementTile::value() const
{
    return m_value->text();
}

// Asks whether the caption would show inside this tile, not whether it is on screen, so the answer
// is right before the window is shown. A hidden caption reads as empty.
QString StatementTile::caption() const
{
    return m_caption->isVisibleTo(this) ? m_caption->text() : QString();
}

void StatementTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = ui::currentTheme().radiusCard;
    painter.setPen(QPen(ui::palette::hairline, 1));
    painter.setBrush(ui::palette::surface);
    // A pen one pixel wide is centred on its path, so the half-pixel inset puts the border on
    // whole pixels inside the widget instead of half outside it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

StatementTiles::StatementTiles(const std::vector<StatementTileData>& tiles, bool compact, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    const int spacing = compact ? 8 : 12;
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(8);
    // Wide tiles share a single row. Compact ones go two to a row: of five tiles, index 4 lands in
    // row 2, column 0, and column 1 beside it stays empty. The lower bound of 1 keeps a valid
    // column count for an empty list.
    const int perRow = compact ? 2 : std::max<int>(1, int(tiles.size()));
    for (int i = 0; i < int(tiles.size()); ++i) {
        auto* tile = new StatementTile(tiles[std::size_t(i)], this);
        grid->addWidget(tile, i / perRow, i % perRow);
        m_tiles.push_back(tile);
    }
    // Equal shares, also for the empty half beside a last tile without a partner.
    for (int column = 0; column < perRow; ++column)
        grid->setColumnStretch(column, 1);
    // An explicit hide also holds when the parent is shown later, so an empty set leaves no gap in
    // the page.
    if (tiles.empty())
        hide();
}

// --- amount line ---------------------------------------------------------------------------

namespace {

// Keeps a wrapped text as tall as its lines at its width: the layouts above an amount line (a
// scrolling card) give it the height of one line otherwise, and the rest of a long detail is cut.
class KeepWrappedHeight final : public QObject {
public:
    using QObject::QObject;

protected:
    // Acts when the label already has its new width, and returns false so that the label still
    // handles the resize itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            if (auto* text = qobject_cast<ui::WrappedText*>(watched)) {
                const int needed = text->heightForWidth(text->width());
                // Setting the minimum can cause another resize. The comparison ends that round
                // once the height fits the width, and it also lets the minimum fall again when the
                // label gets wider.
                if (text->minimumHeight() != needed)
                    text->setMinimumHeight(needed);
            }
        }
        return false;
    }
};

} // namespace

StatementAmountLine::StatementAmountLine(const QString& label, qint64 amountKurus, bool emphasised, bool toned, const std::optional<QString>& detail,
                                         QWidget* parent)
    : QWidget(parent)
    , m_label(new ui::WrappedText(label, 0, this))
    , m_amount(line(statementMoney(amountKurus), ui::appFont(13, emphasised ? QFont::Bold : QFont::Medium), statementAmountColour(amountKurus, toned),
                    this))
{
    setAccessibleName(label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(12);
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    m_label->setFont(ui::appFont(13, emphasised ? QFont::Bold : QFont::Medium));
    left->addWidget(m_label);
    // An absent detail and an empty one are treated alike: no label is made and `m_detail` stays
    // null, which the later uses check.
    if (detail && !detail->isEmpty()) {
        m_detail = new ui::WrappedText(*detail, 0, this);
        m_detail->setFont(smallFont());
        m_detail->setColour(ui::palette::muted);
        left->addWidget(m_detail);
    }
    // One filter serves both labels, since it keeps no state and works on the watched object. It
    // is installed after the detail label has been created, and it is owned by this widget.
    auto* keepHeight = new KeepWrappedHeight(this);
    m_label->installEventFilter(keepHeight);
    if (m_detail)
        m_detail->installEventFilter(keepHeight);
    row->addLayout(left, 1);
    // Aligned to the top so that the amount stays beside the first line when the label wraps or a
    // detail follows.
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_amount->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_amount, 0, Qt::AlignTop);
}

QString StatementAmountLine::amountText() const
{
    return m_amount->text();
}

QColor StatementAmountLine::amountColour() const
{
    return m_amount->colour();
}

bool StatementAmountLine::amountBold() const
{
    return m_amount->font().weight() >= QFont::Bold;
}

QString StatementAmountLine::detailText() const
{
    return m_detail ? m_detail->text() : QString();
}

// --- two-line row --------------------------------------------------------------------------

StatementTwoLineRow::StatementTwoLineRow(const QString& title, const QString& subtitle, qint64 amountKurus, bool toned,
                                         const std::optional<QString>& trailing, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(line(title, ui::appFont(13, QFont::Bold), ui::palette::ink, this))
    , m_subtitle(line(subtitle, smallFont(), ui::palette::muted, this))
    , m_amount(line(statementMoney(amountKurus), ui::appFont(13, QFont::Bold), statementAmountColour(amountKurus, toned), this))
    , m_onTap(std::move(onTap))
{
    setAccessibleName(title);
    setMinimumHeight(48);
    // A row without a tap action stays out of the tab order and shows the plain cursor, so it does
    // not look like a button.
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    first->addWidget(m_title, 1);
    m_amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    first->addWidget(m_amount);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    second->addWidget(m_subtitle, 1);
    if (trailing) {
        m_trailing = line(*trailing, smallFont(), ui::palette::muted, this);
        m_trailing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        second->addWidget(m_trailing);
    }
    column->addLayout(second);
    // A press on the text has to reach the row, which is the button; the labels therefore let
    // mouse events through. The trailing label gets the same below, if there is one.
    for (QWidget* child : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_subtitle), static_cast<QWidget*>(m_amount)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_trailing)
        m_trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

QString StatementTwoLineRow::titleText() const
{
    return m_title->text();
}

QString StatementTwoLineRow::subtitleText() const
{
    return m_subtitle->text();
}

QString StatementTwoLineRow::amountText() const
{
    return m_amount->text();
}

QColor StatementTwoLineRow::amountColour() const
{
    return m_amount->colour();
}

QString StatementTwoLineRow::trailingText() const
{
    return m_trailing ? m_trailing->text() : QString();
}

QSize StatementTwoLineRow::sizeHint() const
{
    // The layout's own height, raised to 48 if it is lower; the delegate's rows have the same
    // floor.
    return layout()->sizeHint().expandedTo({0, 48});
}

void StatementTwoLineRow::paintEvent(QPaintEvent*)
{
    // Only the hover or focus fill is drawn here, and only for a row that can be tapped. The child
    // labels draw the texts on top of it.
    if (!m_onTap || !(underMouse() || hasFocus()))
        return;
    QPainter painter(this);
    painter.fillRect(rect(), ui::palette::hover);
}

// --- narrow row list -----------------------------------------------------------------------

namespace {

// The room of a two-line row: 8 above and below, 2 between the lines, 12 before the amount and
// the trailing text.
constexpr int kRowPad = 8;
constexpr int kRowLineGap = 2;
constexpr int kRowGap = 12;
// These four numbers repeat the margins, spacings and minimum height set in the
// `StatementTwoLineRow` constructor. Change both together, or the drawn rows and the widget rows
// no longer match.
constexpr int kRowMinHeight = 48;

QFont rowStrongFont()
{
    return ui::appFont(13, QFont::Bold);
}

// Line heights of 16 and 14 give 8 + 16 + 2 + 14 + 8 = 48, just the minimum; 18 and 16 give 52.
int twoLineRowHeight()
{
    const QFontMetrics strong(rowStrongFont());
    const QFontMetrics small(smallFont());
    return std::max(kRowMinHeight, kRowPad + strong.height() + kRowLineGap + small.height() + kRowPad);
}

// Draws a row as `StatementTwoLineRow` lays it out: the amount and the trailing text whole, the
// title and the subtitle cut with an ellipsis in the width left to them.
class StatementRowDelegate final : public QStyledItemDelegate {
public:
    // Fonts and row height are taken once, as painting and measuring run often. The height comes
    // from the same function as `StatementRowList::rowHeight`, and the two have to agree because
    // `fitHeight` multiplies that number by the row count.
    explicit StatementRowDelegate(StatementRowList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
        , m_strong(rowStrongFont())
        , m_small(smallFont())
        , m_height(twoLineRowHeight())
    {
    }

    // The width of zero asks for no room; `paint` works with the width it finds in `option.rect`.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, m_height}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The row maker runs on each paint of the row, so it should be cheap and free of side
        // effects.
        const StatementRowData row = m_list->row(index.row());
        const QRect r = option.rect;
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        // The current row is highlighted only while the list has the focus, which is why the focus
        // handlers repaint the viewport.
        const bool focused = m_list->hasFocus() && m_list->currentIndex() == index;
        if (m_list->tappable() && (hovered || focused))
            painter->fillRect(r, ui::palette::hover);

        const QFontMetrics strong(m_strong);
        const QFontMetrics small(m_small);
        // Centres the two lines as one block. In a row 48 high with lines of 16 and 14, the first
        // starts 8 below the top and the second at 8 + 16 + 2 = 26.
        const int firstTop = r.top() + (r.height() - strong.height() - kRowLineGap - small.height()) / 2;
        const int secondTop = firstTop + strong.height() + kRowLineGap;

        const QString amount = statementMoney(row.amountKurus);
        const int amountWidth = strong.horizontalAdvance(amount);
        painter->setFont(m_strong);
        painter->setPen(statementAmountColour(row.amountKurus, row.toned));
        // `QRect::right()` is the last pixel inside, hence the + 1: in a row from 0 with a width
        // of 300, `right()` is 299 and an amount 80 wide starts at 220.
        painter->drawText(QRect(r.right() + 1 - amountWidth, firstTop, amountWidth, strong.height()), Qt::AlignRight | Qt::AlignVCenter, amount);
        // What the amount leaves over: 300 - 80 - 12 = 208. The lower bound keeps the width from
        // turning negative in a very narrow list.
        const int titleWidth = std::max(0, r.width() - amountWidth - kRowGap);
        painter->setPen(ui::palette::ink);
        painter->drawText(QRect(r.left(), firstTop, titleWidth, strong.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          strong.elidedText(row.title, Qt::ElideRight, titleWidth));

        painter->setFont(m_small);
        painter->setPen(ui::palette::muted);
        int subtitleWidth = r.width();
        if (row.trailing) {
            const int trailingWidth = small.horizontalAdvance(*row.trailing);
            painter->drawText(QRect(r.right() + 1 - trailingWidth, secondTop, trailingWidth, small.height()), Qt::AlignRight | Qt::AlignVCenter,
                              *row.trailing);
            // Without a trailing text the subtitle has the whole width; with one it gives up that
            // text's width and the gap.
            subtitleWidth = std::max(0, r.width() - trailingWidth - kRowGap);
        }
        painter->drawText(QRect(r.left(), secondTop, subtitleWidth, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          small.elidedText(row.subtitle, Qt::ElideRight, subtitleWidth));
    }

private:
    StatementRowList* m_list;
    QFont m_strong;
    QFont m_small;
    int m_height;
};

} // namespace

StatementRowModel::StatementRowModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void StatementRowModel::setRows(int count, RowOf rowOf)
{
    beginResetModel();
    // A missing row maker or a negative count gives an empty list. `rowAt` relies on this: a row
    // within the count implies that there is a maker to call. The maker is tested here, before the
    // next line moves it away.
    m_count = rowOf ? std::max(0, count) : 0;
    m_rowOf = std::move(rowOf);
    endResetModel();
}

// Reports the new rows as an insertion, so views keep their current row, which a reset would drop.
// A count that is not larger is ignored; shrinking goes through `setRows`.
void StatementRowModel::growTo(int count)
{
    if (!m_rowOf || count <= m_count)
        return;
    // The last row is inclusive: growing from 50 to 80 announces rows 50 to 79.
    beginInsertRows({}, m_count, count - 1);
    m_count = count;
    endInsertRows();
}

StatementRowData StatementRowModel::rowAt(int row) const
{
    // Rows out of range give an empty record and do not reach the row maker, which may index its
    // data unchecked.
    if (row < 0 || row >= m_count)
        return {};
    return m_rowOf(row);
}

int StatementRowModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : m_count;
}

QVariant StatementRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    // The whole row is made for each role asked for, so reading five roles of a row calls the
    // maker five times.
    const StatementRowData row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.accessibleName.isEmpty() ? row.title : row.accessibleName;
    case KeyRole:
        return row.key;
    case SubtitleRole:
        return row.subtitle;
    case AmountTextRole:
        return statementMoney(row.amountKurus);
    case AmountColourRole:
        return statementAmountColour(row.amountKurus, row.toned);
    case TrailingRole:
        // An absent trailing text gives an invalid variant, which a reader can tell apart from an
        // empty string.
        return row.trailing ? QVariant(*row.trailing) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> StatementRowModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(KeyRole, "key");
    names.insert(SubtitleRole, "subtitle");
    names.insert(AmountTextRole, "amount");
    names.insert(AmountColourRole, "amountColour");
    names.insert(TrailingRole, "trailing");
    return names;
}

StatementRowList::StatementRowList(std::function<void(int row)> onTap, QWidget* parent)
    : QListView(parent)
    , m_rows(new StatementRowModel(this))
    , m_onTap(std::move(onTap))
{
    setModel(m_rows);
    setItemDelegate(new StatementRowDelegate(this));
    // Lets the view measure one row and use the result for the others, which keeps long lists
    // quick. It holds only as long as the delegate gives each row the same height.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setAutoScroll(false);
    // The width is left to the layout, and the height is the one `fitHeight` sets.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    // The viewport needs hover events for the view to know the row under the pointer, which the
    // delegate reads as `State_MouseOver`.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    if (m_onTap)
        viewport()->setCursor(Qt::PointingHandCursor);
    fitHeight();
}

// Rows and height have to change together. Calling `setRows` or `growTo` on the model behind
// `rows()` would leave the list at its old height, so go through the list.
void StatementRowList::setRows(int count, StatementRowModel::RowOf rowOf)
{
    m_rows->setRows(count, std::move(rowOf));
    fitHeight();
}

void StatementRowList::growTo(int count)
{
    m_rows->growTo(count);
    fitHeight();
}

// Makes the rows one by one until a key matches, so the cost grows with the position. With
// duplicate keys the first row wins.
std::optional<int> StatementRowList::rowOfKey(const QString& key) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (m_rows->rowAt(i).key == key)
            return i;
    }
    return std::nullopt;
}

QRect StatementRowList::rowRect(int row) const
{
    return visualRect(m_rows->index(row));
}

int StatementRowList::rowHeight() const
{
    return twoLineRowHeight();
}

// Both the mouse and the keyboard end here, and callers may too, so a row outside the list is
// ignored.
void StatementRowList::tap(int row)
{
    if (m_onTap && row >= 0 && row < rowCount())
        m_onTap(row);
}

// Both hints give the full height: 10 rows of 48 ask for 480. The width of zero leaves the list as
// narrow as the layout wants.
QSize StatementRowList::sizeHint() const
{
    return {0, rowCount() * rowHeight()};
}

QSize StatementRowList::minimumSizeHint() const
{
    return {0, rowCount() * rowHeight()};
}

void StatementRowList::fitHeight()
{
    // As tall as the rows: the page around the list does the scrolling.
    setFixedHeight(rowCount() * rowHeight());
    // Tells the layouts above that the height has changed, so the page can move what follows the
    // list.
    updateGeometry();
}

void StatementRowList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Only a left press on a row is remembered; another button or the empty area leaves -1, which
    // no release can match.
    m_pressedRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    if (m_onTap && index.isValid()) {
        // Taking the focus may first make row 0 current through `focusInEvent`; the next line then
        // sets the pressed row.
        setFocus(Qt::MouseFocusReason);
        setCurrentIndex(index);
    }
    event->accept();
}

void StatementRowList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Reads and clears the pressed row in one step, so a press counts once. Pressing on row 2 and
    // releasing on row 3 taps nothing.
    const int pressed = std::exchange(m_pressedRow, -1);
    // A press that ends on the row it began on taps it, as with a button.
    if (event->button() == Qt::LeftButton && index.isValid() && index.row() == pressed)
        tap(pressed);
    event->accept();
}

// Qt sends the second press of a double click here instead of to `mousePressEvent`. No row is
// remembered, so the second release finds -1 and a double click taps once.
void StatementRowList::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

// Not passed to the base class, so moving with the button held starts no selection or drag in the
// view.
void StatementRowList::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void StatementRowList::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_onTap && currentIndex().isValid()) {
            tap(currentIndex().row());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!m_onTap || rowCount() == 0)
            break;
        const int current = currentIndex().isValid() ? currentIndex().row() : -1;
        // Without a current row the start is -1, so Down goes to row 0 and Up, at -2, is clamped
        // to 0 as well. At either end the row stays where it is.
        const int next = std::clamp(current + (event->key() == Qt::Key_Down ? 1 : -1), 0, rowCount() - 1);
        setCurrentIndex(m_rows->index(next));
        // The page around the list scrolls the row into view.
        const QRect shown = rowRect(next);
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                // `mapTo` needs an ancestor as its target, hence the check. The search ends at the
                // nearest scroll area, whether or not it passes.
                if (area->widget() && area->widget()->isAncestorOf(this)) {
                    const QPoint at = viewport()->mapTo(area->widget(), shown.center());
                    // The row's centre with a margin of one row height: for a row of 48 this keeps
                    // 24 pixels free above and below it.
                    area->ensureVisible(at.x(), at.y(), 0, shown.height());
                }
                break;
            }
        }
        viewport()->update();
        event->accept();
        return;
    }
    default:
        break;
    }
    // Keys not used here go on to the parent, so the page can still act on them.
    event->ignore();
}

void StatementRowList::wheelEvent(QWheelEvent* event)
{
    // The list does not scroll itself: the wheel belongs to the page.
    event->ignore();
}

void StatementRowList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Gives keyboard users a starting row, so that Enter works and a highlight shows as soon as
    // the list has the focus.
    if (m_onTap && !currentIndex().isValid() && rowCount() > 0)
        setCurrentIndex(m_rows->index(0));
    viewport()->update();
}

void StatementRowList::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

// --- overflow menu -------------------------------------------------------------------------

StatementOverflowMenu::StatementOverflowMenu(std::vector<Action> actions, const QString& key, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_button(new ui::AppIconButton(ui::Icon::moreVertical, QStringLiteral("Diğer işlemler"), {}, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    m_button->setObjectName(key);
    m_button->setAccessibleName(QStringLiteral("Diğer işlemler"));
    m_button->setOnPressed([this] { openMenu(); });
}

// The menu goes first, while the members are still there; Qt deletes the remaining children
// afterwards. Without an open menu the pointer is null and nothing happens.
StatementOverflowMenu::~StatementOverflowMenu()
{
    delete m_menu.data();
}

void StatementOverflowMenu::setActions(std::vector<Action> actions)
{
    m_actions = std::move(actions);
    // An open menu still shows the labels and enabled states of the old actions, so it is closed;
    // the next opening builds a new one.
    if (m_menu)
        m_menu->close();
}

QMenu* StatementOverflowMenu::openMenu()
{
    // At most one menu exists at a time. A pointer returned by an earlier call is no longer valid
    // after this.
    delete m_menu.data();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("statement-more-menu"));
    menu->setMinimumWidth(200);
    for (const Action& entry : m_actions) {
        QAction* action = menu->addAction(ui::makeIcon(entry.icon, ui::palette::muted, 18), entry.label);
        action->setObjectName(QStringLiteral("statement-more-") + entry.id);
        action->setEnabled(static_cast<bool>(entry.action));
        // The id is captured, not the entry: `setActions` may replace the vector while the menu
        // still exists, and `choose` then looks the id up in the current actions.
        const QString id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { choose(id); });
    }
    m_menu = menu;
    ui::popupMenuBelow(menu, m_button);
    return menu;
}

void StatementOverflowMenu::choose(const QString& id)
{
    // Copies: an action may replace the list.
    std::vector<std::function<void()>> chosen;
    // Entries that share an id run in list order. An unknown id, or an entry without an action,
    // runs nothing.
    for (const Action& entry : m_actions) {
        if (entry.id == id && entry.action)
            chosen.push_back(entry.action);
    }
    for (const auto& action : chosen)
        action();
}

// --- sideways table ------------------------------------------------------------------------

StatementTableFrame::StatementTableFrame(QWidget* table, int minimumWidth, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_minimumWidth(minimumWidth)
    , m_scroll(new QScrollArea(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // `place` sets the table's size; with resizing on, the scroll area would do so itself and
    // override it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The scroll area takes ownership of the table, so the caller must not delete it separately.
    m_scroll->setWidget(table);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_scroll);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool StatementTableFrame::scrollsSideways() const
{
    // The minimum itself still fits: with 900, a frame 899 wide scrolls and one 900 wide does not.
    return width() < m_minimumWidth;
}

void StatementTableFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The one place that calls `place`, so the table's size follows the frame's size.
    place();
}

void StatementTableFrame::place()
{
    const bool sideways = scrollsSideways();
    m_scroll->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar's size hint is used because the bar may not have been laid out yet. With a minimum
    // of 900 and a bar 12 high, a frame of 600 by 400 gives a table of 900 by 388, which leaves
    // the last row clear of the bar.
    const int barHeight = sideways ? m_scroll->horizontalScrollBar()->sizeHint().height() : 0;
    m_table->resize(std::max(width(), m_minimumWidth), std::max(0, height() - barHeight));
}

// Made without a parent, so the caller has to add it to a layout or delete it.
ui::WrappedText* statementNote(const QString& text, const QString& key)
{
    auto* line = new ui::WrappedText(text, 0);
    line->setFont(ui::appFont(ui::TextStyle::bodySmall));
    line->setColour(ui::palette::muted);
    if (!key.isEmpty())
        line->setObjectName(key);
    return line;
}

QWidget* statementRule()
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    // The line is nothing but its own background, one pixel high: without this fill the window
    // colour set below would not be drawn.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, ui::palette::hairline);
    line->setPalette(palette);
    return line;
}

QWidget* statementEmpty(const QString& text, ui::Icon icon, QWidget* parent)
{
    auto* empty = new QWidget(parent);
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(8);
    // This stretch and the one at the end share the spare height, which centres the icon and the
    // text vertically.
    column->addStretch(1);
    column->addWidget(new ui::IconView(icon, 32, ui::palette::faint, empty), 0, Qt::AlignHCenter);
    auto* label = new ui::WrappedText(text, 0, empty);
    label->setObjectName(QStringLiteral("empty-title"));
    label->setFont(ui::appFont(13, QFont::Medium));
    label->setColour(ui::palette::muted);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    empty->setAccessibleName(text);
    return empty;
}

// The wrapper comes back without a parent and already holds the table, so the caller places the
// wrapper and not the table.
StatementTableFrame* statementTable(QWidget* table, int minimumWidth)
{
    return new StatementTableFrame(table, minimumWidth);
}

} // namespace widgets
