#include "ui/table.h"

#include "base/text.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/figures.h"
#include "ui/layout.h"
#include "ui/popup_menu.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QAbstractItemDelegate>
#include <QChildEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace ui {

namespace {

constexpr int kStripe = 3;
constexpr int kRowLeft = 13; // after the stripe
constexpr int kRowRight = 16;
constexpr int kCellGap = 12;
constexpr int kTouchSlot = 48;
constexpr int kHeaderHeight = 34;
constexpr int kHeaderSide = 16;
constexpr int kDefaultColumnUnit = 40;
// The line under a pill: its gap to the pill, and the badge drawn on it.
constexpr int kUnderPillGap = 3;
constexpr int kBadgeHeight = 17;
constexpr int kBadgePadding = 6;
constexpr int kBadgeIcon = 12;
constexpr int kBadgeGap = 4;
constexpr double kBadgeRadius = 6;

/// Draws `badge` at the left of `room` (its height), no wider than its text needs.
void paintBadge(QPainter& painter, const QRectF& room, const TableBadge& badge, const QFont& font)
{
    const ToneColours colours = toneColours(badge.tone);
    const QFontMetricsF metrics(font);
    const double mark = badge.icon == Icon::none ? 0 : kBadgeIcon + kBadgeGap;
    const double natural = kBadgePadding * 2 + mark + metrics.horizontalAdvance(badge.text);
    const QRectF shape(room.left(), room.top(), std::min(natural, room.width()), room.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.background);
    painter.drawRoundedRect(shape, kBadgeRadius, kBadgeRadius);
    double x = shape.left() + kBadgePadding;
    if (badge.icon != Icon::none) {
        paintIcon(painter, badge.icon, QRectF(x, shape.center().y() - kBadgeIcon / 2.0, kBadgeIcon, kBadgeIcon), colours.foreground);
        x += kBadgeIcon + kBadgeGap;
    }
    painter.setFont(font);
    painter.setPen(colours.foreground);
    const QRectF textBox(x, shape.top(), shape.right() - kBadgePadding - x, shape.height());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(badge.text, Qt::ElideRight, textBox.width()));
    painter.restore();
}

// The white box of the table: rounded, bordered, its children clipped to it.
class TableFrame final : public QWidget {
public:
    explicit TableFrame(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("table-frame"));
    }

    QWidget* border = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        QPainterPath path;
        const double r = currentTheme().radiusCard;
        path.addRoundedRect(QRectF(rect()), r, r);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        if (border) {
            border->setGeometry(rect());
            border->raise();
        }
    }
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        if (border && event->type() == QEvent::ChildAdded)
            border->raise();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette::surface);
    }
};

// Drawn over the frame: the antialiased border that hides the mask's steps.
class FrameBorder final : public QWidget {
public:
    explicit FrameBorder(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette::hairline, 1));
        painter.setBrush(Qt::NoBrush);
        const double r = currentTheme().radiusCard;
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
};

// The sideways scroll of a narrow table: keys are not its business, so that keys the table
// passes on reach the enclosing handlers.
class SidewaysScroll final : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget* parent)
        : QScrollArea(parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

class TableHeader final : public QWidget {
public:
    explicit TableHeader(DataTableLite* table)
        : QWidget(table)
        , m_table(table)
    {
        setObjectName(QStringLiteral("table-header"));
        setFixedHeight(kHeaderHeight);
        QFont f = appFont(10.5, QFont::Bold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette::hover);
        painter.fillRect(QRect(0, height() - 1, width(), 1), palette::hairline);
        painter.setFont(font());
        painter.setPen(palette::muted);
        const auto spans = layoutColumns(m_table->columns(), width(), m_table->touchSlotInUse(), true);
        const QStringList labels = m_table->headerLabels();
        const QFontMetrics metrics(font());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const QRect box(spans[i].x, 0, spans[i].width, height() - 1);
            const bool end = m_table->columns()[i].alignEnd;
            painter.drawText(box, (end ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                             metrics.elidedText(labels.value(static_cast<int>(i)), Qt::ElideRight, box.width()));
        }
    }

private:
    DataTableLite* m_table;
};

class FooterLine final : public QWidget {
public:
    explicit FooterLine(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), palette::hairline); }
};

