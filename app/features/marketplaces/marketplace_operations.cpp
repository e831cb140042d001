/*
 * Coroutines that change marketplace connections in the cloud, plus the widgets that show a
 * connection's state and the results of a write to all stores. A typical operation guards its
 * pointers, asks for confirmation where the write takes something off sale, builds a path, sends
 * the body through `marketplaceWrite` and turns a failure into a toast. The returned bool tells
 * the caller whether to reload, so a version conflict answers true although the write failed.
 * `runAllMarketplaces` differs: it returns the result records and lets exceptions reach its
 * caller. `MarketplaceAllStatusControls` passes the chosen action to its owner, and
 * `showMarketplaceResults` displays the records.
 */
#include "features/marketplaces/marketplace_operations.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/reported_failure.h"
#include "cloud/workspace.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_connect_dialog.h"
#include "features/marketplaces/marketplace_frame.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/popup_menu.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace features::marketplaces {

namespace {

// The guarded pointer is tested at the moment of showing, because the callers get here after a
// suspension during which the widget may have been destroyed. In that case the message is dropped.
void errorToast(const QPointer<QWidget>& context, const QString& message)
{
    if (context)
        ui::showToast(context, message, ui::StatusTone::danger);
}

} // namespace

QCoro::Task<MarketplaceConnectResult> openMarketplaceConnect(QWidget* context, cloud::Workspace* workspace, QString provider,
                                                             std::optional<Json> connection, MarketplaceConnectOptions options)
{
    auto shown = showMarketplaceConnectDialog(context, workspace, std::move(provider), std::move(connection), std::move(options));
    co_return co_await std::move(shown);
}

// Answers true for a completed test, even when its outcome is a bad one, and for a version
// conflict, since both mean that the caller's copy of the connection may be out of date. Other
// failures answer false.
QCoro::Task<bool> checkMarketplaceConnection(QWidget* contextWidget, cloud::Workspace* workspacePtr, Json connection)
{
    // The raw pointers are wrapped before the first suspension. A `QPointer` becomes null when its
    // object is destroyed, so the code after each `co_await` can test it where the raw pointer
    // would dangle.
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    if (!workspace)
        co_return false;
    std::exception_ptr error;
    Json answer;
    try {
        const QString path = domain::marketplaceConnectionPath(*workspace, connection, QStringLiteral("test"));
        auto task = marketplaceWrite(workspace, path, domain::connectionMutationBody(connection, Json::object()));
        answer = co_await std::move(task);
    } catch (...) {
        // Holding the exception lets the handling below run outside the handler, with the
        // exception object kept alive by the pointer.
        error = std::current_exception();
    }
    if (error) {
        if (!context)
            co_return false;
        // The conflict has its own message and skips `reportFailure`; answering true makes the
        // caller fetch the current connection before the user tries again.
        if (domain::isConnectionConflict(error)) {
            ui::showToast(context, domain::connectionConflictMessage(), ui::StatusTone::danger);
            co_return true;
        }
        errorToast(context, core::reportFailure(u"marketplace connection test", error));
        co_return false;
    }
    if (context) {
        // A test can reach the cloud and still report a problem with the connection. That case
        // arrives here as an answer, not as an exception, and `danger` carries it to the notice.
        const domain::MarketplaceTestOutcome outcome = domain::marketplaceTestOutcome(answer);
        ui::notice(context, outcome.message, outcome.danger);
    }
    co_return true;
}

