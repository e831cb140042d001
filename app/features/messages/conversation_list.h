#pragma once

// The list side of the messages screens: tabs "Konuşmalar", "Duyurular", "Arşiv", the search,
// the order filter banner, the conversation tiles, the announcement tiles and the archive.

#include "base/json.h"
#include "cloud/center.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class BroadcastArchiveModel;
class ConversationFeed;
} // namespace domain

namespace ui {
class AppButton;
class AppSearchField;
class ColourDot;
class CountBadge;
class ElidedLabel;
class ErrorLine;
class FilterTabs;
class InlineBanner;
} // namespace ui

namespace features::messages {

class AnnouncementRow;

/// One conversation: participant mark, "#code", the participant, the unread count and the last
/// message; keyed "thread-" + id.
class ThreadTile final : public QAbstractButton {
    Q_OBJECT
public:
    ThreadTile(const Json& conversation, bool selected, const Json& workspaceCenter, const QString& apiBase, QWidget* parent = nullptr);
    void setConversation(const Json& conversation, bool selected);
    [[nodiscard]] const Json& conversation() const { return m_conversation; }
    [[nodiscard]] bool selected() const { return m_selected; }
    /// The count the badge shows (0: hidden).
    [[nodiscard]] qint64 shownUnread() const;
    [[nodiscard]] QString previewText() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Json m_conversation;
    bool m_selected = false;
    /// The unread count when the conversation was opened (lowered as it is read): replies that
    /// arrive while the user reads the conversation do not raise its badge.
    std::optional<qint64> m_unreadWhenOpened;
    ui::ElidedLabel* m_code;
    ui::ElidedLabel* m_name;
    ui::CountBadge* m_badge;
    ui::ElidedLabel* m_preview;
};

/// One announcement; with a read action while unread it offers "Okudum". Made once per
/// announcement and shown again in place when the announcement changes (read elsewhere, edited).
class BroadcastTile final : public QWidget {
    Q_OBJECT
public:
    using ReadAction = std::function<QCoro::Task<void>(const Json& announcement)>;
    BroadcastTile(const QString& id, ReadAction read, QWidget* parent = nullptr);
    void setAnnouncement(const Json& announcement, const cloud::Center& workspaceCenter, const QString& apiBase);
    [[nodiscard]] bool unread() const { return m_unread; }
    [[nodiscard]] QString dateText() const { return m_date; }
    [[nodiscard]] QString centerName() const { return m_centerName; }

private:
    static QCoro::Task<> runRead(QPointer<BroadcastTile> self, ReadAction read, Json announcement);

    QString m_id;
    ReadAction m_read;
    Json m_announcement;
    bool m_unread = false;
    QString m_date;
    QString m_centerName;
    cloud::Center m_logoCenter;
    QString m_logoBase;
    QHBoxLayout* m_row;
    ui::ColourDot* m_dot;
    QWidget* m_logo = nullptr;
    QLabel* m_title;
    QLabel* m_body;
    QLabel* m_dateLabel;
    QPointer<ui::AppButton> m_ok;
};

/// The announcement's center record for its logo: the workspace center named after the
/// announcement's `centerName`, or the center's display name.
[[nodiscard]] cloud::Center announcementCenter(const cloud::Center& workspaceCenter, const Json& announcement);
/// `dateLabel` of `publishedAt`, else of `createdAt`.
[[nodiscard]] QString announcementDate(const Json& announcement);

/// Earlier announcements, 30 at a time.
class BroadcastArchive final : public QWidget {
    Q_OBJECT
public:
    BroadcastArchive(cloud::Workspace& workspace, int bottomMargin, QWidget* parent = nullptr);
    [[nodiscard]] domain::BroadcastArchiveModel* model() const { return m_model; }

private:
    void refresh();

    QPointer<cloud::Workspace> m_workspace;
    domain::BroadcastArchiveModel* m_model;
    int m_bottomMargin;
    QStackedWidget* m_stack;
    QWidget* m_listPage;
    QVBoxLayout* m_rows;
    QWidget* m_footer = nullptr;
    QWidget* m_emptyHolder = nullptr;
    std::size_t m_shownRecords = 0;
    // The one footer line and the one page of an empty archive, kept by what they say.
    std::optional<ui::KeyedRows<QWidget>> m_footerRows;
    std::optional<ui::KeyedRows<QWidget>> m_empty;
};

class ConversationList final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int tab = 0;
        std::function<void(int)> onTab;
        std::optional<QString> selectedId;
        std::optional<QString> orderFilter;
        std::function<void(const Json&)> onOpen;
        std::function<void()> onClearFilter;
        int bottomMargin = 0;
    };
    ConversationList(domain::ConversationFeed& feed, Options options, QWidget* parent = nullptr);

    /// New inputs from the owner; the widgets are updated in place.
    void setOptions(Options options);
    [[nodiscard]] const Options& options() const { return m_options; }
    [[nodiscard]] QString searchText() const { return m_search; }

private:
    void refresh();
    void showTabs();
    void showConversations();
    void showAnnouncements();

    QPointer<domain::ConversationFeed> m_feed;
    Options m_options;
    QString m_search;
    QVBoxLayout* m_column;
    QWidget* m_tabsHolder;
    ui::FilterTabs* m_tabs = nullptr;
    QWidget* m_searchRow;
    ui::AppSearchField* m_searchField;
    QWidget* m_filterSlot;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_filter;
    QStackedWidget* m_body;
    QWidget* m_loadingPage;
    QWidget* m_errorPage;
    std::optional<ui::KeyedRows<ui::ErrorLine>> m_error;
    QScrollArea* m_conversationScroll;
    QVBoxLayout* m_conversationRows;
    std::vector<QString> m_shownIds;
    std::map<QString, QPointer<ThreadTile>> m_tiles;
    QWidget* m_conversationEmpty;
    QWidget* m_noResults;
    QWidget* m_noConversations;
    QScrollArea* m_announcementScroll;
    // One row (the tile and its rule) per announcement.
    std::optional<ui::KeyedRows<AnnouncementRow>> m_announcementRows;
    QWidget* m_announcementEmpty;
    QPointer<BroadcastArchive> m_archive;
    QWidget* m_archiveHolder;
};

} // namespace features::messages