// The gradient behind hover actions, so they cover the cells beneath.
class HoverOverlay final : public QWidget {
public:
    HoverOverlay(QWidget* content, QColor rowColour, QWidget* parent)
        : QWidget(parent)
        , m_rowColour(rowColour)
    {
        setObjectName(QStringLiteral("table-hover-actions"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, kRowRight, 0);
        content->setParent(this);
        row->addWidget(content, 0, Qt::AlignVCenter);
    }
    void setRowColour(const QColor& colour)
    {
        m_rowColour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        QColor clear = m_rowColour;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(0.2, m_rowColour);
        gradient.setColorAt(1, m_rowColour);
        painter.fillRect(rect().adjusted(0, 0, 0, -1), gradient);
    }

private:
    QColor m_rowColour;
};

} // namespace

// --- geometry ------------------------------------------------------------------------------

int narrowestTableWidth(const std::vector<TableCol>& columns, bool touchSlot)
{
    int total = 32 + (touchSlot ? kTouchSlot : 0);
    for (const TableCol& col : columns) {
        if (col.width)
            total += *col.width;
        else if (col.minWidth)
            total += *col.minWidth;
        else
            total += kDefaultColumnUnit * std::max(1, col.flex);
    }
    return total;
}

std::vector<ColumnSpan> layoutColumns(const std::vector<TableCol>& columns, int rowWidth, bool touchSlot, bool header)
{
    std::vector<ColumnSpan> spans;
    const int left = header ? kHeaderSide : kStripe + kRowLeft;
    const int right = header ? kHeaderSide : kRowRight;
    int inner = rowWidth - left - right - (touchSlot ? kTouchSlot : 0);
    const int n = static_cast<int>(columns.size());
    // Every cell keeps 12 px on its right except the last one of a row (the header keeps it).
    const int gaps = header ? n * kCellGap : std::max(0, n - 1) * kCellGap;
    int fixed = 0;
    int flexTotal = 0;
    for (const TableCol& col : columns) {
        if (col.width)
            fixed += *col.width;
        else
            flexTotal += std::max(1, col.flex);
    }
    const int free = std::max(0, inner - gaps - fixed);
    int x = left;
    int flexUsed = 0;
    int flexWidthUsed = 0;
    for (int i = 0; i < n; ++i) {
        const TableCol& col = columns[static_cast<std::size_t>(i)];
        int w;
        if (col.width) {
            w = *col.width;
        } else {
            flexUsed += std::max(1, col.flex);
            // Cumulative rounding so the flex shares add up to the free width exactly.
            const int until = flexTotal > 0 ? free * flexUsed / flexTotal : 0;
            w = until - flexWidthUsed;
            flexWidthUsed = until;
        }
        spans.push_back({x, std::max(0, w)});
        x += w + ((header || i < n - 1) ? kCellGap : 0);
    }
    return spans;
}

// --- model -------------------------------------------------------------------------------

TableRowsModel::TableRowsModel(DataTableLite* table)
    : QAbstractListModel(table)
    , m_table(table)
{
}

int TableRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant TableRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    if (role == Qt::UserRole)
        return m_table->rowKey(index.row());
    if (role == Qt::AccessibleTextRole)
        return m_table->rowName(index.row());
    return {};
}

void TableRowsModel::reset(int count)
{
    beginResetModel();
    m_count = count;
    endResetModel();
}

// --- delegate ------------------------------------------------------------------------------

