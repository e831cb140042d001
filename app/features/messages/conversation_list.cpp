/*
 * Builds the message list pane: tabs, a search row and a stacked body that shows conversations,
 * announcements or the announcement archive. ConversationList redraws through refresh() on the
 * feed's changed signal, on new options and on search text; refresh() picks one page of the stack
 * and hands over to showConversations() or showAnnouncements(). Tiles are kept by id and given new
 * data in place, so a redraw doesn't rebuild rows that stay. The archive runs on its own model and
 * exists just while its tab is open. Callbacks that can outlive a widget or the feed hold a
 * QPointer and check it first.
 */
#include "features/messages/conversation_list.h"

#include "base/async.h"
#include "base/format.h"
#include "base/reported_failure.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/messages/broadcast_archive.h"
#include "domain/messages/conversation_feed.h"
#include "features/messages/messages_layout.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/shell_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace features::messages {

namespace {

// The scroll area takes ownership of the content. With a resizable widget and no horizontal bar,
// the content follows the viewport's width, so long labels have to wrap or elide instead of
// scrolling sideways.
QScrollArea* scrollOf(QWidget* content)
{
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Has to follow setWidget(), which turns auto fill on for the content; set earlier, it would
    // be undone and the content would paint over the transparent background.
    content->setAutoFillBackground(false);
    return scroll;
}

// A one pixel separator line that stretches with its row, painted by hand instead of through a
// frame or style sheet.
class Rule final : public QWidget {
public:
    explicit Rule(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ui::palette::hairline);
    }
};

/// The mark of a courier conversation: a round 32 px badge with the delivery icon in it.
class CourierBadge final : public QWidget {
public:
    explicit CourierBadge(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(32, 32);
        // The badge covers part of a clickable tile; letting mouse events through means a click on
        // it still presses the tile.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::palette::brandTint);
        painter.drawEllipse(QRectF(rect()));
        // The 18 px glyph is centred in the 32 px circle: (32 - 18) / 2 = 7 on each side.
        widgets::paintShellGlyph(painter, widgets::ShellGlyph::courier, QRectF(7, 7, 18, 18), ui::palette::brand, false);
    }
};

} // namespace

// Works on a copy, so the workspace's own center stays as it is. An announcement without a
// centerName gets the workspace center's display name, and the chosen name is written both to the
// name field and to the raw document.
cloud::Center announcementCenter(const cloud::Center& workspaceCenter, const Json& announcement)
{
    cloud::Center center = workspaceCenter;
    const QString named = core::textAt(announcement, "centerName");
    center.name = named.isEmpty() ? workspaceCenter.displayName() : named;
    // The logo reads the center's document: it takes the announcement's name too.
    center.raw = core::obj(workspaceCenter.raw);
    center.raw["name"] = core::toStd(center.name);
    return center;
}

// The publishing date wins; a null publishedAt falls back to createdAt, so an announcement without
// a publishing date still gets its date label from the record.
QString announcementDate(const Json& announcement)
{
    const Json& published = core::field(announcement, "publishedAt");
    return core::dateLabel(published.is_null() ? core::field(announcement, "createdAt") : published);
}

// --- ThreadTile --------------------------------------------------------------------------------

ThreadTile::ThreadTile(const Json& conversation, bool selected, const Json& workspaceCenter, const QString& apiBase, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("thread-") + core::textAt(conversation, "id"));
    setCursor(Qt::PointingHandCursor);
    // The fixed vertical policy makes the layout take the height from sizeHint(), so tiles don't
    // stretch when the list is short.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Badge or logo is decided here once. setConversation() changes the texts, the count and the
    // selection but not this mark, so a tile has to stay with the conversation it was built for.
    if (domain::courierConversation(conversation)) {
        auto* badge = new CourierBadge(this);
        badge->setObjectName(QStringLiteral("thread-courier-badge"));
        row->addWidget(badge, 0, Qt::AlignTop);
    } else {
        row->addWidget(new ui::CenterLogo(domain::threadCenter(workspaceCenter, conversation), apiBase, 32, this), 0, Qt::AlignTop);
    }
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* first = new QHBoxLayout();
    first->setSpacing(6);
    m_code = new ui::ElidedLabel(QString(), this);
    m_code->setFont(ui::appFont(13, QFont::Bold));
    m_code->setColour(ui::palette::ink);
    // The code takes no more width than its own text, and the name beside it has the stretch
    // factor, so spare room goes to the name.
    m_code->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    first->addWidget(m_code);
    m_name = new ui::ElidedLabel(QString(), this);
    m_name->setFont(ui::appFont(13, QFont::Medium));
    m_name->setColour(ui::palette::muted);
    first->addWidget(m_name, 1);
    m_badge = new ui::CountBadge(0, ui::palette::danger, this);
    first->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(first);
    m_preview = new ui::ElidedLabel(QString(), this);
    column->addWidget(m_preview);
    row->addLayout(column, 1);
    // Comes last because it writes into the labels and the badge created above.
    setConversation(conversation, selected);
}

