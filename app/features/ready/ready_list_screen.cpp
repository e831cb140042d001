/*
 * Shows the order lines that are ready to be served, one card per check, and sends the command
 * that marks them served. All drawing goes through refresh(): the 30 second timer, a change of the
 * followed store and both ends of a serve lead to it, and it reads the lines afresh and pushes
 * them through the cards down to the rows. The screen holds the ids of the lines being served, and
 * the buttons take their loading state from that set, so runServe() refreshes after each change to
 * it.
 */
#include "features/ready/ready_list_screen.h"

#include "base/async.h"
#include "base/timer.h"
#include "cloud/workspace.h"
#include "pos/client/pos_store.h"
#include "pos/models/commands.h"
#include "pos/models/display_texts.h"
#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/pos_feedback.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/followed_source.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"
#include "ui/layout.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace features::ready {

namespace {

QLabel* makeLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = ui::plainLabel(QString(), font, colour, parent);
    // Product names and notes are free text; as plain text, one that looks like markup is shown as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Skips an unchanged text, so a periodic refresh that brings nothing new costs no relayout here.
void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// Joins the parts that exist with a dot. Options "Büyük", a note "az acı" and 290000 ms since
// ready give "Büyük · Not: az acı · 4 dk önce hazır".
QString lineDetail(const ReadyLine& ready, const pos::client::PosStore* store)
{
    QStringList parts;
    const QString options = pos::posLineOptionsText(ready.line);
    if (!options.isEmpty())
        parts.append(options);
    if (ready.line.note && !ready.line.note->isEmpty())
        parts.append(QStringLiteral("Not: ") + *ready.line.note);
    // Whole minutes, rounded down: 119999 ms is still 1. Without a store or a ready time the age
    // reads 0, so the age part is present in each case.
    const qint64 minutes = store && ready.line.readyAt ? store->elapsedSinceMs(*ready.line.readyAt) / 60000 : 0;
    parts.append(QString::number(minutes) + QStringLiteral(" dk önce hazır"));
    return parts.join(QStringLiteral(" · "));
}

// One ready line with its serve button. The labels start blank and are filled by update(); the
// callback is fixed at construction, so it may depend only on things that stay true for the line's
// id.
class ReadyRow final : public QWidget {
public:
    ReadyRow(const QString& lineId, std::function<void()> onServe, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("ready-line-") + lineId);
        setMinimumHeight(64);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_text = makeLabel(ui::appFont(15, QFont::Bold), ui::palette::ink, this);
        m_detail = makeLabel(ui::appFont(13, QFont::Normal), ui::palette::muted, this);
        m_detail->setObjectName(QStringLiteral("ready-age-") + lineId);
        texts->addWidget(m_text);
        texts->addWidget(m_detail);
        row->addLayout(texts, 1);
        m_serve = new ui::AppButton(QStringLiteral("Servis edildi"), std::move(onServe), ui::ButtonTone::primary);
        m_serve->setObjectName(QStringLiteral("ready-serve-") + lineId);
        m_serve->setButtonSize(ui::ButtonSize::large);
        m_serve->setLeadingIcon(ui::Icon::check);
        m_serve->setMinimumHeight(52);
        row->addWidget(m_serve, 0, Qt::AlignVCenter);
    }

    void update(const QString& text, const QString& detail, bool canServe, bool serving)
    {
        setText(m_text, text);
        setText(m_detail, detail);
        m_serve->setVisible(canServe);
        // Loading goes first, because setLoading would otherwise reset the enabled state set after
        // it.
        m_serve->setLoading(serving);
        m_serve->setEnabled(!serving);
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A one pixel line along the top edge parts the row from what stands above it.
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), ui::palette::hairline);
    }

private:
    QLabel* m_text;
    QLabel* m_detail;
    ui::AppButton* m_serve;
};

} // namespace