class TableRowDelegate final : public QAbstractItemDelegate {
public:
    explicit TableRowDelegate(DataTableLite* table)
        : QAbstractItemDelegate(table)
        , m_table(table)
        , m_body(appFont(13, QFont::Medium))
        , m_strong(appFont(13, QFont::Bold))
        , m_small(appFont(11.5, QFont::Medium))
        , m_bodyFigures(tabularFigures(m_body))
        , m_strongFigures(tabularFigures(m_strong))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, m_table->rowHeight()}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const QRect r = option.rect;
        painter->fillRect(r, m_table->rowColour(row));
        if (m_table->rowHasStripe(row))
            painter->fillRect(QRect(r.left(), r.top(), kStripe, r.height()), palette::brand);
        painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), palette::hairline);

        const auto cells = m_table->cellsOf(row);
        const auto spans = layoutColumns(m_table->columns(), r.width(), m_table->touchSlotInUse(), false);
        const QFontMetrics bodyMetrics(m_body);
        const QFontMetrics strongMetrics(m_strong);
        const QFontMetrics smallMetrics(m_small);
        const QFontMetrics bodyFigureMetrics(m_bodyFigures);
        const QFontMetrics strongFigureMetrics(m_strongFigures);
        for (std::size_t i = 0; i < spans.size() && i < cells.size(); ++i) {
            const TableCell& cell = cells[i];
            const QRect box(r.left() + spans[i].x, r.top(), spans[i].width, r.height() - 1);
            const bool end = m_table->columns()[i].alignEnd;
            if (cell.pill) {
                const QSizeF pill = StatusPill::pillSize(cell.text);
                const bool under = !cell.secondary.isEmpty() || cell.badge;
                QRectF pillBox(box);
                if (under) {
                    // The pill over one small line: the second line's text, then the badge.
                    const double top = box.top() + (box.height() - pill.height() - kUnderPillGap - kBadgeHeight) / 2.0;
                    pillBox = QRectF(box.left(), top, box.width(), pill.height());
                }
                if (end && pill.width() < box.width())
                    pillBox.setLeft(box.right() - pill.width());
                StatusPill::paintPill(*painter, pillBox, cell.text, *cell.pill);
                if (under) {
                    QRectF line(box.left(), pillBox.bottom() + kUnderPillGap, box.width(), kBadgeHeight);
                    if (!cell.secondary.isEmpty()) {
                        const QString shown = smallMetrics.elidedText(cell.secondary, Qt::ElideRight, box.width());
                        painter->setFont(m_small);
                        painter->setPen(palette::muted);
                        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown);
                        line.setLeft(line.left() + smallMetrics.horizontalAdvance(shown) + kBadgeGap);
                    }
                    if (cell.badge && line.width() > kBadgeHeight)
                        paintBadge(*painter, line, *cell.badge, m_small);
                }
                continue;
            }
            const Qt::Alignment align = end ? Qt::AlignRight : Qt::AlignLeft;
            // Amounts and counts keep their digits in columns from row to row.
            const QFont& mainFont = cell.tabular ? (cell.strong ? m_strongFigures : m_bodyFigures) : cell.strong ? m_strong : m_body;
            const QFontMetrics& mainMetrics = cell.tabular  ? (cell.strong ? strongFigureMetrics : bodyFigureMetrics)
                                              : cell.strong ? strongMetrics
                                                            : bodyMetrics;
            painter->setFont(mainFont);
            painter->setPen(cell.colour ? *cell.colour : cell.muted ? palette::muted : palette::ink);
            if (cell.secondary.isEmpty()) {
                painter->drawText(box, align | Qt::AlignVCenter, mainMetrics.elidedText(cell.text, Qt::ElideRight, box.width()));
                continue;
            }
            const int lineA = mainMetrics.height();
            const int lineB = smallMetrics.height();
            const int top = box.top() + (box.height() - lineA - lineB - 2) / 2;
            painter->drawText(QRect(box.left(), top, box.width(), lineA), align | Qt::AlignVCenter,
                              mainMetrics.elidedText(cell.text, Qt::ElideRight, box.width()));
            painter->setFont(m_small);
            painter->setPen(palette::muted);
            painter->drawText(QRect(box.left(), top + lineA + 2, box.width(), lineB), align | Qt::AlignVCenter,
                              smallMetrics.elidedText(cell.secondary, Qt::ElideRight, box.width()));
        }
    }

private:
    DataTableLite* m_table;
    QFont m_body;
    QFont m_strong;
    QFont m_small;
    QFont m_bodyFigures;
    QFont m_strongFigures;
};

// --- view ----------------------------------------------------------------------------------