// Confirms, calls `onStart`, writes, then starts a refresh of the home status. Declining answers
// false before `onStart` runs, so a caller may use `onStart` to show a busy state without having
// to undo it after a cancel.
QCoro::Task<bool> removeMarketplaceConnection(QWidget* contextWidget, cloud::Workspace* workspacePtr, Json connection, std::function<void()> onStart)
{
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    ui::ConfirmRequest ask {domain::mpText(QStringLiteral("removeTitle")), domain::mpText(QStringLiteral("removeBody")),
                            domain::mpText(QStringLiteral("removeConnection")), true};
    auto asking = ui::DialogService::current().confirm(contextWidget, ask);
    const bool confirmed = co_await std::move(asking);
    // The dialog can stay open for any length of time, so both objects are tested again before
    // `*workspace` is dereferenced below.
    if (!confirmed || !context || !workspace)
        co_return false;
    if (onStart)
        onStart();
    try {
        const QString path = domain::marketplaceConnectionPath(*workspace, connection, QStringLiteral("remove"));
        // The body holds just the reason and does not go through `connectionMutationBody`, unlike
        // the test and disable writes. There is accordingly no conflict branch in the handler.
        auto task = marketplaceWrite(workspace, path, Json {{"reason", core::toStd(domain::mpText(QStringLiteral("removeReason")))}});
        co_await std::move(task);
    } catch (...) {
        errorToast(context, core::reportFailure(u"marketplace connection removal"));
        co_return false;
    }
    if (!context)
        co_return false;
    // The refresh is not awaited: the caller gets its answer at once, and the outcome of the
    // refresh does not change it.
    if (workspace)
        core::fireAndForget(workspace->refreshHomeStatus(), QStringLiteral("marketplace home status"));
    co_return true;
}

// Same order as the removal, but the body is built from the connection by
// `connectionMutationBody`, and a version conflict is told apart from other failures and answers
// true so that the caller reloads.
QCoro::Task<bool> disableMarketplaceConnection(QWidget* contextWidget, cloud::Workspace* workspacePtr, Json connection, std::function<void()> onStart)
{
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    ui::ConfirmRequest ask {domain::mpText(QStringLiteral("disconnectTitle")), domain::mpText(QStringLiteral("disconnectBody")),
                            domain::mpText(QStringLiteral("disconnect")), true};
    auto asking = ui::DialogService::current().confirm(contextWidget, ask);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !context || !workspace)
        co_return false;
    if (onStart)
        onStart();
    std::exception_ptr error;
    try {
        const QString path = domain::marketplaceConnectionPath(*workspace, connection, QStringLiteral("disable"));
        Json body = domain::connectionMutationBody(connection, Json {{"reason", core::toStd(domain::mpText(QStringLiteral("disconnectReason")))}});
        auto task = marketplaceWrite(workspace, path, std::move(body));
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    // Tested before the error is looked at, so once the screen is gone neither a conflict nor any
    // other failure is reported.
    if (!context)
        co_return false;
    if (error) {
        if (domain::isConnectionConflict(error)) {
            ui::showToast(context, domain::connectionConflictMessage(), ui::StatusTone::danger);
            co_return true;
        }
        errorToast(context, core::reportFailure(u"marketplace connection disable", error));
        co_return false;
    }
    co_return true;
}

// Rethrowing is how the type behind an `exception_ptr` is found. Status 503 gives true, since the
// server may have failed after applying the write; 409 gives false, since the server answered with
// a refusal. Status 0 gives true only with the code "TIMEOUT" or "NETWORK". A null pointer and
// exceptions of other types give false.
bool marketplaceWriteOutcomeUnknown(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const core::ApiException& failure) {
        if (failure.statusCode() >= 500)
            return true;
        return failure.statusCode() == 0 && (failure.code() == QLatin1String("TIMEOUT") || failure.code() == QLatin1String("NETWORK"));
    } catch (...) {
        return false;
    }
    return false;
}

// `failure` is shared because the coroutine may outlive the frame that started it. It is written
// only when the write throws, so a caller that passes it empty can tell a declined dialog (false,
// still empty) from a failed write (false, filled).
QCoro::Task<bool> setMarketplaceStoreOpen(QWidget* contextWidget, cloud::Workspace* workspacePtr, Json connection, bool open,
                                          std::shared_ptr<std::optional<MarketplaceWriteFailure>> failure)
{
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    if (!workspace)
        co_return false;
    // Only closing suspends here. When opening, nothing runs between the workspace test above and
    // its use below, so that one test is enough.
    if (!open) {
        ui::ConfirmRequest ask {domain::mpText(QStringLiteral("closeOneTitle"), Json {{"label", core::toStd(domain::connectionLabel(connection))}}),
                                domain::mpText(QStringLiteral("closeOneBody")), domain::mpText(QStringLiteral("close")), true};
        auto asking = ui::DialogService::current().confirm(contextWidget, ask);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed || !context || !workspace)
            co_return false;
    }
    try {
        const QString path = domain::marketplaceConnectionPath(*workspace, connection, QStringLiteral("store-status"));
        auto task = marketplaceWrite(workspace, path, Json {{"open", open}});
        co_await std::move(task);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString message = core::reportFailure(u"marketplace store status", error);
        // Filled before the toast and regardless of `context`, so the caller learns of the failure
        // even when there is no widget left to show it on.
        if (failure)
            *failure = MarketplaceWriteFailure {message, marketplaceWriteOutcomeUnknown(error)};
        errorToast(context, message);
        co_return false;
    }
    co_return true;
}