// The card of one check. Its plain pointer to the screen is used only inside update(), which the
// screen itself calls; the button callbacks run on their own time and go through a QPointer
// instead.
class ReadyGroupCard final : public QFrame {
public:
    ReadyGroupCard(ReadyListScreen* screen, const QString& checkId, QWidget* parent)
        : QFrame(parent)
        , m_screen(screen)
        , m_checkId(checkId)
    {
        setObjectName(QStringLiteral("ready-check-") + checkId);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 8);
        column->setSpacing(4);
        auto* header = new QHBoxLayout();
        header->setSpacing(10);
        header->addWidget(new ui::IconView(ui::Icon::serviceBell, 22, ui::palette::brand, this), 0, Qt::AlignTop);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(0);
        m_title = makeLabel(ui::appFont(16, QFont::Bold), ui::palette::ink, this);
        m_sub = makeLabel(ui::appFont(13, QFont::Normal), ui::palette::muted, this);
        titles->addWidget(m_title);
        titles->addWidget(m_sub);
        header->addLayout(titles, 1);
        const QPointer<ReadyListScreen> guard(screen);
        m_serveAll = new ui::AppButton(
            QStringLiteral("Hepsi servis edildi"),
            [this, guard] {
                if (!guard)
                    return;
                // The ids are collected at the press from the lines last shown, not from those the
                // card was built with.
                QStringList ids;
                for (const ReadyLine& line : m_lines)
                    ids.append(line.line.id);
                // The store is also looked up at the press. runServe() reports a failed send
                // itself, so nothing here waits for the task.
                auto task = guard->serve(pos::kit::posStoreOf(guard), m_checkId, ids);
                core::fireAndForget(std::move(task), QStringLiteral("ready serve"));
            },
            ui::ButtonTone::ghost);
        m_serveAll->setObjectName(QStringLiteral("ready-serve-all-") + checkId);
        m_serveAll->setButtonSize(ui::ButtonSize::large);
        header->addWidget(m_serveAll, 0, Qt::AlignTop);
        column->addLayout(header);
        auto* rows = new QVBoxLayout();
        rows->setSpacing(0);
        column->addLayout(rows);
        // The keyed rows need the finished layout, which is why the member is an optional filled
        // at the end of the constructor.
        m_rows.emplace(rows);
    }

    // `lines` must not be empty and must all belong to this card's check: title, number and waiter
    // are taken from the first line only.
    void update(const QList<ReadyLine>& lines, bool canServe, const pos::client::PosStore* store)
    {
        m_lines = lines;
        const pos::PosCheck& check = lines.first().check;
        const QString title = pos::posCheckTitle(check);
        setText(m_title, title);
        QString sub = QStringLiteral("Adisyon ") + QString::number(check.number);
        if (check.waiterName)
            sub += QStringLiteral(" · ") + *check.waiterName;
        setText(m_sub, sub);
        // One line in flight disables the button for the whole check, since its command would name
        // that line a second time.
        bool anyServing = false;
        for (const ReadyLine& line : lines)
            anyServing = anyServing || m_screen->serving(line.line.id);
        // With a single line the row's own button does the same job, so this one is hidden.
        m_serveAll->setVisible(canServe && lines.size() > 1);
        m_serveAll->setEnabled(!anyServing);
        // A row per line, kept by line id: a line served or added elsewhere touches only its own
        // row, and the serve button just pressed stays the same widget.
        const QPointer<ReadyListScreen> guard(m_screen);
        m_rows->sync(
            lines, [](const ReadyLine& line) { return line.line.id; },
            [this, guard](const ReadyLine& line) {
                // The callback holds copies of the ids: it runs long after `line`, which only
                // refers to an element of this call's list.
                const QString checkId = m_checkId;
                const QString id = line.line.id;
                return new ReadyRow(
                    id,
                    [guard, checkId, id] {
                        if (!guard)
                            return;
                        auto task = guard->serve(pos::kit::posStoreOf(guard), checkId, {id});
                        core::fireAndForget(std::move(task), QStringLiteral("ready serve"));
                    },
                    this);
            },
            [&](ReadyRow& row, const ReadyLine& line) {
                // Title "Masa 4", quantity 2 and name "Ayran" give "Masa 4 · 2 × Ayran". The row
                // also uses this text as its accessible name.
                const QString text = title + QStringLiteral(" · ") + QString::number(line.line.quantity) + QStringLiteral(" × ") + line.line.name;
                row.update(text, lineDetail(line, store), canServe, m_screen->serving(line.line.id));
            });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ui::palette::hairline, 1));
        painter.setBrush(ui::palette::surface);
        // The pen is one pixel wide and centred on the path; the half pixel inset puts the border
        // on whole pixels and keeps it inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    ReadyListScreen* m_screen;
    QString m_checkId;
    QLabel* m_title;
    QLabel* m_sub;
    ui::AppButton* m_serveAll;
    std::optional<ui::KeyedRows<ReadyRow>> m_rows;
    QList<ReadyLine> m_lines;
};

