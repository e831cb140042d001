#pragma once

// The integrations page of the shell: `IntegrationsView` keeps a page stack of its own whose
// first page is `MarketplacesHome` (the restaurant's marketplace connections with their state,
// notes and actions, the all-stores card, the entries to further marketplace pages and the
// cards for connecting marketplaces). Every marketplace page opened from here is pushed on that
// stack, so the shell around it stays in place.

#include "base/json.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace features::marketplaces {

class MarketplaceAllCard;
class MarketplaceConnectionRow;
class MarketplaceConnectionsCard;
class MarketplacePages;

class MarketplacesHome final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplacesHome(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~MarketplacesHome() override;

    /// Loads again (when shown).
    void refresh();
    /// The connection whose action runs, or "all-" + the action word of a run on all stores.
    [[nodiscard]] const std::optional<QString>& busy() const { return m_busy; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] int loads() const { return m_loads; }
    /// A write's outcome is unknown; the next answer of the cloud reloads the page.
    [[nodiscard]] bool awaitingCloud() const { return m_awaitingCloud; }

    void configure(const QString& provider, std::optional<Json> connection, bool addNew = false,
                   std::optional<QString> applicationUrl = std::nullopt);
    void openSettings(const Json& connection, const std::optional<Json>& entry);
    void setOpen(const Json& connection, bool open);
    void everywhere(const QString& action, int openCount);

    /// Waits for a page opened from here to close, then loads again.
    static QCoro::Task<void> refreshAfter(QPointer<MarketplacesHome> self, QCoro::Task<void> page);

Q_SIGNALS:
    /// A load finished (with data or an error).
    void loaded();

private:
    using Operation = std::function<QCoro::Task<bool>()>;
    void rowAction(const QString& connectionId, Operation operation);
    /// A piece of the page kept by its key: made once, shown anew on every change.
    struct Piece {
        QString key;
        std::function<QWidget*()> make;
        std::function<void(QWidget&)> show;
    };
    static void syncPieces(ui::KeyedRows<QWidget>& rows, const std::vector<Piece>& pieces);
    void redraw();
    void contentPieces(std::vector<Piece>& pieces);
    void showAllCard(MarketplaceAllCard& card, const std::vector<Json>& live, int openCount);
    void showConnections(MarketplaceConnectionsCard& card, bool compact);
    void showRow(MarketplaceConnectionRow& row, const Json& connection, bool first, bool settings);
    [[nodiscard]] std::optional<Piece> providerCard(const Json& provider, bool compact);
    static QWidget* buildProviderCard(const QString& id, bool retired, const QString& kind, const QString& name, bool compact);
    [[nodiscard]] std::optional<Json> connectionById(const QString& id) const;
    [[nodiscard]] std::optional<Json> settingsEntryOf(const QString& connectionId) const;
    QWidget* buildPageRow(const QString& key, const QString& titleKey, const QString& subtitleKey, const QString& helpKey, ui::Icon icon,
                          std::function<void()> open);
    [[nodiscard]] bool canAct() const;

    static QCoro::Task<void> load(QPointer<MarketplacesHome> self, quint64 generation);
    static QCoro::Task<void> runRowAction(QPointer<MarketplacesHome> self, QString connectionId, Operation operation);
    static QCoro::Task<void> runConfigure(QPointer<MarketplacesHome> self, QString provider, std::optional<Json> connection, bool addNew,
                                          std::optional<QString> applicationUrl);
    static QCoro::Task<void> runEverywhere(QPointer<MarketplacesHome> self, QString action, int openCount);
    static QCoro::Task<void> runSetOpen(QPointer<MarketplacesHome> self, Json connection, bool open);

    cloud::Workspace& m_workspace;
    quint64 m_generation = 0;
    int m_loads = 0;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    std::vector<Json> m_providers;
    std::vector<Json> m_connections;
    std::optional<Json> m_settings;
    std::optional<QString> m_busy;
    std::optional<std::vector<Json>> m_results;
    /// Counts the changes of `m_results`: the result lines are made again only for a new one.
    int m_resultsRevision = 0;
    /// Open stores of the last drawing, read when an action on all stores runs.
    int m_openCount = 0;
    std::map<QString, bool> m_pendingSwitches;
    /// The message of a store switch whose write failed, by connection, until the next load.
    std::map<QString, QString> m_failedSwitches;
    /// A write went out and no answer came back: the cloud may have applied it. The page loads
    /// again as soon as the cloud answers the workspace.
    bool m_awaitingCloud = false;
    std::optional<QDateTime> m_cloudAnsweredAt;
    bool m_online = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_list = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_pieces;
};

/// The shell's integrations page.
class IntegrationsView final : public QWidget {
    Q_OBJECT
public:
    /// `initialRequest`: an open request the shell already holds; answered after the first frame.
    IntegrationsView(cloud::Workspace& workspace, std::optional<Json> initialRequest = std::nullopt, QWidget* parent = nullptr);

    /// Opens one connection's settings page ({connectionId, label, connection}) on the page
    /// stack, above the home; nothing for an empty request or while the page is not shown.
    void openRequested(const std::optional<Json>& request);
    /// Leads back to the marketplaces home from any page opened over it.
    void showHome();
    [[nodiscard]] MarketplacesHome* home() const { return m_home; }
    [[nodiscard]] MarketplacePages* pages() const { return m_pages; }

private:
    cloud::Workspace& m_workspace;
    MarketplacePages* m_pages;
    MarketplacesHome* m_home;
};

} // namespace features::marketplaces