// Refreshes the tile in place and may be called any number of times. The unread ceiling is settled
// first, since the badge, the preview font and the preview colour all follow from shownUnread().
void ThreadTile::setConversation(const Json& conversation, bool selected)
{
    m_conversation = conversation;
    m_selected = selected;
    const qint64 count = domain::unreadCountOf(conversation);
    // While selected, the tile remembers the lowest unread count seen and shows no more than that.
    // Opened with 3 unread it shows 3; once the count drops to 0 the ceiling is 0, so a new
    // message arriving in the open conversation (count 1) still shows 0. Deselecting clears the
    // ceiling and the real count is shown again.
    if (!selected)
        m_unreadWhenOpened.reset();
    else if (!m_unreadWhenOpened || count < *m_unreadWhenOpened)
        m_unreadWhenOpened = count;
    const qint64 unread = shownUnread();
    m_code->setText(QStringLiteral("#") + core::textAt(conversation, "displayCode"));
    m_name->setText(domain::participantName(conversation));
    // Capped at 1000000 before the narrowing cast, so a huge 64-bit count can't wrap into a wrong
    // or negative int.
    m_badge->setCount(static_cast<int>(std::min<qint64>(unread, 1000000)));
    m_badge->setVisible(unread > 0);
    m_preview->setText(previewText());
    m_preview->setFont(ui::appFont(12.5, unread > 0 ? QFont::DemiBold : QFont::Medium));
    m_preview->setColour(unread > 0 ? ui::palette::ink : ui::palette::muted);
    setAccessibleName(m_code->text() + QLatin1Char(' ') + m_name->text());
    setAccessibleDescription(previewText());
    // The selection background is drawn in paintEvent(), so a repaint is requested even when no
    // label text changed.
    update();
}

// The smaller of the real count and the ceiling kept while the tile is selected; without a
// ceiling, the real count. It reads m_conversation, so setConversation() has to store the new one
// first.
qint64 ThreadTile::shownUnread() const
{
    const qint64 count = domain::unreadCountOf(m_conversation);
    return m_unreadWhenOpened ? std::min(count, *m_unreadWhenOpened) : count;
}

QString ThreadTile::previewText() const
{
    const Json& last = core::field(m_conversation, "lastMessage");
    // The placeholder stands in when lastMessage isn't an object or its body is null, as in a
    // conversation that has no message text yet.
    if (!last.is_object() || core::field(last, "body").is_null())
        return QStringLiteral("Yeni konuşma");
    return core::textAt(last, "body");
}

QSize ThreadTile::sizeHint() const
{
    // A fixed preferred width keeps long names and previews from widening the pane; just the
    // height comes from the layout.
    return {280, layout()->sizeHint().height()};
}

// QAbstractButton leaves painting to its subclasses. Selection takes priority over hover, and the
// bottom line is painted last so that neither background covers it.
void ThreadTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_selected)
        painter.fillRect(rect(), ui::palette::brandTint);
    else if (underMouse())
        painter.fillRect(rect(), ui::palette::hover);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ui::palette::hairline);
}