TableRowsView::TableRowsView(DataTableLite* table, QWidget* parent)
    : QListView(parent)
    , m_table(table)
{
    setObjectName(QStringLiteral("table-rows"));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setLayoutMode(QListView::SinglePass);
    setAutoScroll(false);
}

void TableRowsView::keyPressEvent(QKeyEvent* event)
{
    if (!m_table->handleKey(event))
        event->ignore();
}

void TableRowsView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    setFocus(Qt::MouseFocusReason);
    if (index.isValid() && event->button() == Qt::LeftButton)
        m_table->tapRow(index.row());
    event->accept();
}

void TableRowsView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void TableRowsView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void TableRowsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

bool TableRowsView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove: {
        const QPoint pos = event->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(event)->position().toPoint()
                                                              : static_cast<QHoverEvent*>(event)->position().toPoint();
        const QModelIndex index = indexAt(pos);
        m_table->setHovered(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
        break;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto cell = m_table->cellAt(help->pos());
        const auto cells = cell ? m_table->cellsOf(cell->first) : std::vector<TableCell> {};
        const auto column = cell ? static_cast<std::size_t>(cell->second) : 0;
        if (column < cells.size() && !cells[column].tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), cells[column].tooltip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    case QEvent::Leave: {
        // Leaving for the hover actions lying over the row keeps the row hovered.
        const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
        if (!viewport()->rect().contains(pos))
            m_table->setHovered(std::nullopt);
        break;
    }
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void TableRowsView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    viewport()->update();
}

void TableRowsView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    viewport()->update();
}

void TableRowsView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    m_table->placeHoverOverlay();
    m_table->syncTouchSlots();
}

void TableRowsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    m_table->placeHoverOverlay();
    m_table->syncTouchSlots();
}

// --- DataTableLite -------------------------------------------------------------------------

DataTableLite::DataTableLite(std::vector<TableCol> columns, QWidget* parent)
    : QWidget(parent)
    , m_columns(std::move(columns))
    , m_sideways(new SidewaysScroll(this))
    , m_frame(new TableFrame(nullptr))
    , m_header(new TableHeader(this))
    , m_model(new TableRowsModel(this))
    , m_view(new TableRowsView(this))
    , m_footerLine(new FooterLine(nullptr))
    , m_frameLayout(new QVBoxLayout(m_frame))
{
    setObjectName(QStringLiteral("data-table"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TableRowDelegate(this));
    m_frameLayout->setContentsMargins(0, 0, 0, 0);
    m_frameLayout->setSpacing(0);
    m_header->setParent(m_frame);
    m_frameLayout->addWidget(m_header);
    m_view->setParent(m_frame);
    m_frameLayout->addWidget(m_view, 1);
    m_footerLine->setParent(m_frame);
    m_frameLayout->addWidget(m_footerLine);
    m_footerLine->hide();
    auto* border = new FrameBorder(m_frame);
    static_cast<TableFrame*>(m_frame)->border = border;
    border->raise();

    m_sideways->setFrameShape(QFrame::NoFrame);
    m_sideways->setWidgetResizable(true);
    m_sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sideways->setWidget(m_frame);
    m_sideways->viewport()->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sideways);
    refreshBody();
}

DataTableLite::~DataTableLite() = default;

void DataTableLite::setRows(int count, Cells cells, RowKey rowKey)
{
    m_cells = std::move(cells);
    m_rowKey = std::move(rowKey);
    m_count = std::max(0, count);
    // Cursor and hovered row are indexes: they stay, and clamping keeps them inside.
    const int scroll = m_view->verticalScrollBar()->value();
    m_model->reset(m_count);
    m_view->verticalScrollBar()->setValue(scroll);
    refreshBody();
    // A row's slot view belongs to the record the row showed: new rows get new views.
    for (auto& [row, widget] : m_touchWidgets) {
        ui::dropWidget(widget);
    }
    m_touchWidgets.clear();
    syncTouchSlots();
    placeHoverOverlay();
}

void DataTableLite::setSelected(std::function<bool(int)> selected)
{
    m_selected = std::move(selected);
    m_view->viewport()->update();
}