// Ends a pause without asking. The path is the connection's settings path with "/resume" added,
// and the body is an empty object: the id in the path is all that is taken from `connection`.
QCoro::Task<bool> resumeMarketplaceConnection(QWidget* contextWidget, cloud::Workspace* workspacePtr, Json connection)
{
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    try {
        if (!workspace)
            co_return false;
        const QString path = domain::marketplaceConnectionSettingsPath(*workspace, core::textAt(connection, "id")) + QStringLiteral("/resume");
        auto task = marketplaceWrite(workspace, path, Json::object());
        co_await std::move(task);
    } catch (...) {
        errorToast(context, core::reportFailure(u"marketplace connection resume"));
        co_return false;
    }
    co_return true;
}

// `context` is needed for the toast alone; with a null one the text is still copied.
void copyMarketplaceText(QWidget* context, const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (context)
        ui::showToast(context, QStringLiteral("Kopyalandı."), ui::StatusTone::success);
}

// The tone starts neutral and changes only on an exact match, so an unknown or empty word stays
// neutral.
core::StatusTone marketplaceStateTone(const domain::MarketplaceConnectionPresentation& presentation)
{
    ui::StatusTone tone = ui::StatusTone::neutral;
    if (presentation.tone == QLatin1String("success"))
        tone = ui::StatusTone::success;
    else if (presentation.tone == QLatin1String("warning"))
        tone = ui::StatusTone::warning;
    else if (presentation.tone == QLatin1String("danger"))
        tone = ui::StatusTone::danger;
    else if (presentation.tone == QLatin1String("info"))
        tone = ui::StatusTone::info;
    return tone;
}

// The pill is created without a parent, so the caller has to put it in a layout or give it a
// parent, which then owns it. `key` becomes the object name by which it can be found.
ui::StatusPill* marketplaceStatePill(const domain::MarketplaceConnectionPresentation& presentation, const QString& key)
{
    auto* pill = new ui::StatusPill(presentation.label, marketplaceStateTone(presentation));
    pill->setObjectName(key);
    pill->setAccessibleName(presentation.label);
    return pill;
}

// There is no handler here: a failed write leaves through the returned task, so the awaiting code
// must catch it and clear whatever `onStart` set. `closeCount` serves only the text of the
// confirmation.
QCoro::Task<std::optional<std::vector<Json>>> runAllMarketplaces(QWidget* contextWidget, cloud::Workspace* workspacePtr, QString action,
                                                                 int closeCount, std::function<void()> onStart)
{
    QPointer<QWidget> context(contextWidget);
    QPointer<cloud::Workspace> workspace(workspacePtr);
    // Pause durations come through here as well as "CLOSE", so they get the same confirmation and
    // the same texts.
    if (action != QLatin1String("OPEN")) {
        ui::ConfirmRequest ask {domain::mpText(QStringLiteral("closeAllTitle")),
                                domain::mpText(QStringLiteral("closeAllBody"), Json {{"count", closeCount}}), domain::mpText(QStringLiteral("close")),
                                true};
        auto asking = ui::DialogService::current().confirm(contextWidget, ask);
        const bool confirmed = co_await std::move(asking);
        if (!confirmed)
            co_return std::nullopt;
    }
    // Covers both routes: "OPEN", which skipped the dialog, and a confirmed close, during which
    // the screen or workspace may have gone.
    if (!context || !workspace)
        co_return std::nullopt;
    if (onStart)
        onStart();
    const domain::MarketplaceAllStoresWrite target = domain::marketplaceAllStoresWrite(*workspace, action);
    auto task = marketplaceWrite(workspace, target.path, target.body);
    const Json answer = co_await std::move(task);
    // Reached only after a successful write. The workspace is tested again because the write
    // suspended.
    if (workspace)
        core::fireAndForget(workspace->refreshHomeStatus(), QStringLiteral("marketplace home status"));
    co_return domain::marketplaceResults(answer);
}

