#pragma once

// `MarketplaceSettingsPage`: the settings of one marketplace connection: the store's state with
// pause, close and reopen; the weekly working hours (through the editor of the page slots); the
// delivery time and areas; the way into the connection's menu; the payment methods; and the
// connection itself (state, identifiers, check, update, disconnect, remove). Every section is
// shown only when the connection's capabilities allow it; otherwise one explaining line takes
// its place.

#include "base/json.h"
#include "cloud/marketplace_connection.h"
#include "ui/keyed_rows.h"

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

namespace ui {
class StatusPill;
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
    [[nodiscard]] const std::optional<cloud::MarketplaceConnection>& connection() const { return m_connection; }
    [[nodiscard]] QString label() const;

private:
    using PageAction = std::function<QCoro::Task<void>()>;

    /// A section's place in the card: the one form it shows now (another form only when the
    /// connection's capabilities change what the section holds) and the pieces of that form,
    /// both kept by key and updated in place.
    struct Slot {
        QWidget* holder = nullptr;
        std::optional<ui::KeyedRows<QWidget>> form;
        std::optional<ui::KeyedRows<QWidget>> pieces;
    };
    /// Rows kept inside a piece of a form, for as long as that piece lives.
    struct KeptRows {
        QPointer<QWidget> owner;
        std::optional<ui::KeyedRows<QWidget>> rows;
    };

    void refresh();
    void placeSlot(Slot& slot);
    /// Shows the form `key` of `slot` (made by `make` when the key is new; none hides the
    /// section) and answers it.
    QWidget* showForm(Slot& slot, const std::optional<QString>& key, const std::function<QWidget*()>& make);
    void showTop();
    void showStatus();
    void showWorkingHours();
    void showDelivery();
    void showMenu();
    void showPayments();
    void showConnection();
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
    std::optional<cloud::MarketplaceConnection> m_connection;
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
    QWidget* m_errorHolder = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_error;
    QWidget* m_top = nullptr;
    QWidget* m_storeName = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_failure;
    Slot m_status;
    ui::StatusPill* m_statePill = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_stateButtons;
    Slot m_workingHours;
    Slot m_delivery;
    Slot m_menu;
    Slot m_payment;
    KeptRows m_paymentOnline;
    KeptRows m_paymentDoor;
    Slot m_connectionSlot;
    KeptRows m_connectionHead;
    KeptRows m_connectionFacts;
    KeptRows m_connectionButtons;
};

/// Pushes the settings page of one connection on the marketplace page stack; completes when
/// the page is popped.
QCoro::Task<void> showMarketplaceSettings(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<Json> connection,
                                          std::optional<QString> label);

} // namespace features::marketplaces