void DataTableLite::setTouchSlot(RowView touchSlot)
{
    m_touchSlot = std::move(touchSlot);
    relayout();
    syncTouchSlots();
}

void DataTableLite::setRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    m_model->reset(m_count);
}

void DataTableLite::setEmpty(QWidget* empty)
{
    ui::dropWidget(m_empty);
    m_empty = empty;
    if (empty) {
        empty->setParent(m_frame);
        m_frameLayout->insertWidget(2, empty, 1);
    }
    refreshBody();
}

void DataTableLite::setFooter(QWidget* footer)
{
    if (m_footer)
        m_footer->deleteLater();
    m_footer = footer;
    if (footer) {
        footer->setParent(m_frame);
        m_frameLayout->addWidget(footer);
    }
    m_footerLine->setVisible(footer != nullptr);
}

void DataTableLite::setListKey(const QString& key)
{
    if (key == m_listKey)
        return;
    m_listKey = key;
    m_model->reset(m_count);
    m_view->verticalScrollBar()->setValue(0);
}

bool DataTableLite::touchSlotInUse() const
{
    return m_touchSlot && isTouchDensity();
}

int DataTableLite::narrowestWidth() const
{
    return narrowestTableWidth(m_columns, touchSlotInUse());
}

bool DataTableLite::scrollsSideways() const
{
    return width() < narrowestWidth();
}

QString DataTableLite::rowName(int row) const
{
    if (row < 0 || row >= m_count)
        return {};
    if (m_rowName)
        return m_rowName(row);
    QStringList parts;
    for (const TableCell& cell : cellsOf(row)) {
        for (const QString& text : {cell.text, cell.secondary, cell.badge ? cell.badge->text : QString()})
            if (!text.trimmed().isEmpty())
                parts << text.trimmed();
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<std::pair<int, int>> DataTableLite::cellAt(const QPoint& pos) const
{
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid())
        return std::nullopt;
    const QRect r = m_view->visualRect(index);
    const auto spans = layoutColumns(m_columns, r.width(), touchSlotInUse(), false);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const int left = r.left() + spans[i].x;
        if (pos.x() >= left && pos.x() < left + spans[i].width)
            return std::pair {index.row(), static_cast<int>(i)};
    }
    return std::nullopt;
}

QString DataTableLite::rowKey(int row) const
{
    return m_rowKey && row >= 0 && row < m_count ? m_rowKey(row) : QString();
}

std::optional<int> DataTableLite::rowOfKey(const QString& key) const
{
    for (int row = 0; row < m_count; ++row) {
        if (rowKey(row) == key)
            return row;
    }
    return std::nullopt;
}

QRect DataTableLite::rowRect(int row) const
{
    return m_view->visualRect(m_model->index(row, 0));
}

QStringList DataTableLite::headerLabels() const
{
    QStringList labels;
    for (const TableCol& col : m_columns)
        labels << core::trUpper(col.label);
    return labels;
}

std::vector<TableCell> DataTableLite::cellsOf(int row) const
{
    return m_cells && row >= 0 && row < m_count ? m_cells(row) : std::vector<TableCell> {};
}

bool DataTableLite::isRowSelected(int row) const
{
    return m_selected && m_selected(row);
}

QColor DataTableLite::rowColour(int row) const
{
    if (isRowSelected(row))
        return palette::brandTint;
    const bool cursorShown = m_cursor && *m_cursor == row && m_view->hasFocus();
    if ((m_hovered && *m_hovered == row) || cursorShown)
        return palette::hover;
    return palette::surface;
}

bool DataTableLite::rowHasStripe(int row) const
{
    return isRowSelected(row) || (m_cursor && *m_cursor == row && m_view->hasFocus());
}

