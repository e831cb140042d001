#include "features/orders/order_board_view.h"

#include "cloud/workspace.h"
#include "domain/order_board.h"
#include "domain/order_board_keys.h"
#include "domain/order_facts.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace features::orders {

namespace {

/// The narrow strip of a collapsed column: a dot, the count and the title turned a quarter turn.
class CollapsedStrip final : public QWidget {
public:
    CollapsedStrip(const domain::BoardColumnInfo& info, int count, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_title(info.titleText())
        , m_tone(info.tone)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("column-") + info.idText());
        setToolTip(m_title + QStringLiteral(": aç"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 0, 12);
        column->setSpacing(8);
        m_badge = new ui::CountBadge(count, ui::toneColours(m_tone).foreground);
        m_badge->setMuted(count == 0);
        column->addSpacing(12);
        column->addWidget(m_badge, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

    [[nodiscard]] ui::CountBadge* badge() const { return m_badge; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(ui::palette::hover);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::currentTheme().radiusCard, ui::currentTheme().radiusCard);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::toneColours(m_tone).foreground);
        painter.drawEllipse(QPointF(width() / 2.0, 16), 4, 4);
        painter.save();
        painter.translate(width() / 2.0 - 6, 80);
        painter.rotate(90);
        painter.setPen(ui::palette::ink);
        painter.setFont(ui::appFont(ui::TextStyle::titleSmall));
        painter.drawText(QPointF(0, 0), m_title);
        painter.restore();
    }

private:
    QString m_title;
    core::StatusTone m_tone;
    std::function<void()> m_onTap;
    ui::CountBadge* m_badge = nullptr;
};

/// The frame of an open column: a tinted rounded box with a band of the column's tone along its
/// top. Drawn here rather than through a style sheet of its own, which would make Qt style every
/// card inside it through that sheet again, each time a card is made or moved.
class ColumnBox final : public QFrame {
public:
    ColumnBox(core::StatusTone tone, QWidget* parent)
        : QFrame(parent)
        , m_tone(tone)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The box in the tone, the tinted inside over it 3 px lower, then the outline: the band
        // follows the rounded corners without clipping to a path, which costs far more to draw.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = ui::currentTheme().radiusCard;
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::toneColours(m_tone).foreground);
        painter.drawRoundedRect(box, radius, radius);
        painter.setBrush(ui::palette::hover);
        painter.drawRoundedRect(box.adjusted(0, OrderBoardView::kColumnBand, 0, 0), radius, radius);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    core::StatusTone m_tone;
};

} // namespace

BoardLayout boardLayout(double width, const std::vector<bool>& collapsed)
{
    BoardLayout out;
    const int count = static_cast<int>(collapsed.size());
    int open = 0;
    for (const bool c : collapsed)
        open += c ? 0 : 1;
    const int fixed = (count - open) * OrderBoardView::kCollapsedWidth + (count - 1) * OrderBoardView::kGap;
    const bool known = std::isfinite(width);
    double each = 0;
    if (open > 0)
        each = std::clamp((known ? width - fixed : 0.0) / open, double(OrderBoardView::kMinColumn), double(OrderBoardView::kMaxColumn));
    const double total = fixed + each * open;
    double openWidth = each;
    if (known && total < width && open > 0)
        openWidth = (width - fixed) / open; // the open columns share the free space
    for (const bool c : collapsed)
        out.widths.push_back(c ? OrderBoardView::kCollapsedWidth : static_cast<int>(std::floor(openWidth)));
    out.rowWidth = static_cast<int>(std::ceil(known ? std::max(total, width) : total));
    out.scrolls = !known || total > width + 0.5;
    return out;
}

// ----- BoardOrderIndex

