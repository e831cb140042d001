/*
 * Keeps marketplace pages in a stack that shows one page at a time, loads and edits the cloud
 * object behind a page, and builds the rows and sections a page is laid out with. Pushing a page
 * returns a task that ends when the page is popped or the stack is destroyed, so an opener can
 * simply await it. A live read holds its object, its loading flag and its pending switch values,
 * and reports changes through one signal that pages redraw on. Work that continues after an await
 * goes through a `QPointer`, because the page can close in the meantime.
 */
#include "features/marketplaces/marketplace_frame.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/restaurant_help_view.h"
#include "widgets/shell_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace features::marketplaces {

// ----- MarketplacePages ------------------------------------------------------------------------

MarketplacePages::MarketplacePages(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-pages"));
}

MarketplacePages::~MarketplacePages()
{
    // Openers waiting for their page hear that it is gone; they find their screen gone too.
    for (Entry& entry : m_pages)
        finish(entry.outcome);
}

// The search starts at `context` itself, so passing the stack returns that same stack. It follows
// the parent chain as it is at the moment of the call, so a page finds its stack only once it has
// been parented into it.
MarketplacePages* MarketplacePages::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* pages = qobject_cast<const MarketplacePages*>(w))
            return const_cast<MarketplacePages*>(pages);
    }
    return nullptr;
}

// Inserts at the front, so pages pushed earlier stay above the new first page. A second call would
// put its page beneath the former first one, which `pop` could then remove. Unlike `push`, it
// emits no `changed`.
void MarketplacePages::setFirst(QWidget* page)
{
    page->setParent(this);
    m_pages.insert(m_pages.begin(), Entry {page, std::make_shared<Outcome>()});
    showTop();
}

// An ordinary function rather than a coroutine: the page is parented, stacked and visible before
// the task is returned, whether or not the caller awaits it.
QCoro::Task<void> MarketplacePages::push(QWidget* page)
{
    page->setParent(this);
    // Qt fills the background only with this flag on, and takes the colour from the palette's
    // Window role, so the flag and the palette change below belong together.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, ui::palette::page);
    page->setPalette(palette);
    // Shared by the stack entry and the waiting coroutine, so it outlives the entry that `pop`
    // removes. If a `changed` listener pops the page at once, `done` is already true and the wait
    // below ends without suspending.
    auto outcome = std::make_shared<Outcome>();
    m_pages.push_back(Entry {page, outcome});
    showTop();
    Q_EMIT changed();
    return awaitOutcome(std::move(outcome));
}

// Static and given only the outcome, so the suspended coroutine holds no pointer to the stack and
// can resume after the stack is destroyed.
QCoro::Task<void> MarketplacePages::awaitOutcome(std::shared_ptr<Outcome> outcome)
{
    co_await Awaiter(std::move(outcome));
}

// Marks a page as ended and schedules its waiters. Repeated calls and a null outcome do nothing,
// so no handle is resumed twice. The timers are bound to the application object, not to the stack,
// so they still fire when the stack itself is being destroyed.
void MarketplacePages::finish(const std::shared_ptr<Outcome>& outcome)
{
    if (!outcome || outcome->done)
        return;
    outcome->done = true;
    auto waiters = std::move(outcome->waiters);
    outcome->waiters.clear();
    // Resumed on a later turn, never inside the pop (or the destructor) that ended the page.
    for (auto handle : waiters)
        QTimer::singleShot(0, qApp, [handle] { handle.resume(); });
}

bool MarketplacePages::pop()
{
    // The first page stays: with one entry or none, nothing is popped and no signal is sent.
    if (m_pages.size() < 2)
        return false;
    // Copied before `pop_back`, which destroys the stored entry; the page and its outcome are
    // still needed below. The entry leaves the stack first, so `changed` listeners see the new
    // depth and top page.
    Entry entry = m_pages.back();
    m_pages.pop_back();
    ui::dropWidget(entry.page);
    finish(entry.outcome);
    showTop();
    Q_EMIT changed();
    return true;
}

// Each step is a full `pop`, so `changed` is emitted once per page: from a depth of 3 it fires
// twice.
void MarketplacePages::popToFirst()
{
    while (m_pages.size() > 1)
        pop();
}

// Null for an empty stack, and also when the top page was deleted elsewhere, since entries hold
// their pages through `QPointer`.
QWidget* MarketplacePages::top() const
{
    return m_pages.empty() ? nullptr : m_pages.back().page.data();
}

void MarketplacePages::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