bool DataTableLite::handleKey(QKeyEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (m_count == 0)
        return false;
    const int key = event->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const bool down = key == Qt::Key_Down;
        const int start = m_cursor ? *m_cursor : (down ? -1 : m_count);
        const int next = std::clamp(start + (down ? 1 : -1), 0, m_count - 1);
        m_cursor = next;
        m_view->viewport()->update();
        revealRow(next);
        placeHoverOverlay();
        event->accept();
        return true;
    }
    // Only the main Enter key; the keypad's Enter is another key.
    if (key == Qt::Key_Return && !event->modifiers().testFlag(Qt::KeypadModifier)) {
        if (!m_cursor)
            return false;
        const int row = std::clamp(*m_cursor, 0, m_count - 1);
        if (m_onOpen)
            m_onOpen(row);
        event->accept();
        return true;
    }
    return false;
}

void DataTableLite::tapRow(int row)
{
    m_view->setFocus(Qt::MouseFocusReason);
    m_cursor = row;
    m_view->viewport()->update();
    if (m_onOpen)
        m_onOpen(row);
}

void DataTableLite::setHovered(std::optional<int> row)
{
    if (row == m_hovered)
        return;
    m_hovered = row;
    m_view->viewport()->update();
    placeHoverOverlay();
}

void DataTableLite::revealRow(int row)
{
    if (!m_view->isVisible())
        return;
    QScrollBar* bar = m_view->verticalScrollBar();
    const int top = row * m_rowHeight;
    const int visibleHeight = m_view->viewport()->height();
    const int offset = bar->value();
    if (top < offset) {
        bar->setValue(top);
    } else if (top + m_rowHeight > offset + visibleHeight) {
        bar->setValue(std::clamp(top + m_rowHeight - visibleHeight, 0, bar->maximum()));
    }
}

void DataTableLite::refreshBody()
{
    const bool empty = m_count == 0;
    if (empty && !m_empty && !m_defaultEmpty) {
        m_defaultEmpty = new EmptyState(QStringLiteral("Kayıt yok."), {}, nullptr, m_frame);
        m_frameLayout->insertWidget(2, m_defaultEmpty, 1);
    }
    m_view->setVisible(!empty);
    if (m_empty)
        m_empty->setVisible(empty);
    if (m_defaultEmpty)
        m_defaultEmpty->setVisible(empty && !m_empty);
}

void DataTableLite::relayout()
{
    const bool sideways = scrollsSideways();
    m_sideways->setObjectName(sideways ? QStringLiteral("table-sideways") : QStringLiteral("table-body"));
    m_sideways->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_frame->setMinimumWidth(sideways ? narrowestWidth() : 0);
    m_header->update();
}

void DataTableLite::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DataTableLite::paintEvent(QPaintEvent*)
{
}

void DataTableLite::placeHoverOverlay()
{
    const std::optional<int> row = m_hovered && *m_hovered < m_count ? m_hovered : std::nullopt;
    if (!row || !m_hoverActions) {
        if (m_hoverOverlay)
            m_hoverOverlay->deleteLater();
        m_hoverOverlay = nullptr;
        m_overlayRow.reset();
        return;
    }
    if (m_overlayRow != row || !m_hoverOverlay) {
        if (m_hoverOverlay)
            m_hoverOverlay->deleteLater();
        m_hoverOverlay = nullptr;
        m_overlayRow = row;
        QWidget* content = m_hoverActions(*row);
        if (!content)
            return;
        m_hoverOverlay = new HoverOverlay(content, rowColour(*row), m_view->viewport());
        m_hoverOverlay->show();
    }
    auto* overlay = static_cast<HoverOverlay*>(m_hoverOverlay.data());
    overlay->setRowColour(rowColour(*row));
    const QRect rect = rowRect(*row);
    const int w = std::min(overlay->sizeHint().width(), rect.width());
    const int slot = touchSlotInUse() ? kTouchSlot : 0;
    overlay->setGeometry(rect.right() + 1 - w - slot, rect.top(), w, rect.height());
    overlay->raise();
}