// The id is read from the workspace at each call, so a refresh sees the current user. The
// workspace is captured by reference and has to outlive the screen.
ReadyListScreen::ReadyListScreen(cloud::Workspace& workspace, QWidget* parent)
    : ReadyListScreen(
        [&workspace]() -> std::optional<QString> {
            // A blank id names nobody.
            const QString& id = workspace.me().id;
            return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        },
        parent)
{
}

ReadyListScreen::ReadyListScreen(std::function<std::optional<QString>()> userId, QWidget* parent)
    : QWidget(parent)
    , m_userId(std::move(userId))
    , m_timer(new core::Timer(this))
{
    setObjectName(QStringLiteral("ready-list-screen"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_heading = new ui::PageHeading(QStringLiteral("Hazırlar"), QString(), {}, nullptr, this);
    m_column->addWidget(m_heading);
    m_empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Hazır ürün yok."), QString(), nullptr, this);
    m_empty->setObjectName(QStringLiteral("ready-empty"));
    m_column->addWidget(m_empty, 1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ready-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = scroll;
    auto* content = new QWidget(scroll);
    m_listContent = content;
    m_listColumn = new QVBoxLayout(content);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(12);
    // The stretch stays last and pushes the cards to the top; refresh() inserts cards by index in
    // front of it.
    m_listColumn->addStretch(1);
    scroll->setWidget(content);
    m_column->addWidget(scroll, 1);
    // Ages grow without any change in the store, so the timer redraws them; a shown minute is
    // about half a minute late at worst.
    connect(m_timer, &core::Timer::timeout, this, &ReadyListScreen::refresh);
    m_timer->startPeriodic(30000);
    // m_store is still null here, so this pass sets up the placeholder; a store can only come with
    // attach().
    refresh();
}

std::optional<QString> ReadyListScreen::userId() const
{
    return m_userId ? m_userId() : std::nullopt;
}

// Connection and store are looked up starting from this widget, so the lookup is repeated when it
// gets another parent or is shown. The base class handles the event first.
bool ReadyListScreen::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attach();
    return handled;
}

// A change of the connection runs attach() again, as it can mean another store; a change in the
// store needs only a redraw. The closing refresh draws what was found without waiting for a
// signal.
void ReadyListScreen::attach()
{
    ui::followSource(this, m_connection, widgets::PosConnectionScope::maybeOf(this), &ReadyListScreen::attach);
    ui::followSource(this, m_store, pos::kit::posStoreOf(this), &ReadyListScreen::refresh);
    refresh();
}

void ReadyListScreen::refresh()
{
    const bool compact = ui::layoutClassOf(this) == ui::LayoutClass::compact;
    m_heading->setVisible(!compact);
    if (!m_store) {
        const QString text = pos::kit::posHubStateTitle(pos::kit::posStateOf(this));
        if (!m_stateEmpty) {
            // Made on first need and placed at index 1, right under the heading. Later passes
            // reuse it and only change its title.
            m_stateEmpty = new ui::EmptyState(ui::Icon::inbox, text, QString(), nullptr, this);
            m_stateEmpty->setObjectName(QStringLiteral("ready-state"));
            m_column->insertWidget(1, m_stateEmpty, 1);
        }
        m_stateEmpty->setTitle(text);
        m_stateEmpty->show();
        m_heading->subtitleLabel()->setText(QString());
        m_empty->hide();
        m_list->hide();
        // Cards and m_order are left as they are while hidden; the next pass with a store brings
        // them up to date.
        return;
    }
    if (m_stateEmpty)
        m_stateEmpty->hide();
    const QList<ReadyLine> lines = readyListLines(m_store, userId());
    const bool canServe = pos::kit::posWritable(this, m_store) && pos::kit::posActorOf(this, m_store).canOrder();
    // Counts pieces, not lines: two lines with quantities 2 and 3 read "5 ürün".
    qint64 total = 0;
    for (const ReadyLine& line : lines)
        total += line.line.quantity;
    m_heading->subtitleLabel()->setText(lines.isEmpty() ? QString() : QString::number(total) + QStringLiteral(" ürün"));
    m_empty->setVisible(lines.isEmpty());
    m_list->setVisible(!lines.isEmpty());

    const QList<QList<ReadyLine>> groups = groupReadyLines(lines);
    QStringList order;
    for (const QList<ReadyLine>& group : groups)
        order.append(group.first().check.id);
    // Drops the cards of checks that have no ready line left. erase() already returns the next
    // entry, so the iterator is advanced only for cards that stay.
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (order.contains(it.key())) {
            ++it;
            continue;
        }
        ui::dropWidget(it.value());
        it = m_cards.erase(it);
    }
    for (const QList<ReadyLine>& group : groups) {
        const QString id = group.first().check.id;
        // For a new check operator[] adds a null entry, and `card` refers to that entry, so the
        // assignment below stores the new card in the hash.
        ReadyGroupCard*& card = m_cards[id];
        if (!card)
            card = new ReadyGroupCard(this, id, m_listContent);
        card->update(group, canServe, m_store);
    }
    // The layout is touched only when the checks or their order change. All cards are then taken
    // out and put back at 0, 1, 2 and so on; taking out a new card that was not in yet does
    // nothing.
    if (order != m_order) {
        m_order = order;
        for (const QString& id : order)
            m_listColumn->removeWidget(m_cards.value(id));
        for (qsizetype i = 0; i < order.size(); ++i) {
            m_listColumn->insertWidget(int(i), m_cards.value(order.at(i)));
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_cards.value(order.at(i))->show();
        }
    }
    m_listColumn->setContentsMargins(0, 0, 0, ui::viewPaddingBottom(this));
}

// Wraps both pointers before the coroutine starts, so nothing in it relies on `this`.
QCoro::Task<> ReadyListScreen::serve(pos::client::PosStore* store, QString checkId, QStringList lineIds)
{
    return runServe(QPointer<ReadyListScreen>(this), store, std::move(checkId), std::move(lineIds));
}

// Static and with its arguments by value: they live in the coroutine frame, while screen or store
// may be destroyed during the wait.
QCoro::Task<> ReadyListScreen::runServe(QPointer<ReadyListScreen> self, QPointer<pos::client::PosStore> store, QString checkId, QStringList lineIds)
{
    if (!self || !store || lineIds.isEmpty())
        co_return;
    // Marked before the command leaves, so the refresh below already shows these buttons loading
    // and disabled.
    for (const QString& id : lineIds)
        self->m_serving.insert(id);
    self->refresh();
    pos::KitchenStatusSetPayload payload;
    payload.checkId = checkId;
    payload.lineIds = lineIds;
    payload.status = pos::PosKitchenStatus::served;
    // The failure is kept for later, so that success and failure share the check of `self` and the
    // cleanup.
    std::exception_ptr failure;
    try {
        auto send = store->sendCommand(payload.command());
        co_await std::move(send);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        pos::kit::PosFeedback(self).error(u"marking lines served", failure);
    // Unmarked after a failure too, otherwise the buttons would stay disabled and the waiter could
    // not try again.
    for (const QString& id : lineIds)
        self->m_serving.remove(id);
    self->refresh();
}

} // namespace features::ready