/// An announcement of the list with the rule under it.
class AnnouncementRow final : public QWidget {
public:
    explicit AnnouncementRow(BroadcastTile* shown)
        : tile(shown)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(tile);
        column->addWidget(new Rule());
    }

    // Public so that the announcement list can pass new data to the tile inside the row. The row
    // owns it through the layout.
    BroadcastTile* tile;
};

// --- BroadcastTile -----------------------------------------------------------------------------

BroadcastTile::BroadcastTile(const QString& id, ReadAction read, QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_read(std::move(read))
{
    // Builds the empty frame of the tile; setAnnouncement() fills it and adds the logo and the
    // read button. An empty read action makes a tile that is just for reading, as the archive uses
    // it.
    setObjectName(QStringLiteral("broadcast-") + id);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 12, 12, 12);
    m_row->setSpacing(10);
    m_dot = new ui::ColourDot(ui::palette::hairline, this);
    m_dot->setObjectName(QStringLiteral("broadcast-dot"));
    m_dot->setFixedSize(8, 8);
    m_row->addWidget(m_dot, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(4);
    m_title = ui::plainLabel(QString(), ui::appFont(13.5, QFont::Bold), ui::palette::ink, this);
    m_title->setObjectName(QStringLiteral("broadcast-title"));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_body = ui::plainLabel(QString(), ui::appFont(13, QFont::Medium), ui::palette::ink, this);
    m_body->setObjectName(QStringLiteral("broadcast-body"));
    m_body->setWordWrap(true);
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(m_body);
    m_dateLabel = ui::plainLabel(QString(), ui::appFont(11.5, QFont::Medium), ui::palette::muted, this);
    m_dateLabel->setObjectName(QStringLiteral("broadcast-date"));
    column->addWidget(m_dateLabel);
    m_row->addLayout(column, 1);
}

// Fills the tile, and is called again for each change of the same announcement. The logo and the
// read button are made or removed as needed, while the labels are just given new text.
void BroadcastTile::setAnnouncement(const Json& announcement, const cloud::Center& workspaceCenter, const QString& apiBase)
{
    // Kept because the read button sends the announcement stored here at the time of the click,
    // not the one that was current when the button was made.
    m_announcement = announcement;
    // A tile without a read action counts as read whatever readAt says, so archive tiles get
    // neither the coloured dot nor the button.
    m_unread = static_cast<bool>(m_read) && core::field(announcement, "readAt").is_null();
    m_date = announcementDate(announcement);
    m_dot->setColour(m_unread ? ui::palette::brand : ui::palette::hairline);
    // The logo has no way to take another center: it is made again only when its center changes.
    const cloud::Center center = announcementCenter(workspaceCenter, announcement);
    if (!m_logo || center != m_logoCenter || apiBase != m_logoBase) {
        m_logoCenter = center;
        m_logoBase = apiBase;
        m_centerName = center.name;
        auto* logo = new ui::CenterLogo(center.raw, apiBase, 28, this);
        logo->setAccessibleName(m_centerName + QStringLiteral(" logosu"));
        if (m_logo) {
            // The new logo takes over the old one's place in the row before the old one is
            // dropped, so the order of dot, logo and text holds.
            m_row->replaceWidget(m_logo, logo);
            ui::dropWidget(m_logo);
        } else {
            // On the first call the row holds the dot at 0 and the text column at 1; inserting at
            // 1 puts the logo between them.
            m_row->insertWidget(1, logo, 0, Qt::AlignTop);
        }
        m_logo = logo;
    }
    m_title->setText(core::textAt(announcement, "title"));
    m_body->setText(core::textAt(announcement, "body"));
    m_dateLabel->setText(m_date);
    // The button follows the data: it appears with an unread announcement and goes when an update
    // arrives with readAt set. A click alone doesn't remove it, so after a failed request it is
    // still there to press again.
    if (m_unread && !m_ok) {
        const QPointer<BroadcastTile> self(this);
        m_ok = new ui::AppButton(
            QStringLiteral("Okudum"),
            [self] {
                if (self)
                    core::fireAndForget(runRead(self, self->m_read, self->m_announcement), QStringLiteral("announcement read"));
            },
            ui::ButtonTone::ghost, this);
        m_ok->setObjectName(QStringLiteral("broadcast-read-") + m_id);
        m_ok->setButtonSize(ui::ButtonSize::small);
        m_row->addWidget(m_ok, 0, Qt::AlignTop);
    } else if (!m_unread && m_ok) {
        m_row->removeWidget(m_ok);
        ui::dropWidget(m_ok);
        m_ok = nullptr;
    }
}

// Static, with its arguments taken by value: the action and the announcement live in the
// coroutine's frame, so they stay valid while the request runs even if the tile is destroyed
// meanwhile.
QCoro::Task<> BroadcastTile::runRead(QPointer<BroadcastTile> self, ReadAction read, Json announcement)
{
    try {
        // The call itself is inside the try as well, so an action that throws before returning its
        // task ends in the same handler as a failed wait.
        auto task = read(announcement);
        co_await std::move(task);
    } catch (...) {
        // The toast needs a living widget to attach to; if the tile has gone during the wait, none
        // is shown.
        if (self)
            ui::showToast(self, core::reportFailure(u"marking an announcement read"), ui::StatusTone::danger);
    }
}

// --- BroadcastArchive --------------------------------------------------------------------------

BroadcastArchive::BroadcastArchive(cloud::Workspace& workspace, int bottomMargin, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_model(new domain::BroadcastArchiveModel(workspace.api(), this))
    , m_bottomMargin(bottomMargin)
{
    // The stack has two pages: the scrolled list with its footer, and a holder for the loading,
    // error and empty states. Both have to exist before the first refresh(), which writes into
    // them.
    setObjectName(QStringLiteral("broadcast-archive"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);
    auto* content = new QWidget();
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, m_bottomMargin);
    outer->setSpacing(0);
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(0);
    outer->addLayout(m_rows);
    m_footer = new QWidget(content);
    m_footerRows.emplace(new QVBoxLayout(m_footer));
    outer->addWidget(m_footer);
    outer->addStretch(1);
    m_listPage = scrollOf(content);
    m_stack->addWidget(m_listPage);
    m_emptyHolder = new QWidget();
    m_empty.emplace(new QVBoxLayout(m_emptyHolder));
    m_stack->addWidget(m_emptyHolder);
    // Connected before loadMore(), so a change signalled during the first load already reaches
    // refresh().
    connect(m_model, &domain::BroadcastArchiveModel::changed, this, [this] { refresh(); });
    refresh();
    m_model->loadMore();
}

// With no records, one full-page state is shown. Otherwise new records are appended as tiles and
// the footer tells how the list goes on.
void BroadcastArchive::refresh()
{
    const auto& records = m_model->records();
    const QPointer<BroadcastArchive> self(this);
    // Shared by the error lines and the button for more records: trying again and going on are the
    // same loadMore() call. The guard matters because these widgets keep the callback.
    const auto retry = [self] {
        if (self)
            self->m_model->loadMore();
    };
    if (records.empty()) {
        // Exactly one state, with loading before error before empty. The error text is part of the
        // key, so a different message counts as a different row and gets a new error line.
        std::vector<QString> states {m_model->loading() ? QStringLiteral("loading")
                                     : m_model->error() ? QStringLiteral("error:") + *m_model->error()
                                                        : QStringLiteral("empty")};
        m_empty->sync(
            states, [](const QString& state) { return state; },
            [this, retry](const QString&) -> QWidget* {
                // Tests the model in the same order as the key above; if the two orders differ,
                // the widget built won't match its key.
                if (m_model->loading())
                    return messagesCentred(new ui::VelmoraLoadingView(64));
                if (m_model->error())
                    return new ui::ErrorLine(*m_model->error(), retry, true);
                return messagesCentred(new ui::EmptyState(QStringLiteral("Arşiv boş.")));
            },
            [](QWidget&, const QString&) {});
        m_stack->setCurrentWidget(m_emptyHolder);
        return;
    }
    // Records are only appended: add the new tiles.
    const QString apiBase = m_workspace ? m_workspace->api().baseUrl() : QString();
    const cloud::Center center = m_workspace ? m_workspace->center() : cloud::Center {};
    // m_shownRecords is the number of tiles already made. With 20 shown and 50 records, the loop
    // adds indexes 20 to 49 and leaves the first 20 alone. This holds as long as the model neither
    // reorders nor removes records.
    for (std::size_t i = m_shownRecords; i < records.size(); ++i) {
        auto* tile = new BroadcastTile(core::textAt(records[i], "id"), {});
        tile->setAnnouncement(records[i], center, apiBase);
        m_rows->addWidget(tile);
        m_rows->addWidget(new Rule());
    }
    m_shownRecords = records.size();
    std::vector<QString> footers;
    // Here the error comes before loading, unlike on the empty page. When there is no error, no
    // load running and nothing more to fetch, the list stays empty and the footer has no row.
    if (m_model->error())
        footers.push_back(QStringLiteral("error:") + *m_model->error());
    else if (m_model->loading())
        footers.push_back(QStringLiteral("loading"));
    else if (m_model->hasMore())
        footers.push_back(QStringLiteral("more"));
    m_footerRows->sync(
        footers, [](const QString& state) { return state; },
        [this, retry](const QString&) -> QWidget* {
            // Follows the order of the footer keys: error, then loading, and what remains is the
            // button for more.
            if (m_model->error())
                return new ui::ErrorLine(*m_model->error(), retry);
            auto* row = new QWidget();
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            if (m_model->loading()) {
                line->addWidget(new ui::VelmoraLoadingView(28), 0, Qt::AlignHCenter);
            } else {
                auto* more = new ui::AppButton(QStringLiteral("Daha fazla"), retry, ui::ButtonTone::ghost);
                more->setObjectName(QStringLiteral("archive-more"));
                more->setButtonSize(ui::ButtonSize::small);
                line->addWidget(more, 0, Qt::AlignHCenter);
            }
            return row;
        },
        [](QWidget&, const QString&) {});
    m_stack->setCurrentWidget(m_listPage);
}

// --- ConversationList --------------------------------------------------------------------------

ConversationList::ConversationList(domain::ConversationFeed& feed, Options options, QWidget* parent)
    : QWidget(parent)
    , m_feed(&feed)
    , m_options(std::move(options))
{
    // Lays out the fixed frame once: tabs, search row and a stack with one page for each state.
    // Later redraws switch pages and fill them, so everything refresh() touches has to be created
    // before the call at the end.
    setObjectName(QStringLiteral("conversation-list"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_tabsHolder = new QWidget(this);
    auto* tabsLayout = new QVBoxLayout(m_tabsHolder);
    tabsLayout->setContentsMargins(8, 8, 8, 4);
    m_column->addWidget(m_tabsHolder);

    m_searchRow = new QWidget(this);
    auto* searchLayout = new QVBoxLayout(m_searchRow);
    searchLayout->setContentsMargins(8, 4, 8, 4);
    searchLayout->setSpacing(6);
    const QPointer<ConversationList> self(this);
    m_searchField = new ui::AppSearchField(
        QStringLiteral("Sipariş kodu veya kişi ara"),
        [self](const QString& text) {
            if (!self)
                return;
            // Searching works on the conversations already in the feed: the text is stored and the
            // list is filtered again by refresh(), with no request from here.
            self->m_search = text;
            self->refresh();
        },
        m_searchRow);
    m_searchField->setObjectName(QStringLiteral("messages-search-field"));
    m_searchField->lineEdit()->setObjectName(QStringLiteral("messages-search"));
    m_searchField->lineEdit()->setAccessibleName(QStringLiteral("Sipariş kodu veya kişi ara"));
    searchLayout->addWidget(m_searchField);
    m_filterSlot = new QWidget(m_searchRow);
    new QVBoxLayout(m_filterSlot);
    m_filterSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_filter.emplace(static_cast<QVBoxLayout*>(m_filterSlot->layout()));
    searchLayout->addWidget(m_filterSlot);
    m_column->addWidget(m_searchRow);

    m_body = new QStackedWidget(this);
    m_loadingPage = messagesCentred(new ui::VelmoraLoadingView(64));
    m_body->addWidget(m_loadingPage);
    m_errorPage = new QWidget();
    m_error.emplace(new QVBoxLayout(m_errorPage));
    m_body->addWidget(m_errorPage);

    auto* conversations = new QWidget();
    auto* conversationsOuter = new QVBoxLayout(conversations);
    // The margin is read when the page is built; a later setOptions() with another value doesn't
    // move it.
    conversationsOuter->setContentsMargins(0, 0, 0, m_options.bottomMargin);
    conversationsOuter->setSpacing(0);
    m_conversationRows = new QVBoxLayout();
    m_conversationRows->setSpacing(0);
    conversationsOuter->addLayout(m_conversationRows);
    conversationsOuter->addStretch(1);
    m_conversationScroll = scrollOf(conversations);
    m_conversationScroll->setObjectName(QStringLiteral("messages-conversations"));
    m_body->addWidget(m_conversationScroll);
    m_conversationEmpty = new QWidget();
    auto* emptyColumn = new QVBoxLayout(m_conversationEmpty);
    // Both messages share one page, and showConversations() makes just one of them visible.
    m_noResults = new ui::EmptyState(QStringLiteral("Sonuç yok."));
    m_noConversations = new ui::EmptyState(QStringLiteral("Konuşma yok."));
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(m_noResults, 0, Qt::AlignHCenter);
    emptyColumn->addWidget(m_noConversations, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_conversationEmpty);

    auto* announcements = new QWidget();
    auto* announcementsOuter = new QVBoxLayout(announcements);
    announcementsOuter->setContentsMargins(0, 0, 0, m_options.bottomMargin);
    announcementsOuter->setSpacing(0);
    auto* announcementRows = new QVBoxLayout();
    announcementRows->setSpacing(0);
    announcementsOuter->addLayout(announcementRows);
    m_announcementRows.emplace(announcementRows);
    announcementsOuter->addStretch(1);
    m_announcementScroll = scrollOf(announcements);
    m_announcementScroll->setObjectName(QStringLiteral("messages-announcements"));
    m_body->addWidget(m_announcementScroll);
    m_announcementEmpty = messagesCentred(new ui::EmptyState(QStringLiteral("Duyuru yok.")));
    m_body->addWidget(m_announcementEmpty);
    m_archiveHolder = new QWidget();
    new QVBoxLayout(m_archiveHolder);
    m_archiveHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_archiveHolder);
    m_column->addWidget(m_body, 1);

    connect(&feed, &domain::ConversationFeed::changed, this, [this] { refresh(); });
    refresh();
}

// Replaces the whole set, so the caller passes every option, not just the changed ones. The
// callbacks of tabs, banner and tiles read m_options when they fire, so widgets that are kept use
// the new handlers straight away.
void ConversationList::setOptions(Options options)
{
    m_options = std::move(options);
    refresh();
}

void ConversationList::showTabs()
{
    const int unreadConversations = m_feed ? m_feed->unreadConversations() : 0;
    const int unreadBroadcasts = m_feed ? m_feed->unreadBroadcasts() : 0;
    // The tabs are built once; after that the selection and the two counts are set in place. The
    // ids are the tab numbers as text, and the archive tab has no count.
    if (m_tabs) {
        m_tabs->setSelected(QString::number(m_options.tab));
        m_tabs->setCount(QStringLiteral("0"), unreadConversations);
        m_tabs->setCount(QStringLiteral("1"), unreadBroadcasts);
        return;
    }
    const QPointer<ConversationList> self(this);
    std::vector<ui::FilterTabs::Tab> tabs = {
        {QStringLiteral("0"), QStringLiteral("Konuşmalar"), unreadConversations},
        {QStringLiteral("1"), QStringLiteral("Duyurular"), unreadBroadcasts},
        {QStringLiteral("2"), QStringLiteral("Arşiv"), QVariant()},
    };
    m_tabs = new ui::FilterTabs(
        std::move(tabs), QString::number(m_options.tab),
        [self](const QString& id) {
            // A click just reports the tab number. The body changes when the owner answers with
            // setOptions() carrying the new tab.
            if (self && self->m_options.onTab)
                self->m_options.onTab(id.toInt());
        },
        QStringLiteral("messages-tab-"));
    m_tabsHolder->layout()->addWidget(m_tabs);
    // Shown now, not on a later turn of the event loop.
    m_tabs->show();
}

// Decides what the body shows, in this order: the archive, loading, an error with nothing loaded,
// then the list of the chosen tab. If the feed is gone, the last drawing stays.
void ConversationList::refresh()
{
    if (!m_feed)
        return;
    showTabs();
    const int tab = m_options.tab;
    // Hides the search field together with the order filter banner, since both sit in this row and
    // apply to conversations alone.
    m_searchRow->setVisible(tab == 0);

    // The order filter banner.
    std::vector<bool> filters;
    // Zero or one entry: no order filter means no banner. The entry tells whether the filter can
    // be cleared, and as it sets the key, gaining or losing the clear handler makes a new banner.
    if (m_options.orderFilter)
        filters.push_back(static_cast<bool>(m_options.onClearFilter));
    m_filter->sync(
        filters, [](bool clearable) { return clearable ? QStringLiteral("clear") : QStringLiteral("fixed"); },
        [this](bool clearable) {
            auto* banner = new ui::InlineBanner(QStringLiteral("Yalnız bu siparişin konuşmaları"), ui::StatusTone::info);
            banner->setObjectName(QStringLiteral("messages-order-filter"));
            banner->setIcon(ui::Icon::filter);
            const QPointer<ConversationList> self(this);
            std::function<void()> clear;
            if (clearable)
                clear = [self] {
                    if (self && self->m_options.onClearFilter)
                        self->m_options.onClearFilter();
                };
            auto* all = new ui::AppButton(QStringLiteral("Tümü"), clear, ui::ButtonTone::ghost);
            all->setObjectName(QStringLiteral("messages-order-filter-all"));
            all->setButtonSize(ui::ButtonSize::small);
            banner->setAction(all);
            return banner;
        },
        [](ui::InlineBanner& banner, bool) {
            // Shown now, not on a later turn of the event loop.
            banner.show();
        });

    // Handled before the feed's loading and error states, because the archive has its own model
    // and shows its own states.
    if (tab == 2) {
        if (!m_archive) {
            m_archive = new BroadcastArchive(*m_feed->workspace(), m_options.bottomMargin);
            m_archiveHolder->layout()->addWidget(m_archive);
        }
        m_body->setCurrentWidget(m_archiveHolder);
        return;
    }
    // The archive forgets its records when the tab is left.
    if (m_archive) {
        ui::dropWidget(m_archive);
        m_archive = nullptr;
    }
    if (m_feed->loading()) {
        m_body->setCurrentWidget(m_loadingPage);
        return;
    }
    // The error page is used just when nothing has loaded. If a later reload fails, the rows
    // already there stay in view.
    if (m_feed->error() && !m_feed->loaded()) {
        // The retry callback lives in the error line, so it holds the feed weakly and does nothing
        // once the feed is gone.
        const QPointer<domain::ConversationFeed> feed = m_feed;
        m_error->syncText(*m_feed->error(), [feed](const QString& message) {
            auto* line = new ui::ErrorLine(
                message,
                [feed] {
                    if (feed)
                        feed->reload();
                },
                true);
            line->setObjectName(QStringLiteral("messages-error"));
            return line;
        });
        m_body->setCurrentWidget(m_errorPage);
        return;
    }
    if (tab == 1)
        showAnnouncements();
    else
        showConversations();
}

// Filters by order and then by search text, keeping the feed's order. Then it either lays the rows
// out again or just updates them, depending on whether the list of ids changed.
void ConversationList::showConversations()
{
    // Pointers into the feed's own list, to avoid copying the documents. They are valid for this
    // call and must not be stored.
    std::vector<const Json*> shown;
    for (const Json& conversation : m_feed->conversations()) {
        if (m_options.orderFilter && core::textAt(conversation, "orderId") != *m_options.orderFilter)
            continue;
        if (!domain::conversationMatches(conversation, m_search))
            continue;
        shown.push_back(&conversation);
    }
    if (shown.empty()) {
        // The wording depends on the search text alone: an order filter without matches and
        // without a search reads as no conversations, not as no results. The tiles and m_shownIds
        // are left as they are, so if the same ids come back, the rows are just updated.
        m_noResults->setVisible(!m_search.isEmpty());
        m_noConversations->setVisible(m_search.isEmpty());
        m_body->setCurrentWidget(m_conversationEmpty);
        return;
    }
    std::vector<QString> ids;
    for (const Json* conversation : shown)
        ids.push_back(core::textAt(*conversation, "id"));
    const auto selectedOf = [this](const QString& id) { return m_options.selectedId && *m_options.selectedId == id; };
    // The comparison includes the order, so a conversation that moves to the top also causes a new
    // layout even though no id came or went.
    if (ids != m_shownIds) {
        // Rows came or went: lay them out again, keeping the tiles that stay.
        m_shownIds = ids;
        // Empties the layout while the tiles live on in m_tiles, from where the loop below puts
        // them back in the new order.
        ui::detachItems(m_conversationRows);
        std::map<QString, QPointer<ThreadTile>> kept;
        const Json& center = m_feed->workspace()->center().raw;
        const QString apiBase = m_feed->workspace()->api().baseUrl();
        for (const Json* conversation : shown) {
            const QString id = core::textAt(*conversation, "id");
            ThreadTile* tile = nullptr;
            if (auto it = m_tiles.find(id); it != m_tiles.end() && it->second) {
                tile = it->second;
                tile->setConversation(*conversation, selectedOf(id));
            } else {
                tile = new ThreadTile(*conversation, selectedOf(id), center, apiBase);
                const QPointer<ConversationList> self(this);
                // The conversation is read from the tile at the click, so the handler gets the
                // latest data and not what the tile was created with.
                connect(tile, &QAbstractButton::clicked, this, [self, tile] {
                    if (self && self->m_options.onOpen)
                        self->m_options.onOpen(tile->conversation());
                });
            }
            m_conversationRows->addWidget(tile);
            tile->show();
            kept[id] = tile;
        }
        // Runs after kept is complete. Going from a, b, c to b, d reuses b, creates d and drops a
        // and c.
        for (auto& [id, tile] : m_tiles) {
            if (tile && !kept.count(id)) {
                ui::dropWidget(tile);
            }
        }
        m_tiles = std::move(kept);
    } else {
        // Same ids in the same order: the layout isn't touched, and each tile takes its new texts,
        // count and selection.
        for (const Json* conversation : shown) {
            const QString id = core::textAt(*conversation, "id");
            if (auto it = m_tiles.find(id); it != m_tiles.end() && it->second)
                it->second->setConversation(*conversation, selectedOf(id));
        }
    }
    m_body->setCurrentWidget(m_conversationScroll);
}

// Keeps one row for each announcement id. The builder makes a tile that knows just its id and read
// action; the update callback then fills in the announcement.
void ConversationList::showAnnouncements()
{
    const auto& announcements = m_feed->announcements();
    if (announcements.empty()) {
        m_body->setCurrentWidget(m_announcementEmpty);
        return;
    }
    const cloud::Center& center = m_feed->workspace()->center();
    const QString apiBase = m_feed->workspace()->api().baseUrl();
    // The read action stays in the tile after this call, so it holds the feed weakly. The update
    // callback captures center and apiBase by reference instead, which is valid just while sync()
    // runs.
    const QPointer<domain::ConversationFeed> feed = m_feed;
    m_announcementRows->sync(
        announcements, [](const Json& announcement) { return core::textAt(announcement, "id"); },
        [feed](const Json& announcement) {
            return new AnnouncementRow(new BroadcastTile(core::textAt(announcement, "id"), [feed](const Json& shown) -> QCoro::Task<void> {
                // The tile awaits whatever the action returns, so a task is needed here even when
                // the feed is gone.
                if (!feed)
                    return domain::markAnnouncementRead(nullptr, QString());
                return feed->markBroadcastRead(shown);
            }));
        },
        [&center, &apiBase](AnnouncementRow& row, const Json& announcement) { row.tile->setAnnouncement(announcement, center, apiBase); });
    m_body->setCurrentWidget(m_announcementScroll);
}

} // namespace features::messages