void DataTableLite::syncTouchSlots()
{
    if (!touchSlotInUse()) {
        for (auto& [row, widget] : m_touchWidgets) {
            if (widget)
                widget->deleteLater();
        }
        m_touchWidgets.clear();
        return;
    }
    // Only the rows in view have a slot view; the others' views are dropped.
    const int first = std::max(0, m_view->verticalScrollBar()->value() / m_rowHeight);
    const int last = std::min(m_count - 1, (m_view->verticalScrollBar()->value() + m_view->viewport()->height()) / m_rowHeight);
    for (auto it = m_touchWidgets.begin(); it != m_touchWidgets.end();) {
        if (it->first < first || it->first > last || !it->second) {
            if (it->second)
                it->second->deleteLater();
            it = m_touchWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row) {
        QPointer<QWidget>& widget = m_touchWidgets[row];
        if (!widget) {
            widget = m_touchSlot(row);
            if (!widget)
                continue;
            widget->setParent(m_view->viewport());
            widget->show();
        }
        const QRect rect = rowRect(row);
        const QSize size = widget->sizeHint().boundedTo(QSize(kTouchSlot, rect.height()));
        widget->setGeometry(rect.right() + 1 - kRowRight - kTouchSlot + (kTouchSlot - size.width()) / 2,
                            rect.top() + (rect.height() - size.height()) / 2, size.width(), size.height());
    }
}

// --- RowMenuButton -------------------------------------------------------------------------

namespace {
class RowMenuEntry final : public QWidget {
public:
    RowMenuEntry(const RowAction& action, std::function<void()> choose, QWidget* parent)
        : QWidget(parent)
        , m_enabled(static_cast<bool>(action.onSelected))
        , m_choose(std::move(choose))
    {
        setObjectName(action.key);
        setFixedHeight(48);
        setMinimumWidth(180);
        setAttribute(Qt::WA_Hover);
        setEnabled(m_enabled);
        const QColor colour = !m_enabled ? palette::faint : (action.danger ? palette::danger : palette::ink);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 16, 0);
        row->setSpacing(12);
        if (action.icon != Icon::none)
            row->addWidget(new IconView(action.icon, 18, colour, this));
        m_label = plainLabel(action.label, appFont(13, QFont::Medium), colour, this);
        row->addWidget(m_label, 1);
    }
    QLabel* m_label;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_enabled && underMouse())
            QPainter(this).fillRect(rect(), palette::hover);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (m_enabled && rect().contains(event->position().toPoint()) && m_choose)
            m_choose();
    }

private:
    bool m_enabled;
    std::function<void()> m_choose;
};
} // namespace

