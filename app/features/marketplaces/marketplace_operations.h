#pragma once

// The operations on one marketplace connection that the marketplaces home and the connection
// settings page share: open the connect dialog, test, remove, disconnect, open or close the
// store, end a pause, copy a text; the state pill; the run on all stores with its result list
// and its control. Each asks before harmful writes, writes once through `Workspace::mutate`,
// reports the outcome as a toast and answers whether the caller should reload. Answers that
// arrive after the calling screen closed show nothing and answer false.

#include "base/json.h"
#include "base/status_tone.h"
#include "domain/marketplace_contracts.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QMenu;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace ui {
class AppButton;
class StatusPill;
} // namespace ui

namespace features::marketplaces {

/// How the connect dialog ended: left without a save (`none`), finished or left after a save
/// (`saved`), or closed by itself after a version conflict (`conflict`).
enum class MarketplaceConnectResult { none, saved, conflict };

struct MarketplaceConnectOptions {
    /// The supplier id a new Trendyol Go connection starts with.
    std::optional<QString> accountPrefill;
    /// A further store of a marketplace that already has one.
    bool addNew = false;
    /// The address of the Migros Yemek application form.
    std::optional<QString> applicationUrl;
};

QCoro::Task<MarketplaceConnectResult> openMarketplaceConnect(QWidget* context, cloud::Workspace* workspace, QString provider,
                                                             std::optional<Json> connection, MarketplaceConnectOptions options = {});
QCoro::Task<bool> checkMarketplaceConnection(QWidget* context, cloud::Workspace* workspace, Json connection);
/// `onStart` runs after the user confirmed and before the write.
QCoro::Task<bool> removeMarketplaceConnection(QWidget* context, cloud::Workspace* workspace, Json connection, std::function<void()> onStart = {});
QCoro::Task<bool> disableMarketplaceConnection(QWidget* context, cloud::Workspace* workspace, Json connection, std::function<void()> onStart = {});
/// How a write that was sent failed: its message, and whether the cloud may still have applied it
/// (no answer came: a timeout, a broken connection, a server error).
struct MarketplaceWriteFailure {
    QString message;
    bool outcomeUnknown = false;
};

/// Whether the cloud may have applied a write that failed this way.
[[nodiscard]] bool marketplaceWriteOutcomeUnknown(const std::exception_ptr& error);

/// Closing asks first (with the connection's label in the title); opening asks nothing. A failure
/// of the write is shown as a toast and, when `failure` is given, also written there.
QCoro::Task<bool> setMarketplaceStoreOpen(QWidget* context, cloud::Workspace* workspace, Json connection, bool open,
                                          std::shared_ptr<std::optional<MarketplaceWriteFailure>> failure = {});
QCoro::Task<bool> resumeMarketplaceConnection(QWidget* context, cloud::Workspace* workspace, Json connection);
/// Puts the text on the clipboard and, while the screen is shown, toasts "Kopyalandı.".
void copyMarketplaceText(QWidget* context, const QString& text);

/// The pill of a presentation: its label in its tone ("success", "warning", "danger", "info";
/// any other word neutral), keyed `key`.
[[nodiscard]] ui::StatusPill* marketplaceStatePill(const domain::MarketplaceConnectionPresentation& presentation, const QString& key);
/// The tone of a presentation's pill (for a pill kept and shown again).
[[nodiscard]] core::StatusTone marketplaceStateTone(const domain::MarketplaceConnectionPresentation& presentation);

/// Opens, closes or pauses the stores of all marketplaces through one cloud write; asks before
/// every action but "OPEN". None when the user declined or the screen went away; raises
/// `ApiException` when the write fails.
QCoro::Task<std::optional<std::vector<Json>>> runAllMarketplaces(QWidget* context, cloud::Workspace* workspace, QString action, int closeCount,
                                                                 std::function<void()> onStart);

/// The result records of a multi-connection write, one line each: a tick or a cross and the text.
class MarketplaceResultLines final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplaceResultLines(const std::vector<Json>& results, QWidget* parent = nullptr);
    /// Shows the records of another write on the lines already there (one per place).
    void setResults(const std::vector<Json>& results);

private:
    std::optional<ui::KeyedRows<QWidget>> m_lines;
};

/// Shows the records of the last write on `lines`: made in `column` with the first records (named
/// `name`), shown again with the next ones, hidden while there are none.
void showMarketplaceResults(QPointer<MarketplaceResultLines>& lines, QBoxLayout* column, const std::vector<Json>* results, const QString& name = {});

/// The open, close and pause-all control. Keeps no state: its owner decides the flags, tracks
/// the running action and runs `runAllMarketplaces` in `onRun`.
class MarketplaceAllStatusControls final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool canClose = false;
        bool canOpen = false;
        bool canPause = false;
        bool enabled = false;
        std::optional<QString> running;
        std::function<void(const QString& action)> onRun;
        QString keyPrefix;
    };
    explicit MarketplaceAllStatusControls(Options options, QWidget* parent = nullptr);
    [[nodiscard]] QMenu* menu() const { return m_menu; }
    /// Shows new flags on the buttons already there; the open button is made when first offered.
    void setOptions(Options options);

private:
    Options m_options;
    ui::AppButton* m_close = nullptr;
    ui::AppButton* m_open = nullptr;
    QMenu* m_menu = nullptr;
    bool m_menuPause = false;
};

} // namespace features::marketplaces
