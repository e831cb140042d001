#pragma once

// `MarketplaceConnectDialog`: connects the restaurant to one marketplace store, or changes the
// details of an existing connection, in a short guided sequence of steps per marketplace
// (Trendyol Go: account, store, check; Yemeksepeti: details, code to send, approval; Migros
// Yemek: application reference, approval). Opened only through `openMarketplaceConnect`.
//
// Credentials are typed only: the API key fields start empty, are hidden while typed, are
// emptied again after a save that sent them, and never reach a log or a toast.

#include "base/json.h"
#include "cloud/workspace.h"
#include "features/marketplaces/marketplace_operations.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class AppButton;
class AppSearchField;
class AppTextField;
class DialogFrame;
class ErrorText;
class FieldLabel;
class InlineBanner;
class WrappedText;
} // namespace ui

namespace features::marketplaces {

class MarketplaceConnectDialog final : public QWidget {
    Q_OBJECT
public:
    MarketplaceConnectDialog(cloud::Workspace* workspace, QString provider, std::optional<Json> connection, MarketplaceConnectOptions options,
                             QWidget* parent = nullptr);
    ~MarketplaceConnectDialog() override;

    [[nodiscard]] int step() const { return m_step; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool saved() const { return m_saved; }
    [[nodiscard]] bool dirty() const { return m_dirty; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<Json>& current() const { return m_current; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] ui::DialogFrame* frame() const { return m_frame; }

    /// A close request (Escape): at once when neither busy nor dirty (with the saved result
    /// when a save succeeded), else the leave step.
    void requestClose();
    /// The cancel button: asks before dropping unsaved edits; closes with the saved result.
    void leave();

private:
    class StoreRow;
    using Action = std::function<QCoro::Task<void>(QPointer<MarketplaceConnectDialog>)>;

    void build();
    QWidget* buildTgoAccount();
    QWidget* buildTgoStore();
    QWidget* buildTgoCheck();
    QWidget* buildYsDetails();
    QWidget* buildYsCode();
    QWidget* buildPresentation(const QString& key);
    QWidget* buildMigrosReference();
    void refresh();
    void refreshStores();
    void refreshSteps();
    void refreshDirty();
    void closeWith(MarketplaceConnectResult result);
    void run(Action action);
    [[nodiscard]] QStringList fieldTexts() const;
    [[nodiscard]] bool isTgo() const;
    [[nodiscard]] bool isYemeksepeti() const;
    [[nodiscard]] int stepCount() const;
    [[nodiscard]] QString stepTitle(int index) const;

    static QCoro::Task<void> runAction(QPointer<MarketplaceConnectDialog> self, Action action);
    static QCoro::Task<void> leaveSteps(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> save(QPointer<MarketplaceConnectDialog> self, Json body);
    static QCoro::Task<bool> confirmChange(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> fetchStores(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> connectTgo(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> retest(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> saveYemeksepeti(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> saveMigros(QPointer<MarketplaceConnectDialog> self);
    static QCoro::Task<void> reread(QPointer<MarketplaceConnectDialog> self);

    QPointer<cloud::Workspace> m_workspace;
    QString m_provider;
    std::optional<Json> m_current;
    bool m_addNew = false;
    std::optional<QString> m_applicationUrl;
    int m_step = 0;
    bool m_busy = false;
    bool m_saved = false;
    bool m_dirty = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    QString m_storeQuery;
    std::vector<Json> m_stores;
    std::optional<QString> m_selectedStore;
    QStringList m_initialTexts;

    ui::DialogFrame* m_frame = nullptr;
    QLabel* m_steps = nullptr;
    QWidget* m_stepRow = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::vector<QLabel*> m_stepCircles;
    std::vector<ui::WrappedText*> m_stepCaptions;
    std::optional<ui::KeyedRows<ui::ErrorText>> m_errorRow;

    ui::AppTextField* m_account = nullptr;
    ui::AppTextField* m_apiKey = nullptr;
    ui::FieldLabel* m_apiKeyCaption = nullptr;
    ui::FieldLabel* m_apiKeyOptionalCaption = nullptr;
    ui::AppTextField* m_apiSecret = nullptr;
    ui::FieldLabel* m_apiSecretCaption = nullptr;
    ui::FieldLabel* m_apiSecretOptionalCaption = nullptr;
    ui::AppTextField* m_storeId = nullptr;
    ui::AppTextField* m_prep = nullptr;
    ui::AppTextField* m_vendorCode = nullptr;
    ui::AppTextField* m_reference = nullptr;
    ui::AppSearchField* m_storeSearch = nullptr;
    QWidget* m_storeListArea = nullptr;
    QVBoxLayout* m_storeList = nullptr;
    std::optional<ui::KeyedRows<StoreRow>> m_storeRows;
    QLabel* m_storeNone = nullptr;
    std::optional<ui::KeyedRows<ui::InlineBanner>> m_checkBanner;
    QLabel* m_code = nullptr;
    ui::AppButton* m_copyCode = nullptr;
    QWidget* m_forwarded = nullptr;
    QWidget* m_codeNotReady = nullptr;
    ui::AppButton* m_codeReread = nullptr;
    std::optional<ui::KeyedRows<QWidget>> m_presentation;

    ui::AppButton* m_cancel = nullptr;
    ui::AppButton* m_fix = nullptr;
    ui::AppButton* m_retry = nullptr;
    ui::AppButton* m_primary = nullptr;
    ui::AppButton* m_reread = nullptr;
    ui::AppButton* m_done = nullptr;
};

/// Shows the dialog as a modal that a tap outside does not close, and yields how it ended.
QCoro::Task<MarketplaceConnectResult> showMarketplaceConnectDialog(QWidget* context, cloud::Workspace* workspace, QString provider,
                                                                   std::optional<Json> connection, MarketplaceConnectOptions options);

/// The address opened when a Migros Yemek application has no address of its own.
[[nodiscard]] QString migrosApplicationFallbackUrl();

} // namespace features::marketplaces