RowMenuButton::RowMenuButton(std::vector<RowAction> actions, const QString& tooltip, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_button(new AppIconButton(Icon::more, tooltip, {}, this))
{
    setObjectName(QStringLiteral("row-menu"));
    m_button->setIconColour(palette::muted);
    setActions(std::move(m_actions));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RowMenuButton::setActions(std::vector<RowAction> actions)
{
    m_actions = std::move(actions);
    const bool any = std::any_of(m_actions.begin(), m_actions.end(), [](const RowAction& a) { return static_cast<bool>(a.onSelected); });
    m_button->setOnPressed(any ? std::function<void()>([this] { openMenu(); }) : std::function<void()>());
}

RowMenuButton::~RowMenuButton()
{
    if (m_menu)
        m_menu->deleteLater();
}

QMenu* RowMenuButton::openMenu()
{
    if (!m_button->isEnabled())
        return nullptr;
    if (m_menu)
        m_menu->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("row-menu-popup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowAction& action : m_actions) {
        auto* widgetAction = new QWidgetAction(menu);
        widgetAction->setObjectName(action.key + QStringLiteral("-action"));
        // The entry draws its own label; the action's text is what a screen reader reads.
        widgetAction->setText(action.label);
        QPointer<QMenu> menuGuard(menu);
        auto* entry = new RowMenuEntry(
            action,
            [widgetAction, menuGuard] {
                // The menu closes first; the chosen action runs after.
                if (menuGuard)
                    menuGuard->close();
                widgetAction->trigger();
            },
            menu);
        widgetAction->setDefaultWidget(entry);
        widgetAction->setEnabled(static_cast<bool>(action.onSelected));
        auto callback = action.onSelected;
        connect(widgetAction, &QAction::triggered, menu, [callback] {
            if (callback)
                callback();
        });
        menu->addAction(widgetAction);
    }
    m_menu = menu;
    popupMenuBelow(menu, m_button);
    return menu;
}

// --- PageNavigation ------------------------------------------------------------------------

std::vector<int> shownPageNumbers(int page, int pageCount)
{
    std::vector<int> numbers {1, pageCount};
    for (int p = page - 2; p <= page + 2; ++p) {
        if (p >= 1 && p <= pageCount)
            numbers.push_back(p);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

int pageCountOf(qint64 total)
{
    const qint64 pages = total <= 0 ? 1 : (total + 9) / 10;
    return static_cast<int>(std::clamp<qint64>(pages, 1, 1'000'000));
}

QString pageRangeText(int page, qint64 total)
{
    if (total <= 0)
        return QStringLiteral("0 paket");
    const qint64 first = 10LL * page - 9;
    const qint64 last = std::min<qint64>(10LL * page, total);
    return QString::number(first) + QStringLiteral("–") + QString::number(last) + QStringLiteral(" / ") + QString::number(total)
           + QStringLiteral(" paket");
}

namespace {
class PageNumberButton final : public QAbstractButton {
public:
    PageNumberButton(int number, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_current(current)
    {
        setText(QString::number(number));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFont(appFont(12.5, current ? QFont::Bold : QFont::DemiBold));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_current ? palette::brandTint : (underMouse() ? palette::hover : QColor(Qt::transparent));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), currentTheme().radius, currentTheme().radius);
        painter.setPen(m_current ? palette::brand : palette::ink);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_current;
};
} // namespace

PageNavigation::PageNavigation(int page, qint64 total, QString keyPrefix, std::function<void(int)> onPage, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page-navigation-") + keyPrefix);
    const int pageCount = pageCountOf(total);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);
    auto* range = plainLabel(pageRangeText(page, total), appFont(12, QFont::DemiBold), palette::muted, this);
    range->setObjectName(QStringLiteral("page-range-") + keyPrefix);
    row->addWidget(range);
    row->addStretch();

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    auto* buttons = new QWidget(scroll);
    buttons->setAutoFillBackground(false);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(4);
    auto call = [onPage](int p) {
        return [onPage, p] {
            if (onPage)
                onPage(p);
        };
    };
    m_previous = new AppIconButton(Icon::chevronLeft, QStringLiteral("Önceki sayfa"),
                                   page >= 2 ? std::function<void()>(call(page - 1)) : std::function<void()>(), buttons);
    m_previous->setObjectName(QStringLiteral("page-") + keyPrefix + QStringLiteral("-previous"));
    buttonRow->addWidget(m_previous);
    int previousNumber = 0;
    for (int number : shownPageNumbers(page, pageCount)) {
        if (previousNumber > 0 && number > previousNumber + 1) {
            auto* gap = plainLabel(QStringLiteral("…"), appFont(12.5, QFont::DemiBold), palette::faint, buttons);
            gap->setObjectName(QStringLiteral("page-gap"));
            buttonRow->addWidget(gap);
        }
        auto* button = new PageNumberButton(number, number == page, buttons);
        button->setObjectName(QStringLiteral("page-") + keyPrefix + QStringLiteral("-") + QString::number(number));
        connect(button, &QAbstractButton::clicked, this, call(number));
        buttonRow->addWidget(button);
        previousNumber = number;
    }
    m_next = new AppIconButton(Icon::chevronRight, QStringLiteral("Sonraki sayfa"),
                               page < pageCount ? std::function<void()>(call(page + 1)) : std::function<void()>(), buttons);
    m_next->setObjectName(QStringLiteral("page-") + keyPrefix + QStringLiteral("-next"));
    buttonRow->addWidget(m_next);
    scroll->setWidget(buttons);
    buttons->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setMaximumWidth(buttons->sizeHint().width() + 2);
    scroll->setMinimumHeight(buttons->sizeHint().height());
    row->addWidget(scroll, 0, Qt::AlignRight);
    // Anchored at its right end when it has to scroll.
    QMetaObject::invokeMethod(
        scroll, [scroll] { scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum()); }, Qt::QueuedConnection);
}

} // namespace ui