// Sizes the hidden pages too, so a page uncovered by a pop already fits the current window size.
void MarketplacePages::place()
{
    for (const Entry& entry : m_pages) {
        if (entry.page)
            entry.page->setGeometry(rect());
    }
}

void MarketplacePages::showTop()
{
    place();
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (!m_pages[i].page)
            continue;
        // The last entry is the top: with three pages, only index 2 is shown and raised.
        const bool isTop = i + 1 == m_pages.size();
        m_pages[i].page->setVisible(isTop);
        if (isTop)
            m_pages[i].page->raise();
    }
}

QCoro::Task<void> pushMarketplacePage(QWidget* context, QWidget* page)
{
    MarketplacePages* pages = MarketplacePages::of(context);
    if (!pages) {
        delete page;
        co_return;
    }
    // The page is on the stack after this line; the await that follows only waits for it to be
    // popped.
    auto shown = pages->push(page);
    co_await std::move(shown);
}

// ----- slots ---------------------------------------------------------------------------------------

MarketplacePageSlots& marketplacePageSlots()
{
    // Built on first use, so initializers in other source files can register their pages whatever
    // order those files are initialized in.
    static MarketplacePageSlots registered;
    return registered;
}

// ----- writes --------------------------------------------------------------------------------------

QCoro::Task<Json> marketplaceWrite(QPointer<cloud::Workspace> workspace, QString path, Json body, QString method)
{
    // Thrown inside the coroutine, so the caller receives it when awaiting the task, in the same
    // place as a failure of the write itself.
    if (!workspace)
        throw core::ApiException(core::apiText::somethingWrong);
    auto write = workspace->mutate(std::move(path), std::move(body), std::move(method));
    co_return co_await std::move(write);
}

// ----- MarketplaceLiveRead ---------------------------------------------------------------------------

