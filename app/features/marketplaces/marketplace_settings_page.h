#pragma once

// `MarketplaceSettingsPage`: the settings of one marketplace connection: the store's state with
// pause, close and reopen; the weekly working hours (through the editor of the page slots); the
// delivery time and areas; the way into the connection's menu; the payment methods; and the
// connection itself (state, identifiers, check, update, disconnect, remove). Every section is
// shown only when the connection's capabilities allow it; otherwise one explaining line takes
// its place.

#include "base/json.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace features::marketplaces {

class MarketplaceLiveRead;
class MarketplacePageHeading;
class MarketplaceReadLine;

class MarketplaceSettingsPage final : public QWidget {
    Q_OBJECT
public:
    MarketplaceSettingsPage(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label, std::optional<Json> connection,
                            QWidget* parent = nullptr);
    ~MarketplaceSettingsPage() override;

    [[nodiscard]] MarketplaceLiveRead& live() const { return *m_live; }
    [[nodiscard]] const std::optional<QString>& busy() const { return m_busy; }
    [[nodiscard]] const std::optional<Json>& connection() const { return m_connection; }
    [[nodiscard]] QString label() const;

private:
    using PageAction = std::function<QCoro::Task<void>()>;
    void refresh();
    void rebuildSection(const QString& name, const std::string& signature, const std::function<QWidget*()>& build);
    QWidget* buildStatus();
    QWidget* buildWorkingHours();
    QWidget* buildDelivery();
    QWidget* buildMenu();
    QWidget* buildPayments();
    QWidget* buildConnection();
    [[nodiscard]] QString provider() const;
    [[nodiscard]] QString connectionProvider() const;
    [[nodiscard]] bool actionsEnabled() const;
    [[nodiscard]] std::optional<QString> unavailable(const QString& section) const;
    [[nodiscard]] QString settingsPath() const;

    void pause(const QString& duration);
    void closeStore();
    void resume();
    void saveDeliveryTime(int minimum, int maximum);
    void checkConnection();
    void updateDetails();
    void disconnect();
    void remove();

    static QCoro::Task<bool> run(QPointer<MarketplaceSettingsPage> self, QString name, PageAction action);
    static QCoro::Task<void> runState(QPointer<MarketplaceSettingsPage> self, QString name, QString path, Json body, bool ask);
    static QCoro::Task<void> stateChanged(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> reloadConnection(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> runDeliveryTime(QPointer<MarketplaceSettingsPage> self, int minimum, int maximum);
    static QCoro::Task<void> runCheck(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> runUpdate(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> runDisconnect(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> runRemove(QPointer<MarketplaceSettingsPage> self);
    static QCoro::Task<void> writeSwitch(QPointer<MarketplaceSettingsPage> self, QString path, QString list, QString idKey, QString id, QString flag,
                                         bool value);
    static QCoro::Task<void> writeWorkingHours(QPointer<MarketplaceSettingsPage> self, Json days);

    cloud::Workspace& m_workspace;
    QString m_connectionId;
    std::optional<QString> m_label;
    std::optional<Json> m_connection;
    MarketplaceLiveRead* m_live;
    std::optional<QString> m_busy;
    std::optional<int> m_chosenMin;
    std::optional<int> m_chosenMax;

    MarketplacePageHeading* m_heading = nullptr;
    MarketplaceReadLine* m_readLine = nullptr;
    QWidget* m_loadingView = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_card = nullptr;
    QVBoxLayout* m_cardColumn = nullptr;
    std::map<QString, QWidget*> m_slots;
    std::map<QString, std::string> m_signatures;
};

/// Pushes the settings page of one connection on the marketplace page stack; completes when
/// the page is popped.
QCoro::Task<void> showMarketplaceSettings(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<Json> connection,
                                          std::optional<QString> label);

} // namespace features::marketplaces