int BoardOrderIndex::read(const cloud::Workspace& workspace, const domain::OrderBoardState* board, std::vector<Item>& items)
{
    const QString restaurant = workspace.restaurantId();
    const auto& orders = workspace.orders();
    const auto& stamps = workspace.orderStamps();
    ++m_pass;
    int active = 0;
    for (std::size_t i = 0; i < orders.size() && i < stamps.size(); ++i) {
        const auto [it, made] = m_facts.try_emplace(stamps[i]);
        Facts& facts = it->second;
        if (made) {
            facts.id = orders[i].id;
            facts.mine = orders[i].restaurantId == restaurant;
            facts.active = domain::activeOrder(orders[i].raw);
            facts.column = static_cast<std::size_t>(domain::boardColumn(orders[i].raw));
        }
        facts.seenPass = m_pass;
        if (!facts.mine)
            continue;
        active += facts.active ? 1 : 0;
        if (board && board->matchesSearch(orders[i].raw))
            items.push_back({&orders[i], &facts, stamps[i]});
    }
    // Pointers to the facts that stay remain valid: an unordered map moves no element it keeps.
    std::erase_if(m_facts, [this](const auto& entry) { return entry.second.seenPass != m_pass; });
    return active;
}

// ----- OrderBoardView

OrderBoardView::OrderBoardView(cloud::Workspace& workspace, domain::OrderBoardState& state, BoardViewActions actions, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_state(state)
    , m_actions(std::move(actions))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("orders-board-view"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

OrderBoardView::~OrderBoardView() = default;

OrderBoardView::Groups OrderBoardView::groupsOf(const std::vector<BoardOrderIndex::Item>& items)
{
    Groups groups;
    for (const auto& item : items) {
        if (item.facts->active)
            groups[item.facts->column].push_back(item);
    }
    return groups;
}

void OrderBoardView::refresh(const std::vector<BoardOrderIndex::Item>& items, int activeCount)
{
    m_cards.begin(m_workspace);
    m_selectedId = m_state.selectedOrder ? cloud::recordIdText(*m_state.selectedOrder, "id") : QString();
    if (activeCount == 0) {
        showEmpty();
    } else {
        showBoard();
        const auto groups = groupsOf(items);
        bool madeAny = false;
        for (std::size_t i = 0; i < 4; ++i) {
            // Only the cards change in place; a column that opens, closes, empties or fills is
            // made again, alone.
            if (i < m_columns.size() && columnFits(m_columns[i], i, groups[i])) {
                updateColumn(m_columns[i], groups[i]);
            } else {
                makeColumn(i, groups[i]);
                madeAny = true;
            }
        }
        if (madeAny)
            relayout();
    }

    m_cards.dropUnused(); // cards no longer shown
}

void OrderBoardView::showEmpty()
{
    if (m_scroll) {
        m_layout->removeWidget(m_scroll);
        ui::dropWidget(m_scroll);
        m_scroll = nullptr;
        m_row = nullptr;
        m_rowLayout = nullptr;
        m_columns.clear();
    }
    if (!m_empty) {
        auto* call = new ui::AppButton(QStringLiteral("Kurye çağır"), m_actions.callCourier);
        call->setObjectName(QStringLiteral("orders-call-courier"));
        call->setLeadingIcon(ui::Icon::rider);
        auto* empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Aktif sipariş yok."), {}, call, this);
        empty->setObjectName(QStringLiteral("orders-empty"));
        m_layout->addWidget(empty);
        empty->show();
        m_empty = empty;
        m_callCourier = call;
    }
    m_callCourier->setEnabled(m_workspace.online() && static_cast<bool>(m_actions.callCourier));
}

void OrderBoardView::showBoard()
{
    if (m_empty) {
        m_layout->removeWidget(m_empty);
        ui::dropWidget(m_empty);
        m_empty = nullptr;
        m_callCourier = nullptr;
    }
    if (m_scroll)
        return;
    // Built from the page down, each widget in its final parent: a widget moved into another
    // parent has Qt style it and everything in it once more, which for hundreds of cards is most
    // of the time the board takes to appear.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("orders-board"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(false);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* row = new QWidget;
    scroll->setWidget(row);
    m_rowLayout = new QHBoxLayout(row);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(kGap);
    m_scroll = scroll;
    m_row = row;
    m_columns.clear();
    // The columns take the board's height, which is known only once the page has laid it out.
    scroll->viewport()->installEventFilter(this);
    m_layout->addWidget(scroll);
    scroll->show();
}

bool OrderBoardView::columnFits(const ColumnView& view, std::size_t index, const std::vector<BoardOrderIndex::Item>& items) const
{
    const bool collapsed = m_state.isCollapsed(domain::boardColumns()[index].idText());
    if (!view.box || collapsed != view.collapsed)
        return false;
    if (collapsed)
        return true;
    if (items.empty() != !view.cards)
        return false;
    return !items.empty() || view.emptyForQuery == !m_state.query.isEmpty();
}

void OrderBoardView::makeColumn(std::size_t index, const std::vector<BoardOrderIndex::Item>& items)
{
    ColumnView view;
    const bool collapsed = m_state.isCollapsed(domain::boardColumns()[index].idText());
    QWidget* box = collapsed ? collapsedColumn(index, static_cast<int>(items.size()), view) : openColumn(index, items, view);
    if (index < m_columns.size()) {
        QWidget* old = m_columns[index].box;
        if (old) {
            m_rowLayout->removeWidget(old);
            ui::dropWidget(old);
        }
        m_columns[index] = std::move(view);
    } else {
        m_columns.push_back(std::move(view));
    }
    m_rowLayout->insertWidget(static_cast<int>(index), box);
    box->show();
}

void OrderBoardView::updateColumn(ColumnView& view, const std::vector<BoardOrderIndex::Item>& items)
{
    const int count = static_cast<int>(items.size());
    if (view.badge && view.count != count) {
        view.badge->setCount(count);
        view.badge->setMuted(count == 0);
        view.count = count;
    }
    if (view.collapsed || !view.cards)
        return;
    std::vector<QPointer<OrderCard>> next;
    next.reserve(items.size());
    QWidget* list = view.cards->parentWidget();
    for (const auto& item : items)
        next.push_back(card(item, list));
    if (next == view.shown || placeCards(view, next))
        return;
    // The cards changed their order: take them all out (they stay children of the list) and put
    // the new order back.
    ui::detachItems(view.cards);
    for (const auto& shownCard : next) {
        view.cards->addWidget(shownCard);
        shownCard->show();
    }
    view.cards->addStretch(1);
    view.shown = std::move(next);
}

OrderCard* OrderBoardView::card(const BoardOrderIndex::Item& item, QWidget* list)
{
    const QString& id = item.facts->id;
    const bool selected = !m_selectedId.isEmpty() && id == m_selectedId;
    const bool busy = !m_state.busyOrderIds.empty() && m_state.busyOrderIds.count(id) > 0;
    // Made in its list: moving a card in from elsewhere would style all of it once more.
    return m_cards.card(item.stamp, *item.order, selected, busy, m_actions.cardActions, false, list);
}

bool OrderBoardView::placeCards(ColumnView& view, const std::vector<QPointer<OrderCard>>& next)
{
    // A change usually takes one card out of a column and puts one in: edit the column's list in
    // place so the cards that stay are not taken out and laid out again.
    const std::set<const OrderCard*> wanted(next.begin(), next.end());
    std::vector<QPointer<OrderCard>> kept;
    kept.reserve(view.shown.size());
    for (const auto& shownCard : view.shown) {
        if (shownCard && wanted.count(shownCard.data()))
            kept.push_back(shownCard);
    }
    // The cards that stay must keep their order; a moved card means a full rebuild of the list.
    std::set<const QWidget*> staying;
    for (const auto& keptCard : kept)
        staying.insert(keptCard.data());
    std::size_t k = 0;
    for (const auto& wantedCard : next) {
        if (!staying.count(wantedCard.data()))
            continue;
        if (k >= kept.size() || kept[k] != wantedCard)
            return false;
        ++k;
    }
    // The layout holds the shown cards, then the stretch.
    if (view.cards->count() != static_cast<int>(view.shown.size()) + 1)
        return false;
    for (int index = static_cast<int>(view.shown.size()) - 1; index >= 0; --index) {
        QWidget* widget = view.cards->itemAt(index)->widget();
        if (!widget || !staying.count(widget))
            delete view.cards->takeAt(index);
    }
    for (std::size_t index = 0; index < next.size(); ++index) {
        if (staying.count(next[index].data()))
            continue;
        view.cards->insertWidget(static_cast<int>(index), next[index]);
        next[index]->show();
    }
    view.shown = next;
    return true;
}

QWidget* OrderBoardView::openColumn(std::size_t index, const std::vector<BoardOrderIndex::Item>& items, ColumnView& view)
{
    const auto& info = domain::boardColumns()[index];
    const QString id = info.idText();
    auto* box = new ColumnBox(info.tone, m_row);
    box->setObjectName(QStringLiteral("column-") + id);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 0, 8, 8);
    column->setSpacing(8);
    // The header keeps one height whatever its contents, the tone band of the box included, so
    // the four titles line up and a column's cards start at the same row in every column.
    auto* header = new QWidget(box);
    header->setObjectName(QStringLiteral("column-header-") + id);
    header->setFixedHeight(ui::isTouchDensity() ? kColumnHeaderHeightTouch : kColumnHeaderHeight);
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(0, kColumnBand, 0, 0);
    head->addWidget(ui::plainLabel(info.titleText(), ui::appFont(ui::TextStyle::titleSmall), ui::palette::ink));
    auto* badge = new ui::CountBadge(static_cast<int>(items.size()), ui::toneColours(info.tone).foreground);
    badge->setMuted(items.empty());
    badge->setObjectName(QStringLiteral("column-count-") + id);
    head->addWidget(badge);
    view.box = box;
    view.badge = badge;
    view.count = static_cast<int>(items.size());
    view.emptyForQuery = !m_state.query.isEmpty();
    head->addStretch(1);
    domain::OrderBoardState* state = &m_state;
    auto* collapse = new ui::AppIconButton(ui::Icon::chevronLeft, info.titleText() + QStringLiteral(": daralt"),
                                           [state, id] { state->toggleColumn(id); });
    collapse->setObjectName(QStringLiteral("column-toggle-") + id);
    head->addWidget(collapse);
    column->addWidget(header);
    if (items.empty()) {
        auto* empty = ui::plainLabel(m_state.query.isEmpty() ? QStringLiteral("Sipariş Yok") : QStringLiteral("Aramaya Uyan Yok"),
                                     ui::appFont(ui::TextStyle::bodyMedium), ui::palette::muted);
        empty->setAlignment(Qt::AlignCenter);
        empty->setObjectName(QStringLiteral("column-empty-") + id);
        column->addWidget(empty, 1);
        return box;
    }
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    scroll->setWidget(list);
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    // The list grows to hold a card before the cards are placed. Without this the cards were laid
    // out once squeezed into the old height and once more after the scroll area grew the list:
    // every card of the column resized twice for each card that came in.
    cards->setSizeConstraint(QLayout::SetMinimumSize);
    for (const auto& item : items) {
        OrderCard* made = card(item, list);
        cards->addWidget(made); // a kept card of a column made again moves into this list
        made->show();
        view.shown.push_back(made);
    }
    cards->addStretch(1);
    view.cards = cards;
    column->addWidget(scroll, 1);
    return box;
}

QWidget* OrderBoardView::collapsedColumn(std::size_t index, int count, ColumnView& view)
{
    const auto& info = domain::boardColumns()[index];
    const QString id = info.idText();
    domain::OrderBoardState* state = &m_state;
    auto* strip = new CollapsedStrip(
        info, count, [state, id] { state->toggleColumn(id); }, m_row);
    view.box = strip;
    view.collapsed = true;
    view.badge = strip->badge();
    view.count = count;
    return strip;
}

void OrderBoardView::relayout()
{
    if (!m_scroll || !m_row)
        return;
    std::vector<bool> collapsed;
    for (const auto& info : domain::boardColumns())
        collapsed.push_back(m_state.isCollapsed(info.idText()));
    const auto layout = boardLayout(std::max(0, width()), collapsed);
    for (std::size_t i = 0; i < m_columns.size() && i < layout.widths.size(); ++i) {
        if (m_columns[i].box)
            m_columns[i].box->setFixedWidth(layout.widths[i]);
    }
    const int height = std::max(200, m_scroll->viewport()->height());
    m_row->setFixedSize(layout.rowWidth, height);
    m_scroll->setHorizontalScrollBarPolicy(layout.scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void OrderBoardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

bool OrderBoardView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_scroll && watched == m_scroll->viewport())
        relayout();
    return QWidget::eventFilter(watched, event);
}

} // namespace features::orders