MarketplaceLiveRead::MarketplaceLiveRead(cloud::Workspace& workspace, QString readPath, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_readPath(std::move(readPath))
{
}

// Does not look at `m_loading` as `load` does, so it belongs at the opening of the page, when no
// read is running. The flag is set before the signal, so the first refresh already shows the
// loading state.
void MarketplaceLiveRead::start()
{
    m_loading = true;
    Q_EMIT changed();
    core::fireAndForget(read(this), QStringLiteral("marketplace read"));
}

void MarketplaceLiveRead::startFor(QWidget* page, std::function<void()> refresh)
{
    // Connected before `start`, whose own `changed` then gives the page its first refresh.
    // `refresh` is copied here and moved only on the next line, so these two connections must keep
    // their order. With `page` as the context object, both end when the page is destroyed.
    connect(this, &MarketplaceLiveRead::changed, page, refresh);
    connect(&m_workspace, &cloud::Workspace::onlineChanged, page, std::move(refresh));
    start();
}

QCoro::Task<void> MarketplaceLiveRead::load()
{
    if (m_loading)
        co_return;
    m_loading = true;
    Q_EMIT changed();
    auto reading = read(this);
    co_await std::move(reading);
}

// Static with a guarded pointer because the object may be destroyed while the request runs. An
// exception is kept until that has been checked, so a failure arriving after the page closed is
// dropped without being reported.
QCoro::Task<void> MarketplaceLiveRead::read(QPointer<MarketplaceLiveRead> self)
{
    if (!self)
        co_return;
    QPointer<cloud::Api> api(&self->m_workspace.api());
    std::exception_ptr error;
    Json answer;
    try {
        auto request = api->request(self->m_readPath);
        answer = co_await std::move(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // An answer that is not an object is stored as an empty one, so a successful read still leaves
    // data to show. A failure goes to `m_readError` only while there is no data. If the first read
    // succeeds and the second fails, the first reading stays on screen and the message goes to
    // `m_failure`.
    if (!error) {
        self->m_data = answer.is_object() ? answer : Json::object();
        self->m_readError.reset();
    } else if (!self->m_data) {
        self->m_readError = core::reportFailure(u"marketplace page read", error);
    } else {
        self->m_failure = core::reportFailure(u"marketplace page read", error);
    }
    self->m_loading = false;
    Q_EMIT self->changed();
}

// Guards per key: a second change of the same switch is ignored until its write ends, while
// switches with other keys can be written at the same time.
QCoro::Task<void> MarketplaceLiveRead::toggle(QString key, bool value, WriteAction action)
{
    if (m_pending.count(key))
        co_return;
    auto run = runToggle(this, std::move(key), value, std::move(action));
    co_await std::move(run);
}

QCoro::Task<void> MarketplaceLiveRead::runToggle(QPointer<MarketplaceLiveRead> self, QString key, bool value, WriteAction action)
{
    // Set before the write, so the switch moves at once. `self` needs no check here: `toggle`
    // passes the live object and a QCoro task starts running immediately, before anything can
    // suspend.
    self->m_pending[key] = value;
    self->m_failure.reset();
    Q_EMIT self->changed();
    std::exception_ptr error;
    try {
        // Called inside the `try`, so an exception thrown while the write is being created is
        // handled like one thrown while it runs.
        auto write = action();
        co_await std::move(write);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        self->m_failure = core::reportFailure(u"marketplace page write", error);
    // From here `shown` returns the host's fallback again. Suppose a switch is off and is turned
    // on: it shows on while pending, and if the write fails it drops back to off. On success the
    // action must already have stored the new value in the data, or the switch would jump back as
    // well.
    self->m_pending.erase(key);
    Q_EMIT self->changed();
}

bool MarketplaceLiveRead::shown(const QString& key, bool fallback) const
{
    const auto it = m_pending.find(key);
    return it == m_pending.end() ? fallback : it->second;
}

void MarketplaceLiveRead::setData(Json data)
{
    m_data = std::move(data);
    Q_EMIT changed();
}

// An unchanged message emits nothing, so a refresh that sets the same failure again does not
// trigger another refresh.
void MarketplaceLiveRead::setFailure(std::optional<QString> failure)
{
    if (m_failure == failure)
        return;
    m_failure = std::move(failure);
    Q_EMIT changed();
}

// ----- pieces ----------------------------------------------------------------------------------------

MarketplacePageHeading::MarketplacePageHeading(const QString& title, const QString& helpKey, QList<QWidget*> actions, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stack is looked up on each click, since the heading is usually built before its page is
    // pushed. Popping drops the page this heading belongs to, so the handler does nothing after
    // `pop`.
    const QPointer<MarketplacePageHeading> self(this);
    auto* back = new ui::AppIconButton(ui::Icon::arrowBack, domain::mpText(QStringLiteral("screenTitle")), [self] {
        if (!self)
            return;
        if (MarketplacePages* pages = MarketplacePages::of(self))
            pages->pop();
    });
    back->setObjectName(QStringLiteral("marketplace-page-back"));
    back->setAccessibleName(domain::mpText(QStringLiteral("screenTitle")));
    back->setIconSize(18);
    row->addWidget(back);
    m_title = ui::plainLabel(title, ui::appFont(ui::TextStyle::titleLarge), ui::palette::ink, this);
    m_title->setObjectName(QStringLiteral("marketplace-page-title"));
    m_title->setAccessibleName(title);
    row->addWidget(m_title);
    if (!helpKey.isEmpty())
        row->addWidget(new widgets::RestaurantHelpButton(helpKey));
    row->addStretch(1);
    for (QWidget* action : actions)
        row->addWidget(action);
}

void MarketplacePageHeading::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

namespace {

QFrame* divider()
{
    auto* line = new QFrame();
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(ui::css(ui::palette::hairline)));
    return line;
}

} // namespace

MarketplaceSection::MarketplaceSection(const QString& key, const QString& title, const QString& helpKey, QList<QWidget*> actions,
                                       QList<QWidget*> children, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    column->addWidget(divider());
    column->addSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    auto* caption = ui::plainLabel(title, ui::appFont(14, QFont::Bold), ui::palette::ink);
    caption->setAccessibleName(title);
    head->addWidget(caption);
    if (!helpKey.isEmpty())
        head->addWidget(new widgets::RestaurantHelpButton(helpKey));
    head->addStretch(1);
    for (QWidget* action : actions)
        head->addWidget(action);
    column->addLayout(head);
    m_children = new QVBoxLayout();
    m_children->setContentsMargins(0, 0, 0, 0);
    m_children->setSpacing(0);
    column->addLayout(m_children);
    for (QWidget* child : children)
        addChild(child);
}

void MarketplaceSection::addChild(QWidget* child)
{
    childColumn()->addWidget(child);
}

// The spacing item itself counts as an entry of the layout, so the 8 pixel gap is added only on
// the first call. A section that is given no children keeps no gap under its title.
QVBoxLayout* MarketplaceSection::childColumn()
{
    if (m_children->count() == 0)
        m_children->addSpacing(8);
    return m_children;
}

QWidget* marketplaceUnsupported(const QString& key, const QString& title, const QString& text)
{
    auto* section = new QWidget();
    section->setObjectName(key);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(0);
    column->addWidget(divider());
    column->addSpacing(12);
    auto* caption = ui::plainLabel(title, ui::appFont(14, QFont::Bold), ui::palette::muted);
    caption->setAccessibleName(title);
    column->addWidget(caption);
    column->addSpacing(4);
    auto* line = new ui::WrappedText(text);
    line->setObjectName(key + QStringLiteral("-line"));
    line->setFont(ui::appFont(12, QFont::Normal));
    line->setColour(ui::palette::muted);
    line->setAccessibleName(text);
    column->addWidget(line);
    return section;
}

ui::WrappedText* marketplaceMuted(const QString& text, int maxLines)
{
    auto* line = new ui::WrappedText(text, maxLines);
    line->setFont(ui::appFont(12, QFont::Normal));
    line->setColour(ui::palette::muted);
    line->setContentsMargins(0, 4, 0, 0);
    line->setAccessibleName(text);
    return line;
}

// `update` is optional; a piece without one keeps the look that `make` gave it for as long as its
// key stays.
void syncMarketplacePieces(ui::KeyedRows<QWidget>& rows, const std::vector<MarketplacePiece>& pieces)
{
    rows.sync(
        pieces, [](const MarketplacePiece& piece) { return piece.key; }, [](const MarketplacePiece& piece) { return piece.make(); },
        [](QWidget& widget, const MarketplacePiece& piece) {
            if (piece.update)
                piece.update(widget);
        });
}

// Any other widget type gets only the accessible name.
void setMarketplaceLine(QWidget& line, const QString& text)
{
    if (auto* wrapped = qobject_cast<ui::WrappedText*>(&line))
        wrapped->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(&line))
        label->setText(text);
    line.setAccessibleName(text);
}

MarketplacePiece marketplaceMutedPiece(const QString& key, const QString& text, int maxLines, const QString& name)
{
    // The lambdas capture their texts by value because they run later, when the rows are synced,
    // and the arguments may be gone by then.
    return {key,
            [text, maxLines, name]() -> QWidget* {
                auto* line = marketplaceMuted(text, maxLines);
                if (!name.isEmpty())
                    line->setObjectName(name);
                return line;
            },
            [text](QWidget& line) { setMarketplaceLine(line, text); }};
}

MarketplaceReadLine::MarketplaceReadLine(std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-read-line"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_text = ui::plainLabel(QString(), ui::appFont(12, QFont::Normal), ui::palette::muted, this);
    m_text->setObjectName(QStringLiteral("marketplace-read-at"));
    row->addWidget(m_text);
    // The loader and the refresh button share this fixed 32 × 32 box and `setState` shows just one
    // of them, so the row does not shift when a read starts or ends.
    auto* box = new QWidget(this);
    box->setFixedSize(32, 32);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_loader = new ui::VelmoraLoader(16, box);
    boxLayout->addWidget(m_loader, 0, Qt::AlignCenter);
    m_refresh = new MarketplaceGlyphButton(static_cast<int>(widgets::ShellGlyph::refresh), QStringLiteral("Yenile"), std::move(onRefresh), box);
    m_refresh->setObjectName(QStringLiteral("marketplace-settings-refresh"));
    m_refresh->setAccessibleName(QStringLiteral("Yenile"));
    boxLayout->addWidget(m_refresh, 0, Qt::AlignCenter);
    row->addWidget(box);
    setState(QString(), false);
}

void MarketplaceReadLine::setState(const QString& readAt, bool loading)
{
    m_text->setText(QStringLiteral("Son okuma ") + domain::istanbulClock(readAt));
    m_text->setAccessibleName(m_text->text());
    m_loader->setVisible(loading);
    m_refresh->setVisible(!loading);
}

QString MarketplaceReadLine::text() const
{
    return m_text->text();
}

MarketplaceGlyphButton::MarketplaceGlyphButton(int glyph, const QString& tooltip, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
    // Without a callback the button is disabled, which also removes the hover background and draws
    // the glyph in the fainter colour. The check has to come before `onPressed` is moved into the
    // handler.
    setEnabled(static_cast<bool>(onPressed));
    if (onPressed)
        connect(this, &QAbstractButton::clicked, this, [onPressed = std::move(onPressed)] { onPressed(); });
}

void MarketplaceGlyphButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::palette::hover);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Centres the glyph in the fixed 32 pixel button: 7 + 18 + 7 = 32.
    const QRectF box(7, 7, 18, 18);
    widgets::paintShellGlyph(painter, static_cast<widgets::ShellGlyph>(m_glyph), box, isEnabled() ? ui::palette::muted : ui::palette::faint);
}

} // namespace features::marketplaces