// ----- result lines --------------------------------------------------------------------------------

MarketplaceResultLines::MarketplaceResultLines(const std::vector<Json>& results, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("marketplace-results"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_lines.emplace(column);
    setResults(results);
}

// Rows are keyed by position, not by connection: three results use the keys "0", "1" and "2", and
// the next write's first result is shown on row "0" whichever store it belongs to. The second
// function builds a bare row and the third fills it, so everything that depends on a result must
// be set in the third.
void MarketplaceResultLines::setResults(const std::vector<Json>& results)
{
    std::vector<int> places;
    for (int index = 0; index < int(results.size()); ++index)
        places.push_back(index);
    m_lines->sync(
        places, [](int index) { return QString::number(index); },
        [this](int index) -> QWidget* {
            auto* row = new QWidget(this);
            row->setObjectName(QStringLiteral("marketplace-result-") + QString::number(index));
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            // The tick and its colour are only starting values; the filling function below sets
            // both from the result.
            line->addWidget(new ui::IconView(ui::Icon::check, 15, ui::palette::brand, row));
            auto* text = new ui::ElidedLabel(QString(), row);
            text->setObjectName(QStringLiteral("marketplace-result-text"));
            text->setFont(ui::appFont(12, QFont::Normal));
            line->addWidget(text, 1);
            return row;
        },
        [&results](QWidget& row, int index) {
            const Json& result = results[size_t(index)];
            const Json& okValue = core::field(result, "ok");
            // The type is tested first because `get<bool>` throws on a value that is not a
            // boolean. Only a real `true` counts as success: 1 or the string "true" shows the
            // cross.
            const bool ok = okValue.is_boolean() && okValue.get<bool>();
            // Found by type alone, which works while the row holds a single icon. A second
            // `IconView` in the row would need object names, as the text label has.
            auto* icon = row.findChild<ui::IconView*>();
            icon->setIcon(ok ? ui::Icon::check : ui::Icon::close);
            icon->setColour(ok ? ui::palette::brand : ui::palette::danger);
            auto* text = row.findChild<ui::ElidedLabel*>(QStringLiteral("marketplace-result-text"));
            text->setText(domain::marketplaceResultText(result));
            text->setColour(ok ? ui::palette::muted : ui::palette::danger);
            text->setAccessibleName(text->text());
        });
}

// ----- all-status control ----------------------------------------------------------------------------

MarketplaceAllStatusControls::MarketplaceAllStatusControls(Options options, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_menu = new QMenu(this);
    m_menu->setObjectName(options.keyPrefix + QStringLiteral("-close-menu"));
    m_close = new ui::AppButton(domain::mpText(QStringLiteral("close")), {}, ui::ButtonTone::secondary);
    m_close->setObjectName(options.keyPrefix + QStringLiteral("-close"));
    m_close->setAccessibleName(domain::mpText(QStringLiteral("close")));
    m_close->setButtonSize(ui::ButtonSize::small);
    m_close->setTrailingIcon(ui::Icon::chevronDown);
    row->addWidget(m_close);
    row->addStretch(1);
    // Must stay last: `setOptions` uses the menu, the close button and the layout made above.
    // `options` is moved from here, so its key prefix has to be read before this line.
    setOptions(std::move(options));
}

// `lines` belongs to the caller and is updated here. It turns null if the widget is destroyed, and
// the next call with records then makes a new one. A null `results` hides the lines, while an
// empty vector still counts as a write and shows the widget without rows. `name` is applied only
// on creation.
void showMarketplaceResults(QPointer<MarketplaceResultLines>& lines, QBoxLayout* column, const std::vector<Json>* results, const QString& name)
{
    if (!results) {
        if (lines)
            lines->hide();
        return;
    }
    if (lines) {
        lines->setResults(*results);
        lines->show();
        return;
    }
    // Made without a parent; adding it to `column` gives it to the widget that the layout is
    // installed on.
    lines = new MarketplaceResultLines(*results);
    if (!name.isEmpty())
        lines->setObjectName(name);
    column->addWidget(lines);
}

// May be called any number of times with new flags. The menu is rebuilt only when needed, while
// the handlers and loading marks of the buttons are set anew on each call.
void MarketplaceAllStatusControls::setOptions(Options options)
{
    m_options = std::move(options);
    // A running action of any kind blocks both buttons, so a second write cannot be started from
    // here during the first.
    const bool idle = !m_options.running.has_value();
    const auto onRun = m_options.onRun;
    // The empty test covers the first call: `m_menuPause` starts false, so without it a control
    // that cannot pause would never get its "CLOSE" item. That item is added on every rebuild, so
    // the menu is not empty afterwards.
    if (m_menuPause != m_options.canPause || m_menu->actions().isEmpty()) {
        // The items change only when pausing comes or goes; an open menu keeps its items.
        m_menuPause = m_options.canPause;
        m_menu->clear();
        const QPointer<MarketplaceAllStatusControls> self(this);
        auto addItem = [this, self](const QString& action, const QString& label) {
            QAction* item = m_menu->addAction(label);
            item->setObjectName(m_options.keyPrefix + QStringLiteral("-close-") + action);
            // The handler reads `onRun` from `m_options` when the item is chosen, not when it is
            // built. Items that survive several `setOptions` calls therefore still use the newest
            // callback.
            connect(item, &QAction::triggered, this, [self, action] {
                if (self && self->m_options.onRun)
                    self->m_options.onRun(action);
            });
        };
        if (m_options.canPause) {
            for (const auto& [duration, label] : domain::marketplacePauseDurations()) {
                Q_UNUSED(label);
                addItem(duration, domain::marketplacePauseLabel(duration));
            }
        }
        addItem(QStringLiteral("CLOSE"), domain::mpText(QStringLiteral("closeUntilOpened")));
    }

    const QPointer<MarketplaceAllStatusControls> self(this);
    const bool closeEnabled = m_options.enabled && m_options.canClose && idle;
    // When closing is not allowed, an empty function replaces the earlier handler, so a press can
    // no longer open the menu.
    m_close->setOnPressed(closeEnabled ? std::function<void()>([self] {
        if (!self)
            return;
        if (self->m_menu->isVisible()) {
            self->m_menu->hide();
            return;
        }
        ui::popupMenuBelow(self->m_menu, self->m_close);
    })
                                       : std::function<void()>());
    // Everything except "OPEN" belongs to this button: a running "CLOSE" or pause duration marks
    // it as loading, a running "OPEN" marks the open button instead, and with nothing running
    // neither is marked.
    m_close->setLoading(m_options.running && *m_options.running != QLatin1String("OPEN"));
    if (m_options.canOpen && !m_open) {
        m_open = new ui::AppButton(domain::mpText(QStringLiteral("openAll")), {}, ui::ButtonTone::primary);
        m_open->setObjectName(m_options.keyPrefix + QStringLiteral("-open"));
        m_open->setAccessibleName(domain::mpText(QStringLiteral("openAll")));
        m_open->setButtonSize(ui::ButtonSize::small);
        // The cast relies on the constructor having installed a `QHBoxLayout`. The close button
        // sits at index 0, so the new button goes in at 1, ahead of the stretch that keeps both to
        // one side.
        auto* row = static_cast<QHBoxLayout*>(layout());
        row->insertWidget(row->indexOf(m_close) + 1, m_open);
    }
    // Once made, the button is hidden and shown instead of deleted, so its place in the row stays
    // the same when opening is offered again.
    if (m_open) {
        m_open->setVisible(m_options.canOpen);
        const bool openEnabled = m_options.enabled && idle;
        m_open->setOnPressed(openEnabled ? std::function<void()>([onRun] {
            if (onRun)
                onRun(QStringLiteral("OPEN"));
        })
                                         : std::function<void()>());
        m_open->setLoading(m_options.running && *m_options.running == QLatin1String("OPEN"));
    }
}

} // namespace features::marketplaces
