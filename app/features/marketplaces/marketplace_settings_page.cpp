/*
 * Shows the settings of one marketplace connection as a card of sections and carries out the
 * changes made there. The live read is started with `refresh()` as its callback, and `refresh()`
 * leads to the `show…` methods, which bring widgets kept by key up to date with the newest reading
 * instead of building the card again. Presses start coroutines that write through the workspace,
 * then either read again or patch a copy of the reading and hand it back with `setData`. `m_busy`
 * names the running action: it marks that action's button as loading and takes the press from the
 * buttons that write. The page can be destroyed while a coroutine waits, so the coroutines hold it
 * by `QPointer` and test it again after waiting, before they touch it.
 */
#include "features/marketplaces/marketplace_settings_page.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/money.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "base/text.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/marketplace_contracts.h"
#include "domain/marketplaces/marketplace_connections.h"
#include "domain/marketplaces/marketplace_settings.h"
#include "domain/marketplaces/marketplace_store_status.h"
#include "domain/order_facts.h"
#include "features/marketplaces/marketplace_frame.h"
#include "features/marketplaces/marketplace_operations.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/loader.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <set>

namespace features::marketplaces {

using P = core::RestaurantPermission;

namespace {

// The type is tested before the value because `get<bool>()` throws on a value of another type. A
// null, a number or the text "true" therefore counts as false here, so an unclear flag shows as
// off.
bool isTrue(const Json& value)
{
    return value.is_boolean() && value.get<bool>();
}

// Both ends are included when they lie a multiple of five apart: `steps(15, 85)` gives 15, 20, …
// 85, which is 15 values. A `from` above `to` gives an empty list.
std::vector<int> steps(int from, int to)
{
    std::vector<int> values;
    for (int v = from; v <= to; v += 5)
        values.push_back(v);
    return values;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. It lies five minutes below the list for the longest time: even the largest minimum,
// 85, still has a valid partner in 90.
const std::vector<int>& deliveryMinOptions()
{
    static const std::vector<int> options = steps(15, 85);
    return options;
}

// The ends are the same 20 and 90 that `deliveryProblem` tests. A pair picked from the two lists
// can then fail just by its order, such as 40 with 30. A change of the limits has to be made in
// both places.
const std::vector<int>& deliveryMaxOptions()
{
    static const std::vector<int> options = steps(20, 90);
    return options;
}

/// The first problem of a changed delivery time, or none.
std::optional<QString> deliveryProblem(int minimum, int maximum)
{
    // The tests run in a fixed order and the first failure gives the message: 17 with 95 is
    // reported as not being a multiple of five, not as too long. The later tests can rely on the
    // earlier ones having passed.
    if (minimum % 5 != 0 || maximum % 5 != 0)
        return QStringLiteral("Süreler 5'in katı olmalı.");
    if (minimum < 15)
        return QStringLiteral("En az süre 15 dakikadan az olamaz.");
    if (minimum > 85)
        return QStringLiteral("En az süre 85 dakikayı geçemez.");
    if (maximum < 20)
        return QStringLiteral("En çok süre 20 dakikadan az olamaz.");
    if (maximum > 90)
        return QStringLiteral("En çok süre 90 dakikayı geçemez.");
    // Both values are within their ranges by now, so what remains is their order. Equal times are
    // refused too: 45 with 45 fails, 45 with 50 passes.
    if (minimum >= maximum)
        return QStringLiteral("En az süre en çok süreden küçük olmalı.");
    return std::nullopt;
}

// One null end is enough for the dash, so half a range is not shown. With `min` 20 and `max` 35
// the result is "20–35 dk".
QString minutesRange(const Json& value)
{
    const Json range = core::obj(value);
    if (core::field(range, "min").is_null() || core::field(range, "max").is_null())
        return QStringLiteral("—");
    return QString::number(core::integerAt(range, "min")) + QStringLiteral("–") + QString::number(core::integerAt(range, "max"))
           + QStringLiteral(" dk");
}

// Used for lines that are complete when made and for cells made with an empty text, which a row's
// update step fills later through `setMarketplaceLine`. Such a cell needs a `key`, because the
// update finds it again by object name.
QLabel* small(const QString& text, const QString& key = {}, const QColor& colour = ui::palette::muted)
{
    QLabel* label = ui::plainLabel(text, ui::appFont(12, QFont::Normal), colour);
    label->setWordWrap(true);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setAccessibleName(text);
    return label;
}

/// A small button with no press yet: `updateButton` gives it its press and state.
ui::AppButton* smallButton(const QString& key, const QString& label, ui::ButtonTone tone)
{
    auto* button = new ui::AppButton(label, {}, tone);
    button->setObjectName(key);
    button->setAccessibleName(label);
    button->setButtonSize(ui::ButtonSize::small);
    return button;
}

// A switch's or a field's write, whose answer the page reads again instead.
QCoro::Task<void> mutateOnce(QPointer<cloud::Workspace> workspace, QString path, Json body, QString method)
{
    // Whatever `marketplaceWrite` answers is dropped, so the caller gets a plain task that ends
    // when the write has ended. An exception is not caught here: it passes on to the `catch` in
    // `run`, which turns it into the page's failure text.
    auto write = marketplaceWrite(std::move(workspace), std::move(path), std::move(body), std::move(method));
    co_await std::move(write);
}

// A gap is a piece of its own so that it comes and goes with the pieces it separates. It has no
// update step: the height is taken when the widget is made, so another height for the same place
// needs another key.
MarketplacePiece gapPiece(const QString& key, int height)
{
    return {key, [height]() -> QWidget* {
                auto* gap = new QWidget();
                gap->setFixedHeight(height);
                return gap;
            }};
}

/// A button of a row kept by key: its press is given again on every update, so that enabled,
/// loading and the values it sends follow the page.
void updateButton(QWidget& widget, const QString& label, std::function<void()> onPressed, bool loading)
{
    // The cast is unchecked, so the widget has to be an `AppButton`. Both callers keep to this
    // because their rows are made by `smallButton`.
    auto& button = static_cast<ui::AppButton&>(widget);
    if (button.label() != label) {
        button.setLabel(label);
        button.setAccessibleName(label);
    }
    // An empty function takes the press away. Callers pass one while an action runs or the
    // workspace is offline, which is why the press has to be set again even when the label stayed
    // the same.
    button.setOnPressed(std::move(onPressed));
    button.setLoading(loading);
}

/// The text of an unsupported section's line follows the provider.
void updateUnsupported(QWidget& section, const QString& key, const QString& text)
{
    // The line is found by the section's key with "-line" added, so this depends on
    // `marketplaceUnsupported` naming its text that way. When no such child is found the section
    // keeps its text.
    if (auto* line = section.findChild<ui::WrappedText*>(key + QStringLiteral("-line"))) {
        line->setText(text);
        line->setAccessibleName(text);
    }
}

/// A row whose items go before its closing stretch; `layout` answers the row's layout.
QWidget* rowOf(QBoxLayout*& layout, int spacing)
{
    // The stretch is added at once, so later items have to be inserted at an index before it.
    // `addWidget` would put them behind the stretch, at the right edge. A caller that fills the
    // row later through keyed rows can ignore `layout` and take it from the widget.
    auto* row = new QWidget();
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    return row;
}

} // namespace

// The connection row comes from the caller's `connection`, else from the workspace's list by id.
// It can stay empty when neither gives a readable row, and the connection section then says so.
// The path for `m_live` is built from the member `m_connectionId`, not from the parameter, which
// has been moved from. That member must therefore be declared before `m_live` in the class.
MarketplaceSettingsPage::MarketplaceSettingsPage(cloud::Workspace& workspace, QString connectionId, std::optional<QString> label,
                                                 std::optional<Json> connection, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_connectionId(std::move(connectionId))
    , m_label(std::move(label))
    , m_live(new MarketplaceLiveRead(workspace, domain::marketplaceConnectionSettingsPath(workspace, m_connectionId), this))
{
    setObjectName(QStringLiteral("marketplace-settings-page"));
    if (connection)
        m_connection = cloud::MarketplaceConnection::fromJson(*connection).record;
    // Reached both when no `connection` was given and when the given one could not be read as a
    // record. The first row with this id is taken as a copy, so later changes of the workspace's
    // list do not alter it.
    if (!m_connection) {
        for (const cloud::MarketplaceConnection& row : workspace.connections()) {
            if (row.id == m_connectionId) {
                m_connection = row;
                break;
            }
        }
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QPointer<MarketplaceSettingsPage> self(this);
    m_readLine = new MarketplaceReadLine([self] {
        if (self)
            core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace settings read"));
    });
    // `this->` is needed because the parameter `label` hides the method, and the parameter was
    // already moved into `m_label`. The heading starts with this text and gets it again on every
    // `refresh()`.
    m_heading = new MarketplacePageHeading(this->label(), QString(), {m_readLine});
    column->addWidget(m_heading);
    // The loader and the scroll area below both take the column's stretch. `refresh()` shows one
    // and hides the other, so they do not share the height.
    m_loadingView = new ui::VelmoraLoadingView(64);
    m_loadingView->setObjectName(QStringLiteral("marketplace-settings-loading"));
    column->addWidget(m_loadingView, 1);
    m_scroll = new QScrollArea();
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget();
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_card = new QFrame();
    // The style sheet selects by this object name. Without the name the background and border
    // would also reach the labels inside the card, since a `QLabel` is a `QFrame` as well.
    m_card->setObjectName(QStringLiteral("marketplace-settings"));
    m_card->setStyleSheet(QStringLiteral("QFrame#marketplace-settings{background:%1;border:1px solid %2;border-radius:12px;}")
                              .arg(ui::css(ui::palette::surface), ui::css(ui::palette::hairline)));
    m_cardColumn = new QVBoxLayout(m_card);
    m_cardColumn->setContentsMargins(20, 12, 20, 12);
    m_cardColumn->setSpacing(0);
    holderLayout->addWidget(m_card);
    // The stretch under the card takes the spare height, so a short card keeps its natural size at
    // the top instead of being pulled over the whole page.
    holderLayout->addStretch(1);
    m_scroll->setWidget(holder);
    column->addWidget(m_scroll, 1);

    // The card's places, in their order, made once: the first read's error, then the sections of
    // a reading; each shows or hides itself as the page's data asks.
    m_errorHolder = new QWidget();
    auto* errorColumn = new QVBoxLayout(m_errorHolder);
    errorColumn->setContentsMargins(0, 16, 0, 0);
    m_error.emplace(errorColumn);
    m_cardColumn->addWidget(m_errorHolder);
    m_top = new QWidget();
    auto* topColumn = new QVBoxLayout(m_top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(6);
    auto* storeName = new ui::ElidedLabel();
    storeName->setObjectName(QStringLiteral("marketplace-store-name"));
    storeName->setFont(ui::appFont(12, QFont::Normal));
    storeName->setColour(ui::palette::muted);
    storeName->hide();
    // Kept under a more general type, so `showTop` casts it back to `ElidedLabel`. Another kind of
    // widget here would break that cast without a compile error.
    m_storeName = storeName;
    topColumn->addWidget(storeName);
    // The rows start at index 1, which leaves the store name first in the column and puts the
    // failure text under it.
    m_failure.emplace(topColumn, 1);
    m_cardColumn->addWidget(m_top);
    // The order of this list is the order of the sections in the card, because `placeSlot` appends
    // each holder to the card's column.
    for (Slot* slot : {&m_status, &m_workingHours, &m_delivery, &m_menu, &m_payment, &m_connectionSlot})
        placeSlot(*slot);

    // Comes last because `refresh()` uses the heading, the holders and the slots made above. A
    // callback that arrived before they exist would go through null pointers.
    m_live->startFor(this, [this] { refresh(); });
}

MarketplaceSettingsPage::~MarketplaceSettingsPage() = default;

// The name in the reading wins over the one the caller gave, so the heading, the close question
// and the menu page use the newest name. The general word stands in until either is known.
QString MarketplaceSettingsPage::label() const
{
    if (m_live && m_live->data())
        return domain::marketplaceSettingsLabel(*m_live->data());
    return m_label.value_or(QStringLiteral("Pazaryeri"));
}

// Prefers the reading, while `connectionProvider()` prefers the connection row. This one serves
// the sections drawn from the reading; the other serves the connection section and its dialogs,
// which have to work without a reading. The result is empty when neither source knows the
// provider.
QString MarketplaceSettingsPage::provider() const
{
    // The conditional makes a temporary in both cases, and binding it to a const reference keeps
    // it alive until the method ends.
    const Json& fromData = m_live->data() ? core::field(*m_live->data(), "provider") : Json();
    if (!fromData.is_null())
        return core::textOf(fromData);
    return m_connection ? m_connection->provider : QString();
}

QString MarketplaceSettingsPage::connectionProvider() const
{
    if (m_connection && !m_connection->provider.isEmpty())
        return m_connection->provider;
    return m_live->data() ? core::textAt(*m_live->data(), "provider") : QString();
}

bool MarketplaceSettingsPage::actionsEnabled() const
{
    return !m_busy && m_workspace.online();
}

// Looks up the reason the reading gives for a section it could not supply. Nothing is answered
// when there is no reading or no entry for the section, and callers then fall back to a general
// text. The first matching entry decides. An entry whose message is empty still counts as found,
// so the fallback is not used for it.
std::optional<QString> MarketplaceSettingsPage::unavailable(const QString& section) const
{
    if (!m_live->data())
        return std::nullopt;
    for (const Json& entry : core::rowsAt(*m_live->data(), "unavailable")) {
        if (core::textAt(entry, "section") == section)
            return core::textAt(entry, "message");
    }
    return std::nullopt;
}

// The writes append their own part to this path, such as `/pause`, `/delivery-time` or
// `/working-hours`. Closing the store is the exception and builds its path in `closeStore`.
QString MarketplaceSettingsPage::settingsPath() const
{
    return domain::marketplaceConnectionSettingsPath(m_workspace, m_connectionId);
}

// Called once for each slot, from the constructor. The holder keeps the section's place in the
// card while it is hidden or while its form is replaced, so a section that appears late still
// lands in the right position.
void MarketplaceSettingsPage::placeSlot(Slot& slot)
{
    slot.holder = new QWidget();
    auto* column = new QVBoxLayout(slot.holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    slot.form.emplace(column);
    slot.holder->hide();
    m_cardColumn->addWidget(slot.holder);
}

// Gives a slot one form, or none without a key. The same key keeps the widget, so open selects and
// focus survive a refresh. Another key drops the old form and calls `make`: delivery going from
// "time" to "areas" gets a new section. `slot.pieces` is emptied then because it was tied to the
// old form's layout, so callers that use pieces have to create them again when they are empty.
// `make` may be empty when there is no key, because nothing calls it.
QWidget* MarketplaceSettingsPage::showForm(Slot& slot, const std::optional<QString>& key, const std::function<QWidget*()>& make)
{
    std::vector<QString> keys;
    if (key)
        keys.push_back(*key);
    bool made = false;
    slot.form->sync(
        keys, [](const QString& k) { return k; },
        [&](const QString&) {
            made = true;
            return make();
        },
        [](QWidget&, const QString&) {});
    // The pieces of a form that went went with it.
    if (made || !key)
        slot.pieces.reset();
    // A slot without a form is hidden as a whole, so it leaves no empty space in the card. The
    // answer is null in that case, so callers that pass no key ignore it.
    slot.holder->setVisible(key.has_value());
    return key ? slot.form->row(*key) : nullptr;
}

// Safe to repeat in the sense that a second run with the same data keeps the same widgets. Besides
// serving the live read, it is called by the page itself whenever `m_busy`, the chosen delivery
// times or the connection row change, since none of these are part of the reading.
void MarketplaceSettingsPage::refresh()
{
    m_heading->setTitle(label());
    const std::optional<Json>& data = m_live->data();
    m_readLine->setVisible(data.has_value());
    if (data)
        m_readLine->setState(core::textAt(*data, "readAt"), m_live->loading());
    // There are three cases. With neither a reading nor an error the loader stands alone. With an
    // error and no reading the card shows the error line and the connection section. With a
    // reading the card shows its sections, even if a later read fails.
    const bool firstRead = !data && !m_live->readError();
    m_loadingView->setVisible(firstRead);
    m_scroll->setVisible(!firstRead);
    // Nothing in the card is built before the first answer, so a connection that is already known
    // waits for it too.
    if (firstRead)
        return;

    const QPointer<MarketplaceSettingsPage> self(this);
    m_errorHolder->setVisible(!data);
    // The text is passed on just while there is no reading, so the error line goes when the first
    // one arrives. From then on `showTop` shows `m_live->failure()` instead.
    m_error->syncText(data ? std::nullopt : m_live->readError(), [self](const QString& message) -> QWidget* {
        auto* error = new ui::ErrorLine(
            message,
            [self] {
                if (self)
                    core::fireAndForget(self->m_live->load(), QStringLiteral("marketplace settings read"));
            },
            true);
        error->setObjectName(QStringLiteral("marketplace-settings-error"));
        return error;
    });
    m_top->setVisible(data.has_value());
    if (data) {
        showTop();
        showStatus();
        showWorkingHours();
        showDelivery();
        showMenu();
        showPayments();
    } else {
        // Only before the first reading: the forms stay for when it comes.
        for (Slot* slot : {&m_status, &m_workingHours, &m_delivery, &m_menu, &m_payment})
            slot->holder->hide();
    }
    // Runs with or without a reading because it rests on `m_connection`. When the settings cannot
    // be read, the user can still check the connection or update its details from here.
    showConnection();
}

void MarketplaceSettingsPage::showTop()
{
    const QString storeName = core::textAt(*m_live->data(), "storeName");
    auto* name = static_cast<ui::ElidedLabel*>(m_storeName);
    name->setText(storeName);
    name->setAccessibleName(storeName);
    name->setVisible(!storeName.isEmpty());
    // `run` puts the message of a failed action into `m_live`, and it appears here on the refresh
    // that follows. The next action clears it before it starts.
    m_failure->syncText(m_live->failure(), [](const QString& message) -> QWidget* {
        auto* failure = new ui::ErrorText(message);
        failure->setObjectName(QStringLiteral("marketplace-settings-failure"));
        failure->setAccessibleName(message);
        return failure;
    });
}

// Builds the state line and its buttons, then the explaining lines under it. The form has one
// fixed key, so it is made on the first call, and the pill and `m_stateButtons` created there
// serve the later calls.
void MarketplaceSettingsPage::showStatus()
{
    const Json& d = *m_live->data();
    const Json state = core::field(d, "state");
    const QString prov = provider();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const bool locked = domain::marketplaceStateLocked(state);
    // A locked state leaves the buttons in place without a press, and the "locked" line below
    // tells the reason.
    const bool enabled = !m_busy && m_workspace.online() && !locked;
    const QPointer<MarketplaceSettingsPage> self(this);

    QWidget* form = showForm(m_status, QStringLiteral("status"), [this]() -> QWidget* {
        QBoxLayout* line = nullptr;
        QWidget* row = rowOf(line, 8);
        m_statePill = new ui::StatusPill(QString(), ui::StatusTone::neutral);
        m_statePill->setObjectName(QStringLiteral("marketplace-state"));
        line->insertWidget(0, m_statePill);
        // The buttons start at index 1: the pill stays first and the row's stretch stays last.
        m_stateButtons.emplace(line, 1);
        return new MarketplaceSection(QStringLiteral("marketplace-section-status"), QStringLiteral("Durum"), QStringLiteral("marketplacePause"), {},
                                      {row});
    });
    // `count()` is taken right after the form was made, so the pieces start behind the children
    // the section already has and do not disturb them.
    if (!m_status.pieces) {
        QVBoxLayout* children = static_cast<MarketplaceSection*>(form)->childColumn();
        m_status.pieces.emplace(children, children->count());
    }
    m_statePill->setStatus(domain::marketplaceStoreStateText(state, prov), domain::marketplaceStateTone(state, prov));
    m_statePill->setAccessibleName(m_statePill->label());

    struct Action {
        QString key;
        QString label;
        ui::ButtonTone tone;
        std::function<void()> press;
        bool loading;
    };
    std::vector<Action> actions;
    // The state decides which kind of action is offered, and the capabilities decide which of the
    // closing buttons exist. A store that can be closed by a provider without either capability
    // shows the pill alone, as does the case `none`.
    switch (domain::marketplaceStateAction(state, prov)) {
    case domain::MarketplaceStateAction::close:
        if (caps.pause) {
            for (const auto& [duration, text] : domain::marketplacePauseDurations()) {
                // The lambda gets a copy of its own because the press comes long after the loop
                // has ended.
                const QString chosen = duration;
                actions.push_back({QStringLiteral("pause-") + duration, text, ui::ButtonTone::secondary,
                                   [self, chosen] {
                                       // `pause` passes the same "pause-" plus duration to
                                       // `runState` as the action's name. `m_busy` therefore
                                       // equals the key of the pressed button, and the other
                                       // durations do not show as loading.
                                       if (self)
                                           self->pause(chosen);
                                   },
                                   m_busy == QStringLiteral("pause-") + duration});
            }
        }
        if (caps.indefiniteClose) {
            actions.push_back({QStringLiteral("store-close"), QStringLiteral("Kapat"), ui::ButtonTone::dangerGhost,
                               [self] {
                                   if (self)
                                       self->closeStore();
                               },
                               m_busy == QStringLiteral("close")});
        }
        break;
    case domain::MarketplaceStateAction::reopen:
        actions.push_back({QStringLiteral("store-resume"), QStringLiteral("Şimdi aç"), ui::ButtonTone::primary,
                           [self] {
                               if (self)
                                   self->resume();
                           },
                           m_busy == QStringLiteral("resume")});
        break;
    case domain::MarketplaceStateAction::none:
        break;
    }
    // A button that stays keeps its widget and gets its press, label and loading mark anew.
    // Without the renewed press a button made while offline would stay dead after the connection
    // returns.
    m_stateButtons->sync(
        actions, [](const Action& action) { return action.key; },
        [](const Action& action) -> QWidget* { return smallButton(action.key, action.label, action.tone); },
        [enabled](QWidget& button, const Action& action) {
            updateButton(button, action.label, enabled ? action.press : std::function<void()>(), action.loading);
        });

    std::vector<MarketplacePiece> lines;
    if (locked)
        lines.push_back(
            marketplaceMutedPiece(QStringLiteral("locked"), domain::marketplaceLockedText(prov), 2, QStringLiteral("marketplace-state-locked")));
    if (const auto passive = domain::marketplacePassiveLine(state, prov))
        lines.push_back(marketplaceMutedPiece(QStringLiteral("passive"), *passive, 0, QStringLiteral("marketplace-state-passive")));
    if (const auto reason = unavailable(QStringLiteral("status")))
        lines.push_back(marketplaceMutedPiece(QStringLiteral("unavailable"), *reason));
    // An empty text means there is no error to show. The key stays the same while the message
    // changes, so the piece has an update step that rewrites the line in place.
    const QString syncError = core::textAt(state, "providerSyncError");
    if (!syncError.isEmpty()) {
        const QString text = domain::mpText(QStringLiteral("providerSyncError"), Json {{"message", core::toStd(syncError)}});
        lines.push_back({QStringLiteral("sync-error"),
                         [text]() -> QWidget* { return small(text, QStringLiteral("marketplace-state-sync-error"), ui::palette::danger); },
                         [text](QWidget& line) { setMarketplaceLine(line, text); }});
    }
    syncMarketplacePieces(*m_status.pieces, lines);
}

// Shows one of three things: nothing when no editor is registered, the unsupported line when the
// provider takes no hours, or the section with the editor. The last two have different form keys,
// so a change of the capability replaces the whole form.
void MarketplaceSettingsPage::showWorkingHours()
{
    // The editor joins the frame through the page slots; without it the section is left out.
    const auto& makeEditor = marketplacePageSlots().workingHoursEditor;
    if (!makeEditor) {
        showForm(m_workingHours, std::nullopt, {});
        return;
    }
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Çalışma Saatleri");
    if (!caps.workingHours) {
        const QString key = QStringLiteral("marketplace-section-working-hours-unsupported");
        const QString text = domain::marketplaceUnsupportedLine(provider(), QStringLiteral("workingHours"));
        QWidget* form = showForm(m_workingHours, QStringLiteral("unsupported"), [&] { return marketplaceUnsupported(key, title, text); });
        updateUnsupported(*form, key, text);
        return;
    }
    auto* section = static_cast<MarketplaceSection*>(showForm(m_workingHours, QStringLiteral("section"), [&]() -> QWidget* {
        return new MarketplaceSection(QStringLiteral("marketplace-section-working-hours"), title, QStringLiteral("marketplaceSchedule"));
    }));
    if (!m_workingHours.pieces) {
        QVBoxLayout* children = section->childColumn();
        m_workingHours.pieces.emplace(children, children->count());
    }
    std::vector<MarketplacePiece> pieces;
    if (caps.hoursByVelmora) {
        pieces.push_back(marketplaceMutedPiece(QStringLiteral("by-velmora"), domain::mpText(QStringLiteral("velmoraHoursNote")), 4,
                                               QStringLiteral("marketplace-hours-by-velmora")));
        // Just an explicit `false` brings the line that no hours are set. A missing or null value
        // tells nothing about the hours and therefore shows nothing.
        const Json& set = core::field(d, "workingHoursSet");
        if (set.is_boolean() && !set.get<bool>())
            pieces.push_back(marketplaceMutedPiece(QStringLiteral("not-set"), domain::mpText(QStringLiteral("velmoraHoursNotSet"))));
    }
    const Json& days = core::field(d, "workingHours");
    if (days.is_array()) {
        // The request is built again on each refresh, so an editor that stays gets the newest days
        // and the current online state through the update step below.
        MarketplaceWorkingHoursRequest request;
        request.days = days;
        request.slotsPerDay = caps.workingHourSlotsPerDay;
        request.editable = m_workspace.online();
        const QPointer<MarketplaceSettingsPage> self(this);
        // The lambda is not a coroutine itself: it returns the task of `writeWorkingHours`, which
        // holds `self` and the week as its own parameters. The write therefore does not depend on
        // the lambda or the request staying alive.
        request.save = [self](Json week) -> QCoro::Task<void> { return writeWorkingHours(self, std::move(week)); };
        pieces.push_back({QStringLiteral("editor"),
                          [&makeEditor, request]() -> QWidget* {
                              QWidget* editor = makeEditor(request);
                              // A piece needs a widget, so an editor function that answers null
                              // gets an empty one in its place.
                              return editor ? editor : new QWidget();
                          },
                          [request](QWidget& editor) {
                              // The slot is looked up at the time of the update. Without an update
                              // function the editor keeps the request it was made with.
                              if (const auto& update = marketplacePageSlots().updateWorkingHoursEditor)
                                  update(&editor, request);
                          }});
    } else {
        // Days that are not an array leave the "editor" piece out of the list, so this line
        // replaces it. The provider's reason is preferred over the general text.
        pieces.push_back(
            marketplaceMutedPiece(QStringLiteral("unreadable"),
                                  unavailable(QStringLiteral("workingHours")).value_or(domain::mpText(QStringLiteral("workingHoursUnreadable")))));
    }
    syncMarketplacePieces(*m_workingHours.pieces, pieces);
}

// Writes the week and then patches the reading, so no second read is needed. It does not go
// through `run`: `m_busy` stays as it is, and an exception reaches whoever awaits the request's
// `save`, with the reading left unchanged.
QCoro::Task<void> MarketplaceSettingsPage::writeWorkingHours(QPointer<MarketplaceSettingsPage> self, Json days)
{
    if (!self)
        co_return;
    auto write = self->m_workspace.mutate(self->settingsPath() + QStringLiteral("/working-hours"), Json {{"days", days}}, QStringLiteral("PUT"));
    co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    // The copy is taken after the write has ended. A reading that arrived in the meantime is then
    // the base of the patch and is not overwritten with older values for the other sections.
    Json data = *self->m_live->data();
    data["workingHours"] = days;
    self->m_live->setData(std::move(data));
}

// The section has two parts that do not depend on each other: the delivery time and the areas.
// `deliveryAreas` is a text: "NONE" leaves the areas out, "TOGGLE" gives each area a switch, and
// other values show the areas without a way to change them.
void MarketplaceSettingsPage::showDelivery()
{
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Teslimat");
    if (!caps.deliveryTime && caps.deliveryAreas == QLatin1String("NONE")) {
        const QString key = QStringLiteral("marketplace-section-delivery-unsupported");
        const QString text = domain::marketplaceUnsupportedLine(provider(), QStringLiteral("delivery"));
        QWidget* form = showForm(m_delivery, QStringLiteral("unsupported"), [&] { return marketplaceUnsupported(key, title, text); });
        updateUnsupported(*form, key, text);
        return;
    }
    // The help of the areas belongs to the section's heading: a connection that gains or loses
    // its areas shows another section.
    const bool withAreas = caps.deliveryAreas != QLatin1String("NONE");
    auto* section = static_cast<MarketplaceSection*>(
        showForm(m_delivery, withAreas ? QStringLiteral("areas") : QStringLiteral("time"), [&]() -> QWidget* {
            return new MarketplaceSection(QStringLiteral("marketplace-section-delivery"), title,
                                          withAreas ? QStringLiteral("marketplaceAreas") : QString());
        }));
    if (!m_delivery.pieces) {
        QVBoxLayout* children = section->childColumn();
        m_delivery.pieces.emplace(children, children->count());
    }
    const QPointer<MarketplaceSettingsPage> self(this);
    std::vector<MarketplacePiece> pieces;
    if (caps.deliveryTime) {
        const Json time = core::objAt(d, "deliveryTime");
        if (time.empty()) {
            pieces.push_back(marketplaceMutedPiece(
                QStringLiteral("time-unreadable"),
                unavailable(QStringLiteral("deliveryTime")).value_or(domain::mpText(QStringLiteral("deliveryTimeUnreadable")))));
        } else {
            const int savedMin = static_cast<int>(core::integerAt(time, "minMinutes"));
            const int savedMax = static_cast<int>(core::integerAt(time, "maxMinutes"));
            // A chosen value that is not saved yet wins over the reading. This lets a pick survive
            // the refreshes that run while the user is still choosing. Without a pick the select
            // follows the reading.
            const int shownMin = m_chosenMin.value_or(savedMin);
            const int shownMax = m_chosenMax.value_or(savedMax);
            const bool changed = shownMin != savedMin || shownMax != savedMax;
            // The rules apply to a changed pair. A saved pair that breaks them, such as 10 and 95,
            // is shown without complaint until the user picks another value. With 30 and 45 saved,
            // choosing 50 as the minimum gives 50 with 45, which fails by its order and blocks
            // saving. Choosing 60 as the maximum then clears the problem.
            const std::optional<QString> problem = changed ? deliveryProblem(shownMin, shownMax) : std::nullopt;
            const bool editable = !m_busy && m_workspace.online();
            const Json& preparation = core::field(d, "preparationMinutes");
            const std::optional<QString> prepText = preparation.is_null()
                                                        ? std::nullopt
                                                        : std::optional<QString>(QStringLiteral("Hazırlık ")
                                                                                 + QString::number(core::integerAt(d, "preparationMinutes"))
                                                                                 + QStringLiteral(" dk"));
            // The shown value joins the fixed ones, because a select could not display a saved
            // time outside its list. The set sorts it in and drops duplicates: 42 lands between 40
            // and 45, and 45 adds nothing.
            auto choices = [](const std::vector<int>& fixed, int shown) {
                std::set<int> values(fixed.begin(), fixed.end());
                values.insert(shown);
                std::vector<ui::AppSelect::Option> options;
                for (int v : values)
                    options.push_back({QString::number(v), QString::number(v) + QStringLiteral(" dk")});
                return options;
            };
            // Answers an empty function when the page may not be edited. Otherwise the callback
            // stores the pick and refreshes, which runs this method again to work out the problem
            // line and the save button.
            auto onChanged = [self, editable](bool minimum) -> std::function<void(const std::optional<QString>&)> {
                if (!editable)
                    return {};
                return [self, minimum](const std::optional<QString>& value) {
                    if (!self || !value)
                        return;
                    (minimum ? self->m_chosenMin : self->m_chosenMax) = value->toInt();
                    self->refresh();
                };
            };
            std::function<void()> save;
            // The button gets a press when there is a difference, no broken rule, no running
            // action and a connection. The press carries the pair shown at this refresh, so it has
            // to be given again whenever a pick changes.
            if (actionsEnabled() && changed && !problem) {
                save = [self, shownMin, shownMax] {
                    if (self)
                        self->saveDeliveryTime(shownMin, shownMax);
                };
            }
            const bool saving = m_busy == QStringLiteral("delivery-time");
            // The make step creates bare controls and the update step fills them. Values put into
            // the make step would stay as they were on the first display, since a kept row is not
            // made again.
            pieces.push_back({QStringLiteral("time"),
                              []() -> QWidget* {
                                  auto select = [](const QString& key, const QString& label) {
                                      ui::AppSelect::Options options;
                                      options.label = label;
                                      options.key = key;
                                      auto* widget = new ui::AppSelect(options);
                                      widget->setFixedWidth(130);
                                      return widget;
                                  };
                                  auto* row = new QWidget();
                                  auto* layout = new QHBoxLayout(row);
                                  layout->setContentsMargins(0, 0, 0, 0);
                                  layout->setSpacing(12);
                                  layout->addWidget(select(QStringLiteral("delivery-min"), QStringLiteral("En az")), 0, Qt::AlignBottom);
                                  layout->addWidget(select(QStringLiteral("delivery-max"), QStringLiteral("En çok")), 0, Qt::AlignBottom);
                                  auto* saveButton = new ui::AppButton(QStringLiteral("Kaydet"));
                                  saveButton->setObjectName(QStringLiteral("delivery-time-save"));
                                  saveButton->setAccessibleName(QStringLiteral("Kaydet"));
                                  layout->addWidget(saveButton, 0, Qt::AlignBottom);
                                  layout->addSpacing(4);
                                  auto* prep = small(QString(), QStringLiteral("delivery-preparation"));
                                  prep->setWordWrap(false);
                                  prep->hide();
                                  layout->addWidget(prep, 0, Qt::AlignBottom);
                                  layout->addStretch(1);
                                  return row;
                              },
                              [=](QWidget& row) {
                                  // `findChildren` answers in child order, so index 0 is the
                                  // minimum and index 1 the maximum. Changing the order in which
                                  // the make step adds the two selects would swap their options
                                  // and callbacks.
                                  const QList<ui::AppSelect*> selects = row.findChildren<ui::AppSelect*>();
                                  selects[0]->setOptions(choices(deliveryMinOptions(), shownMin), QString::number(shownMin));
                                  selects[0]->setOnChanged(onChanged(true));
                                  selects[1]->setOptions(choices(deliveryMaxOptions(), shownMax), QString::number(shownMax));
                                  selects[1]->setOnChanged(onChanged(false));
                                  auto* saveButton = row.findChild<ui::AppButton*>(QStringLiteral("delivery-time-save"));
                                  saveButton->setOnPressed(save);
                                  saveButton->setLoading(saving);
                                  auto* prep = row.findChild<QLabel*>(QStringLiteral("delivery-preparation"));
                                  // The label is filled and then shown or hidden, so a reading
                                  // that loses its preparation time leaves no old text behind.
                                  setMarketplaceLine(*prep, prepText.value_or(QString()));
                                  prep->setVisible(prepText.has_value());
                              }});
            if (problem) {
                // Keyed by its text: the error line has no text of its own to change.
                pieces.push_back({QStringLiteral("problem:") + *problem, [message = *problem]() -> QWidget* {
                                      auto* error = new ui::ErrorText(message);
                                      error->setObjectName(QStringLiteral("delivery-time-problem"));
                                      error->setAccessibleName(message);
                                      error->setContentsMargins(0, 6, 0, 0);
                                      return error;
                                  }});
            }
        }
    }
    // The areas are listed below the delivery time. The gap is added when both parts are present,
    // so that a section with areas alone does not start with empty space.
    if (withAreas) {
        if (caps.deliveryTime)
            pieces.push_back(gapPiece(QStringLiteral("areas-gap"), 16));
        const Json& list = core::field(d, "deliveryAreas");
        const bool toggle = caps.deliveryAreas == QLatin1String("TOGGLE");
        // A list that is not an array could not be read and shows the reason. An empty array was
        // read and says that there are no areas.
        if (!list.is_array()) {
            pieces.push_back(marketplaceMutedPiece(QStringLiteral("areas-unreadable"),
                                                   unavailable(QStringLiteral("deliveryAreas")).value_or(QStringLiteral("Bölgeler okunamadı."))));
        } else {
            const std::vector<Json> areas = core::rows(list);
            if (areas.empty()) {
                pieces.push_back(marketplaceMutedPiece(QStringLiteral("areas-none"), QStringLiteral("Bölge yok.")));
            } else {
                // The widths of 110, 90 and 80 are repeated in the rows below, and the name takes
                // the remaining space in both. The columns line up as long as both places use the
                // same numbers.
                pieces.push_back({QStringLiteral("areas-head"), []() -> QWidget* {
                                      auto header = [](const QString& text, int width) {
                                          QLabel* label = ui::plainLabel(text, ui::appFont(11.5, QFont::DemiBold), ui::palette::muted);
                                          if (width > 0)
                                              label->setFixedWidth(width);
                                          return label;
                                      };
                                      auto* head = new QWidget();
                                      auto* headLayout = new QHBoxLayout(head);
                                      headLayout->setContentsMargins(0, 0, 0, 4);
                                      headLayout->addWidget(header(QStringLiteral("Bölge"), 0), 1);
                                      headLayout->addWidget(header(QStringLiteral("Min. sepet"), 110));
                                      headLayout->addWidget(header(QStringLiteral("Süre"), 90));
                                      headLayout->addWidget(header(QStringLiteral("Durum"), 80));
                                      return head;
                                  }});
                const bool online = m_workspace.online();
                for (const Json& area : areas) {
                    const QString id = core::textAt(area, "id");
                    const QString name = core::textAt(area, "name");
                    const Json& basket = core::field(area, "minBasketKurus");
                    // A null minimum basket shows a dash, so it is not mistaken for an amount of
                    // zero.
                    const QString basketText = basket.is_null() ? QStringLiteral("—") : core::money(basket);
                    const QString range = minutesRange(core::field(area, "deliveryMinutes"));
                    const bool available = isTrue(core::field(area, "available"));
                    // This key is used in four places: as the name the row's update looks for, for
                    // the switch itself, for `m_live->shown` and for `m_live->toggle`. They have
                    // to match, or a switch would not be found or would show the state of another
                    // entry.
                    const QString key = QStringLiteral("area-") + id;
                    const bool shown = m_live->shown(key, available);
                    // The key names the kind of row as well as the area. When the capability
                    // changes, area 7 goes from "area:pill:7" to "area:switch:7" and gets a new
                    // row, since a kept row would still hold the wrong control.
                    pieces.push_back({QStringLiteral("area:") + (toggle ? QStringLiteral("switch:") : QStringLiteral("pill:")) + id,
                                      [self, id, key, name, toggle]() -> QWidget* {
                                          auto* row = new QWidget();
                                          row->setObjectName(QStringLiteral("area-row-") + id);
                                          row->setMinimumHeight(40);
                                          auto* rowLayout = new QHBoxLayout(row);
                                          rowLayout->setContentsMargins(0, 0, 0, 0);
                                          auto* nameLabel = new ui::ElidedLabel();
                                          nameLabel->setObjectName(QStringLiteral("area-name"));
                                          nameLabel->setFont(ui::appFont(13, QFont::Medium));
                                          rowLayout->addWidget(nameLabel, 1);
                                          auto* basketLabel = small(QString(), QStringLiteral("area-basket-") + id, ui::palette::ink);
                                          basketLabel->setFixedWidth(110);
                                          rowLayout->addWidget(basketLabel);
                                          auto* rangeLabel = small(QString(), QStringLiteral("area-range"), ui::palette::ink);
                                          rangeLabel->setFixedWidth(90);
                                          rowLayout->addWidget(rangeLabel);
                                          auto* stateBox = new QWidget();
                                          stateBox->setFixedWidth(80);
                                          auto* stateLayout = new QHBoxLayout(stateBox);
                                          stateLayout->setContentsMargins(0, 0, 0, 0);
                                          if (toggle) {
                                              // Starts as off because the update step sets the
                                              // shown state. The callback holds the id and the key
                                              // by value, and it builds the path when the switch
                                              // is used.
                                              auto* sw = new MarketplaceSwitch(key, name, false, [self, id, key](bool on) {
                                                  if (!self)
                                                      return;
                                                  const QString path = self->settingsPath() + QStringLiteral("/delivery-areas/")
                                                                       + domain::marketplaceSegment(id) + QStringLiteral("/status");
                                                  // The write is handed over as a function, so
                                                  // `toggle` decides when it starts. `m_busy` is not
                                                  // involved: an area can be switched while a page
                                                  // action runs.
                                                  core::fireAndForget(self->m_live->toggle(key, on,
                                                                                           [self, path, id, on]() -> QCoro::Task<void> {
                                                                                               return writeSwitch(self, path,
                                                                                                                  QStringLiteral("deliveryAreas"),
                                                                                                                  QStringLiteral("id"), id,
                                                                                                                  QStringLiteral("available"), on);
                                                                                           }),
                                                                      QStringLiteral("marketplace area switch"));
                                              });
                                              stateLayout->addWidget(sw);
                                          } else {
                                              auto* pill = new ui::StatusPill(QString(), ui::StatusTone::neutral);
                                              pill->setObjectName(QStringLiteral("area-state-") + id);
                                              stateLayout->addWidget(pill);
                                          }
                                          stateLayout->addStretch(1);
                                          rowLayout->addWidget(stateBox);
                                          return row;
                                      },
                                      [=](QWidget& row) {
                                          auto* nameLabel = row.findChild<ui::ElidedLabel*>(QStringLiteral("area-name"));
                                          nameLabel->setText(name);
                                          nameLabel->setAccessibleName(name);
                                          setMarketplaceLine(*row.findChild<QLabel*>(QStringLiteral("area-basket-") + id), basketText);
                                          setMarketplaceLine(*row.findChild<QLabel*>(QStringLiteral("area-range")), range);
                                          // A row holds either the switch or the pill, so one of
                                          // these two lookups finds its widget and the other is
                                          // skipped.
                                          if (auto* sw = row.findChild<MarketplaceSwitch*>(key)) {
                                              sw->setShown(shown);
                                              sw->setAccessibleName(name);
                                              sw->setEnabled(online);
                                          }
                                          if (auto* pill = row.findChild<ui::StatusPill*>(QStringLiteral("area-state-") + id)) {
                                              pill->setStatus(available ? QStringLiteral("Açık") : QStringLiteral("Kapalı"),
                                                              available ? ui::StatusTone::success : ui::StatusTone::neutral);
                                              pill->setAccessibleName(pill->label());
                                          }
                                      }});
                }
            }
        }
        // Belongs to the whole list, so it is also added when the areas are empty or unreadable.
        if (!toggle)
            pieces.push_back(marketplaceMutedPiece(QStringLiteral("areas-elsewhere"), QStringLiteral("Bölgeler pazaryeri panelinden değiştirilir.")));
    }
    syncMarketplacePieces(*m_delivery.pieces, pieces);
}

// Serves the delivery areas and the payment methods. `list`, `idKey` and `flag` name the entry in
// the reading: "deliveryAreas", "id" and "available" for an area, "paymentMethods", "name" and
// "active" for a method. The texts are taken by value because the coroutine still needs them after
// the write, when the caller's variables may be gone.
QCoro::Task<void> MarketplaceSettingsPage::writeSwitch(QPointer<MarketplaceSettingsPage> self, QString path, QString list, QString idKey, QString id,
                                                       QString flag, bool value)
{
    if (!self)
        co_return;
    // The body uses "active" for both kinds of entry, whatever `flag` is called in the reading. A
    // failed write throws here, so the reading is not patched.
    auto write = self->m_workspace.mutate(path, Json {{"active", value}});
    co_await std::move(write);
    if (!self || !self->m_live->data())
        co_return;
    Json data = *self->m_live->data();
    // Indexing adds a null member when the list is missing, and the array test then skips the
    // loop.
    Json& entries = data[core::toStd(list)];
    if (entries.is_array()) {
        for (Json& entry : entries) {
            // There is no `break`, so entries that share the id are changed together. Entries that
            // are not objects are passed over.
            if (entry.is_object() && core::textAt(entry, core::toStd(idKey)) == id)
                entry[core::toStd(flag)] = value;
        }
    }
    self->m_live->setData(std::move(data));
}

// The section mainly offers the button that opens the menu page. One of the four menu capabilities
// is enough for it; without them the unsupported line is shown.
void MarketplaceSettingsPage::showMenu()
{
    // The menu page joins the frame through the page slots; without it the section is left out.
    if (!marketplacePageSlots().openMenu) {
        showForm(m_menu, std::nullopt, {});
        return;
    }
    const auto caps = domain::MarketplaceCapabilities::of(core::field(*m_live->data(), "capabilities"));
    const QString title = QStringLiteral("Menü ve Fiyatlar");
    if (!(caps.products || caps.prices || caps.sections || caps.options)) {
        const QString key = QStringLiteral("marketplace-section-menu-unsupported");
        const QString text = domain::marketplaceUnsupportedLine(provider(), QStringLiteral("menu"));
        QWidget* form = showForm(m_menu, QStringLiteral("unsupported"), [&] { return marketplaceUnsupported(key, title, text); });
        updateUnsupported(*form, key, text);
        return;
    }
    // The section's only child is the line of why the menu cannot be read; the gap under the
    // title comes with it, so a section that gains or loses that line is another form.
    const std::optional<QString> reason = unavailable(QStringLiteral("menu"));
    const QPointer<MarketplaceSettingsPage> self(this);
    // The button is made once with its press, unlike the state buttons. Its callback therefore
    // reads the connection id and the label through `self` at the time of the press, which gives
    // the menu page the current name.
    auto* section = static_cast<MarketplaceSection*>(
        showForm(m_menu, reason ? QStringLiteral("section-reason") : QStringLiteral("section"), [&]() -> QWidget* {
            auto* open = new ui::AppButton(
                QStringLiteral("Menüyü aç"),
                [self] {
                    if (!self)
                        return;
                    core::fireAndForget(marketplacePageSlots().openMenu(self, &self->m_workspace, self->m_connectionId, self->label()),
                                        QStringLiteral("marketplace menu page"));
                },
                ui::ButtonTone::secondary);
            open->setObjectName(QStringLiteral("open-menu"));
            open->setLeadingIcon(ui::Icon::menuBook);
            open->setAccessibleName(QStringLiteral("Menüyü aç"));
            open->setButtonSize(ui::ButtonSize::small);
            return new MarketplaceSection(QStringLiteral("marketplace-section-menu"), title, QString(), {open});
        }));
    // The plain form gets no pieces. A reason that goes away changes the form key, so `showForm`
    // has already dropped the old line together with its section.
    if (!reason)
        return;
    if (!m_menu.pieces) {
        QVBoxLayout* children = section->childColumn();
        m_menu.pieces.emplace(children, children->count());
    }
    syncMarketplacePieces(*m_menu.pieces, {marketplaceMutedPiece(QStringLiteral("reason"), *reason)});
}

// Shows the methods in two groups, or a single line when the list is unreadable or empty. Those
// lines take the place of the "groups" piece, so the groups are made anew when methods appear
// again.
void MarketplaceSettingsPage::showPayments()
{
    const Json& d = *m_live->data();
    const auto caps = domain::MarketplaceCapabilities::of(core::field(d, "capabilities"));
    const QString title = QStringLiteral("Ödeme Yöntemleri");
    if (!caps.paymentMethods) {
        const QString key = QStringLiteral("marketplace-section-payment-unsupported");
        const QString text = domain::marketplaceUnsupportedLine(provider(), QStringLiteral("paymentMethods"));
        QWidget* form = showForm(m_payment, QStringLiteral("unsupported"), [&] { return marketplaceUnsupported(key, title, text); });
        updateUnsupported(*form, key, text);
        return;
    }
    auto* section = static_cast<MarketplaceSection*>(showForm(m_payment, QStringLiteral("section"), [&]() -> QWidget* {
        return new MarketplaceSection(QStringLiteral("marketplace-section-payment"), title);
    }));
    if (!m_payment.pieces) {
        QVBoxLayout* children = section->childColumn();
        m_payment.pieces.emplace(children, children->count());
    }
    const Json& list = core::field(d, "paymentMethods");
    if (!list.is_array()) {
        syncMarketplacePieces(
            *m_payment.pieces,
            {marketplaceMutedPiece(QStringLiteral("unreadable"),
                                   unavailable(QStringLiteral("paymentMethods")).value_or(QStringLiteral("Ödeme yöntemleri okunamadı.")))});
        return;
    }
    const std::vector<Json> methods = core::rows(list);
    if (methods.empty()) {
        syncMarketplacePieces(*m_payment.pieces, {marketplaceMutedPiece(QStringLiteral("none"), QStringLiteral("Ödeme yöntemi yok."))});
        return;
    }
    const QPointer<MarketplaceSettingsPage> self(this);
    const bool online = m_workspace.online();
    // The two groups side by side, made once; each keeps its method rows by name.
    syncMarketplacePieces(*m_payment.pieces,
                          {{QStringLiteral("groups"),
                            []() -> QWidget* {
                                auto* groups = new QWidget();
                                auto* groupsLayout = new QHBoxLayout(groups);
                                groupsLayout->setContentsMargins(0, 0, 0, 0);
                                groupsLayout->setSpacing(24);
                                for (const bool onlineGroup : {true, false}) {
                                    auto* group = new QWidget();
                                    group->setObjectName(onlineGroup ? QStringLiteral("payment-group-online") : QStringLiteral("payment-group-door"));
                                    auto* column = new QVBoxLayout(group);
                                    column->setContentsMargins(0, 0, 0, 0);
                                    column->setSpacing(0);
                                    const QString caption = core::trUpper(onlineGroup ? QStringLiteral("ONLINE") : QStringLiteral("Kapıda"));
                                    auto* captionLabel = ui::plainLabel(caption, ui::appFont(11.5, QFont::Bold), ui::palette::muted);
                                    captionLabel->setAccessibleName(caption);
                                    column->addWidget(captionLabel);
                                    groupsLayout->addWidget(group, 1);
                                }
                                return groups;
                            },
                            [&](QWidget& groups) {
                                for (const bool onlineGroup : {true, false}) {
                                    auto* group = groups.findChild<QWidget*>(onlineGroup ? QStringLiteral("payment-group-online")
                                                                                         : QStringLiteral("payment-group-door"));
                                    std::vector<Json> members;
                                    for (const Json& method : methods) {
                                        // A method lands in exactly one group. If its `online`
                                        // flag is missing or is not a boolean, `isTrue` answers
                                        // false and the method goes to the group at the door.
                                        if (isTrue(core::field(method, "online")) == onlineGroup)
                                            members.push_back(method);
                                    }
                                    // A group without methods is hidden with its caption, and the
                                    // other one then gets the full width of the row.
                                    group->setVisible(!members.empty());
                                    KeptRows& kept = onlineGroup ? m_paymentOnline : m_paymentDoor;
                                    // Keyed rows are tied to one layout. When the groups were made
                                    // again, `group` is a new widget and the kept rows would still
                                    // refer to the old layout, so they are set up afresh. Index 1
                                    // leaves the caption on top.
                                    if (kept.owner != group) {
                                        kept.owner = group;
                                        kept.rows.emplace(static_cast<QBoxLayout*>(group->layout()), 1);
                                    }
                                    // The name is the row's key, part of the switch's object name,
                                    // and the value by which `writeSwitch` finds the entry. The
                                    // title is for display, so it can change without a new row.
                                    kept.rows->sync(
                                        members, [](const Json& method) { return core::textAt(method, "name"); },
                                        [self](const Json& method) -> QWidget* {
                                            const QString name = core::textAt(method, "name");
                                            const QString key = QStringLiteral("payment-") + name;
                                            auto* row = new QWidget();
                                            row->setFixedHeight(40);
                                            auto* rowLayout = new QHBoxLayout(row);
                                            rowLayout->setContentsMargins(0, 0, 0, 0);
                                            auto* text = new ui::ElidedLabel();
                                            text->setFont(ui::appFont(13, QFont::Medium));
                                            rowLayout->addWidget(text, 1);
                                            auto* sw = new MarketplaceSwitch(key, QString(), false, [self, name, key](bool on) {
                                                if (!self)
                                                    return;
                                                const QString path = self->settingsPath() + QStringLiteral("/payment-methods/")
                                                                     + domain::marketplaceSegment(name) + QStringLiteral("/status");
                                                core::fireAndForget(self->m_live->toggle(key, on,
                                                                                         [self, path, name, on]() -> QCoro::Task<void> {
                                                                                             return writeSwitch(self, path,
                                                                                                                QStringLiteral("paymentMethods"),
                                                                                                                QStringLiteral("name"), name,
                                                                                                                QStringLiteral("active"), on);
                                                                                         }),
                                                                    QStringLiteral("marketplace payment switch"));
                                            });
                                            rowLayout->addWidget(sw);
                                            return row;
                                        },
                                        [this, online](QWidget& row, const Json& method) {
                                            const QString name = core::textAt(method, "name");
                                            QString shown = core::textAt(method, "title");
                                            // The name stands in when the title is null. A title
                                            // that is present but empty is shown as it is.
                                            if (core::field(method, "title").is_null())
                                                shown = name;
                                            auto* text = row.findChild<ui::ElidedLabel*>();
                                            text->setText(shown);
                                            text->setAccessibleName(shown);
                                            const QString key = QStringLiteral("payment-") + name;
                                            auto* sw = row.findChild<MarketplaceSwitch*>(key);
                                            sw->setShown(m_live->shown(key, isTrue(core::field(method, "active"))));
                                            sw->setAccessibleName(shown);
                                            sw->setEnabled(online);
                                        });
                                }
                            }}});
}

// Shows the connection row, not the reading: the state pill, the identifying facts, the notes and
// the buttons. The provider and the presence of the row choose the form, and the status and the
// user's rights choose the buttons.
void MarketplaceSettingsPage::showConnection()
{
    const QString prov = connectionProvider();
    const bool yemeksepeti = prov == QLatin1String("YEMEKSEPETI");
    const auto makeSection = [yemeksepeti]() -> QWidget* {
        return new MarketplaceSection(QStringLiteral("marketplace-section-connection"), QStringLiteral("Bağlantı"),
                                      yemeksepeti ? QStringLiteral("marketplaceYemeksepeti") : QString());
    };
    // The help of Yemeksepeti belongs to the heading: another provider shows another section.
    const QString formKey = !m_connection ? QStringLiteral("unreadable") : yemeksepeti ? QStringLiteral("yemeksepeti") : QStringLiteral("other");
    auto* section = static_cast<MarketplaceSection*>(showForm(m_connectionSlot, formKey, makeSection));
    if (!m_connectionSlot.pieces) {
        QVBoxLayout* children = section->childColumn();
        m_connectionSlot.pieces.emplace(children, children->count());
    }
    // The form key was "unreadable" here, so the section is replaced as a whole once a later
    // reload finds the row.
    if (!m_connection) {
        syncMarketplacePieces(*m_connectionSlot.pieces, {marketplaceMutedPiece(QStringLiteral("unreadable"), QStringLiteral("Bağlantı okunamadı."), 0,
                                                                               QStringLiteral("marketplace-connection-unreadable"))});
        return;
    }
    const cloud::MarketplaceConnection& connection = *m_connection;
    const Json& raw = connection.raw;
    const auto presentation = domain::marketplaceConnectionPresentation(prov, raw);
    std::vector<MarketplacePiece> pieces;
    pieces.push_back({QStringLiteral("head"),
                      [presentation]() -> QWidget* {
                          QBoxLayout* line = nullptr;
                          QWidget* row = rowOf(line, 8);
                          line->insertWidget(0, marketplaceStatePill(presentation, QStringLiteral("marketplace-connection-state")));
                          return row;
                      },
                      [this, presentation](QWidget& row) {
                          auto* pill = row.findChild<ui::StatusPill*>(QStringLiteral("marketplace-connection-state"));
                          pill->setStatus(presentation.label, marketplaceStateTone(presentation));
                          pill->setAccessibleName(presentation.label);
                          // The same rule as for the payment groups: rows belong to one layout, so
                          // a newly made head row needs a new set. They start behind the pill.
                          if (m_connectionHead.owner != &row) {
                              m_connectionHead.owner = &row;
                              m_connectionHead.rows.emplace(static_cast<QBoxLayout*>(row.layout()), 1);
                          }
                          // Holds one text or none. The constant key lets a changed explanation
                          // rewrite the line that is already there.
                          std::vector<QString> explanation;
                          if (presentation.explanation)
                              explanation.push_back(*presentation.explanation);
                          m_connectionHead.rows->sync(
                              explanation, [](const QString&) { return QStringLiteral("explanation"); },
                              [](const QString& text) -> QWidget* { return small(text, QStringLiteral("marketplace-connection-explanation")); },
                              [](QWidget& line, const QString& text) { setMarketplaceLine(line, text); });
                      }});

    // A copy, not a reference into the row: the copy button's callback keeps it, while
    // `reloadConnection` may replace `m_connection` before the press.
    const QString storeId = connection.externalStoreId;
    // The object name doubles as the row's key. A store number and a Yemeksepeti code both use
    // "marketplace-connection-store", which does not clash because one provider branch runs.
    std::vector<std::pair<QString, QString>> facts; // object name, text
    if (prov == QLatin1String("UBER_EATS")) {
        const QString account = core::textAt(raw, "providerAccountId");
        if (!account.isEmpty())
            facts.emplace_back(QStringLiteral("marketplace-connection-supplier"),
                               domain::mpText(QStringLiteral("supplierId")) + QStringLiteral(": ") + account);
        if (!storeId.isEmpty())
            facts.emplace_back(QStringLiteral("marketplace-connection-store"),
                               domain::mpText(QStringLiteral("storeNumber"), Json {{"id", core::toStd(storeId)}}));
    } else if (yemeksepeti) {
        if (!storeId.isEmpty())
            facts.emplace_back(QStringLiteral("marketplace-connection-store"),
                               domain::mpText(QStringLiteral("yemeksepetiCode")) + QStringLiteral(": ") + storeId);
        const QString vendor = core::textAt(raw, "vendorCode");
        if (!vendor.isEmpty())
            facts.emplace_back(QStringLiteral("marketplace-connection-vendor"), QStringLiteral("Yemeksepeti Divavuda Kodu: ") + vendor);
    } else if (!storeId.isEmpty()) {
        facts.emplace_back(QStringLiteral("marketplace-connection-store"),
                           domain::mpText(QStringLiteral("migrosReference")) + QStringLiteral(": ") + storeId);
    }
    if (!core::field(raw, "lastTestedAt").is_null()) {
        facts.emplace_back(QStringLiteral("marketplace-connection-last-check"),
                           domain::mpText(QStringLiteral("lastCheck")) + QLatin1Char(' ')
                               + domain::marketplaceShortDate(core::textAt(raw, "lastTestedAt")));
    }
    // Without facts neither the gap nor the row is added, so the notes or the buttons follow the
    // head directly.
    if (!facts.empty()) {
        pieces.push_back(gapPiece(QStringLiteral("facts-gap"), 8));
        pieces.push_back({QStringLiteral("facts"),
                          []() -> QWidget* {
                              QBoxLayout* line = nullptr;
                              return rowOf(line, 24);
                          },
                          [this, facts](QWidget& row) {
                              if (m_connectionFacts.owner != &row) {
                                  m_connectionFacts.owner = &row;
                                  m_connectionFacts.rows.emplace(static_cast<QBoxLayout*>(row.layout()), 0);
                              }
                              m_connectionFacts.rows->sync(
                                  facts, [](const auto& fact) { return fact.first; },
                                  [](const auto& fact) -> QWidget* {
                                      QLabel* label = ui::plainLabel(fact.second, ui::appFont(12.5, QFont::Normal), ui::palette::ink);
                                      label->setTextInteractionFlags(Qt::TextSelectableByMouse);
                                      label->setObjectName(fact.first);
                                      return label;
                                  },
                                  [](QWidget& label, const auto& fact) { setMarketplaceLine(label, fact.second); });
                          }});
    }
    for (const QString& note : domain::connectionNotes(raw)) {
        // Keyed by its text: the banner keeps its text for its life.
        pieces.push_back({QStringLiteral("note:") + note, [note]() -> QWidget* {
                              auto* banner = new ui::InlineBanner(note, ui::StatusTone::warning);
                              banner->setContentsMargins(0, 8, 0, 0);
                              return banner;
                          }});
    }

    const QPointer<MarketplaceSettingsPage> self(this);
    const bool enabled = m_workspace.online() && !m_busy;
    const QString& status = connection.status;
    struct Action {
        QString key;
        QString label;
        ui::ButtonTone tone;
        ui::Icon icon;
        std::function<void()> press;
        bool loading;
    };
    std::vector<Action> actions;
    // Stands outside the permission test and does not use `enabled`. Copying changes nothing on
    // the server, so it also works offline, during another action and for staff without the
    // settings right.
    if (yemeksepeti && !storeId.isEmpty()) {
        actions.push_back({QStringLiteral("marketplace-connection-copy-code"), domain::mpText(QStringLiteral("copyCode")), ui::ButtonTone::secondary,
                           ui::Icon::copy,
                           [self, storeId] {
                               if (self)
                                   copyMarketplaceText(self, storeId);
                           },
                           false});
    }
    // Without this right the buttons are left out altogether. With it they are shown, and `only`
    // takes their press away while the page is offline or busy.
    if (ui::StaffAccessScope::of(this).can(P::settings)) {
        const auto only = [enabled](std::function<void()> press) { return enabled ? std::move(press) : std::function<void()>(); };
        // The status gives three sets of buttons. "ACTIVE" has check, update and disconnect.
        // "DISABLED" has reconnect, which is the update button with another label, and remove.
        // Other statuses have check, update, disconnect and remove. An active connection therefore
        // has to be disconnected before remove is offered.
        if (status != QLatin1String("DISABLED")) {
            actions.push_back({QStringLiteral("marketplace-connection-check"), domain::mpText(QStringLiteral("check")), ui::ButtonTone::secondary,
                               ui::Icon::none, only([self] {
                                   if (self)
                                       self->checkConnection();
                               }),
                               m_busy == QStringLiteral("check")});
        }
        actions.push_back({QStringLiteral("marketplace-connection-update"),
                           domain::mpText(status == QLatin1String("DISABLED") ? QStringLiteral("reconnect") : QStringLiteral("updateDetails")),
                           ui::ButtonTone::secondary, ui::Icon::edit, only([self] {
                               if (self)
                                   self->updateDetails();
                           }),
                           false});
        if (status != QLatin1String("DISABLED")) {
            actions.push_back({QStringLiteral("marketplace-connection-disable"), domain::mpText(QStringLiteral("disconnect")),
                               ui::ButtonTone::dangerGhost, ui::Icon::none, only([self] {
                                   if (self)
                                       self->disconnect();
                               }),
                               m_busy == QStringLiteral("disable")});
        }
        if (status != QLatin1String("ACTIVE")) {
            actions.push_back({QStringLiteral("marketplace-connection-remove"), domain::mpText(QStringLiteral("removeConnection")),
                               ui::ButtonTone::dangerGhost, ui::Icon::none, only([self] {
                                   if (self)
                                       self->remove();
                               }),
                               m_busy == QStringLiteral("remove")});
        }
    }
    if (!actions.empty()) {
        pieces.push_back(gapPiece(QStringLiteral("buttons-gap"), 12));
        pieces.push_back({QStringLiteral("buttons"),
                          []() -> QWidget* {
                              QBoxLayout* line = nullptr;
                              return rowOf(line, 8);
                          },
                          [this, actions](QWidget& row) {
                              if (m_connectionButtons.owner != &row) {
                                  m_connectionButtons.owner = &row;
                                  m_connectionButtons.rows.emplace(static_cast<QBoxLayout*>(row.layout()), 0);
                              }
                              m_connectionButtons.rows->sync(
                                  actions, [](const Action& action) { return action.key; },
                                  [](const Action& action) -> QWidget* {
                                      ui::AppButton* button = smallButton(action.key, action.label, action.tone);
                                      // The icon is set when the button is made, not on update, so
                                      // an action under a given key has to keep its icon.
                                      if (action.icon != ui::Icon::none)
                                          button->setLeadingIcon(action.icon);
                                      return button;
                                  },
                                  [](QWidget& button, const Action& action) { updateButton(button, action.label, action.press, action.loading); });
                          }});
    }
    syncMarketplacePieces(*m_connectionSlot.pieces, pieces);
}

// ----- page actions ----------------------------------------------------------------------------------

QCoro::Task<bool> MarketplaceSettingsPage::run(QPointer<MarketplaceSettingsPage> self, QString name, PageAction action)
{
    // Runs one action at a time and tells whether it ended without an exception. False has three
    // causes: the page is gone, another action is running, or this one failed. `m_busy` is set
    // before the first wait, so a second press that comes meanwhile is turned away here.
    if (!self || self->m_busy)
        co_return false;
    self->m_busy = name;
    self->m_live->setFailure(std::nullopt);
    // Shows the loading mark and removes the previous failure before the write begins.
    self->refresh();
    bool ok = true;
    try {
        // The action is called inside the `try`, so an exception thrown while it builds its task
        // is handled like one from the write.
        auto task = action();
        co_await std::move(task);
    } catch (...) {
        ok = false;
        // The failure is reported whether or not the page still exists. Showing the message on the
        // page is the part that needs `self`.
        const QString message = core::reportFailure(u"marketplace settings action");
        if (self)
            self->m_live->setFailure(message);
    }
    if (self) {
        // Also reached after a failure. Without the reset the page would refuse further actions,
        // and its buttons would stay without a press.
        self->m_busy.reset();
        self->refresh();
    }
    co_return ok;
}

QCoro::Task<void> MarketplaceSettingsPage::stateChanged(QPointer<MarketplaceSettingsPage> self)
{
    if (!self)
        co_return;
    // The home status is refreshed on the side and not waited for, so a slow answer there does not
    // hold up the new reading of this page.
    core::fireAndForget(self->m_workspace.refreshHomeStatus(), QStringLiteral("marketplace home status"));
    auto reading = self->m_live->load();
    co_await std::move(reading);
}

// Used by pause, close and resume. The order is question, write, new reading. The reading is
// needed because the write's answer is dropped, so the page does not yet know the store's new
// state. `name` becomes `m_busy` and has to match what `showStatus` compares with.
QCoro::Task<void> MarketplaceSettingsPage::runState(QPointer<MarketplaceSettingsPage> self, QString name, QString path, Json body, bool ask)
{
    if (!self || self->m_busy)
        co_return;
    if (ask) {
        ui::ConfirmRequest request {domain::mpText(QStringLiteral("closeOneTitle"), Json {{"label", core::toStd(self->label())}}),
                                    domain::mpText(QStringLiteral("closeOneBody")), domain::mpText(QStringLiteral("close")), true};
        auto asking = ui::DialogService::current().confirm(self, request);
        // `m_busy` is not set while the question is open. `run` tests it again afterwards, so if
        // another action has started meanwhile, the close is not sent. The page can also vanish
        // behind the dialog, hence the test of `self` below.
        const bool yes = co_await std::move(asking);
        if (!yes || !self)
            co_return;
    }
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    // The action holds the workspace and its own copies of the path and the body, not the page, so
    // the write can finish after the page has closed.
    PageAction action = [workspace, path, body]() { return mutateOnce(workspace, path, body, QStringLiteral("POST")); };
    auto running = run(self, name, std::move(action));
    const bool ok = co_await std::move(running);
    // After a failure there is no new reading: `run` has already put the message on the page, and
    // the old state stays visible.
    if (ok && self) {
        auto reload = stateChanged(self);
        co_await std::move(reload);
    }
}

void MarketplaceSettingsPage::pause(const QString& duration)
{
    core::fireAndForget(runState(this, QStringLiteral("pause-") + duration, settingsPath() + QStringLiteral("/pause"),
                                 Json {{"duration", core::toStd(duration)}}, false),
                        QStringLiteral("marketplace pause"));
}

void MarketplaceSettingsPage::closeStore()
{
    if (m_busy)
        return;
    // The path goes through the list of connections and this connection's id, unlike pause and
    // resume, which extend `settingsPath()`. It is also the one state change that asks the user
    // first.
    const QString path = domain::marketplaceConnectionsPath(m_workspace) + QLatin1Char('/') + domain::marketplaceSegment(m_connectionId)
                         + QStringLiteral("/store-status");
    core::fireAndForget(runState(this, QStringLiteral("close"), path, Json {{"open", false}}, true), QStringLiteral("marketplace close"));
}

void MarketplaceSettingsPage::resume()
{
    core::fireAndForget(runState(this, QStringLiteral("resume"), settingsPath() + QStringLiteral("/resume"), Json::object(), false),
                        QStringLiteral("marketplace resume"));
}

void MarketplaceSettingsPage::saveDeliveryTime(int minimum, int maximum)
{
    core::fireAndForget(runDeliveryTime(this, minimum, maximum), QStringLiteral("marketplace delivery time"));
}

// A QCoro task runs at once up to its first wait, and `saveDeliveryTime` passes `this`, so the
// page exists when it is used here without a test. After the write it has to be tested.
QCoro::Task<void> MarketplaceSettingsPage::runDeliveryTime(QPointer<MarketplaceSettingsPage> self, int minimum, int maximum)
{
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    const QString path = self->settingsPath() + QStringLiteral("/delivery-time");
    PageAction action = [workspace, path, minimum, maximum]() {
        return mutateOnce(workspace, path, Json {{"minMinutes", minimum}, {"maxMinutes", maximum}}, QStringLiteral("PUT"));
    };
    auto running = run(self, QStringLiteral("delivery-time"), std::move(action));
    const bool ok = co_await std::move(running);
    // After a failure the chosen values stay, so the selects still show them and the user can save
    // again.
    if (!ok || !self || !self->m_live->data())
        co_return;
    Json data = *self->m_live->data();
    data["deliveryTime"] = Json {{"minMinutes", minimum}, {"maxMinutes", maximum}};
    // The picks go before the reading is replaced. A refresh after that finds no picks, shows the
    // saved pair from the reading and counts nothing as changed, which takes the press from the
    // save button.
    self->m_chosenMin.reset();
    self->m_chosenMax.reset();
    self->m_live->setData(std::move(data));
}

// Reads the list of connections again and takes over the row with this page's id. If the row is
// missing or cannot be read as a record, the page keeps the one it has. It does not touch the
// settings reading, so callers load that separately afterwards.
QCoro::Task<void> MarketplaceSettingsPage::reloadConnection(QPointer<MarketplaceSettingsPage> self)
{
    if (!self)
        co_return;
    QPointer<cloud::Workspace> workspace(&self->m_workspace);
    try {
        auto request = workspace->api().request(domain::marketplaceConnectionsPath(*workspace));
        const Json answer = co_await std::move(request);
        // The page may have closed during the request. The home status below is refreshed even
        // then, since it belongs to the workspace and not to this page.
        if (self) {
            for (const Json& row : core::rows(answer)) {
                if (core::textAt(row, "id") != self->m_connectionId)
                    continue;
                if (auto read = cloud::MarketplaceConnection::fromJson(row).record)
                    self->m_connection = std::move(*read);
                break;
            }
        }
    } catch (const core::ApiException&) {
        // The connection section keeps the row it has; the settings read reports failures.
    }
    if (workspace)
        core::fireAndForget(workspace->refreshHomeStatus(), QStringLiteral("marketplace home status"));
    // Runs after a failed request too. The row may be unchanged, but the section is drawn again
    // from whatever `m_connection` now holds.
    if (self)
        self->refresh();
}

void MarketplaceSettingsPage::checkConnection()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runCheck(this), QStringLiteral("marketplace check"));
}

// Sets and clears `m_busy` itself instead of using `run`, because the steps are readings and a
// helper with its own dialogs, not a single write. `checkConnection` has made sure that the row
// exists and that no other action runs.
QCoro::Task<void> MarketplaceSettingsPage::runCheck(QPointer<MarketplaceSettingsPage> self)
{
    self->m_busy = QStringLiteral("check");
    self->refresh();
    if (self->m_connection->provider != QLatin1String("UBER_EATS")) {
        // Yemeksepeti and Migros Yemek connections are checked by reading them again.
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (!self)
            co_return;
        auto reading = self->m_live->load();
        co_await std::move(reading);
        if (!self)
            co_return;
        // Worked out after both readings, so the notice tells the new state and not the one before
        // the check. The last argument marks the notice as a failure for "CHECK_FAILED".
        const auto presentation = domain::marketplaceConnectionPresentation(
            self->connectionProvider(), self->m_connection ? std::optional<Json>(self->m_connection->raw) : std::nullopt);
        ui::notice(self, presentation.label, presentation.state == QLatin1String("CHECK_FAILED"));
    } else {
        auto checking = checkMarketplaceConnection(self, &self->m_workspace, self->m_connection->raw);
        // The helper tells whether the connection should be read again. If not, the page keeps its
        // data and goes straight to clearing `m_busy`.
        const bool reload = co_await std::move(checking);
        if (reload && self) {
            auto reloading = reloadConnection(self);
            co_await std::move(reloading);
            if (self) {
                auto reading = self->m_live->load();
                co_await std::move(reading);
            }
        }
    }
    // Both ways of checking meet here to free the page. The early returns above leave just when
    // the page is gone, so no `m_busy` is left set by them.
    if (self) {
        self->m_busy.reset();
        self->refresh();
    }
}

void MarketplaceSettingsPage::updateDetails()
{
    if (!m_connection)
        return;
    core::fireAndForget(runUpdate(this), QStringLiteral("marketplace update details"));
}

// The dialog gets the current row, so the user changes existing details. Closing it with `none`
// leaves the page as it is. A conflict shows a message and then reads again like the other
// results, so that the page shows what the server holds.
QCoro::Task<void> MarketplaceSettingsPage::runUpdate(QPointer<MarketplaceSettingsPage> self)
{
    auto dialog = openMarketplaceConnect(self, &self->m_workspace, self->connectionProvider(),
                                         self->m_connection ? std::optional<Json>(self->m_connection->raw) : std::nullopt);
    const MarketplaceConnectResult result = co_await std::move(dialog);
    if (!self)
        co_return;
    if (result == MarketplaceConnectResult::conflict)
        ui::showToast(self, domain::connectionConflictMessage(), ui::StatusTone::danger);
    if (result != MarketplaceConnectResult::none) {
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (self) {
            auto reading = self->m_live->load();
            co_await std::move(reading);
        }
    }
}

void MarketplaceSettingsPage::disconnect()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runDisconnect(this), QStringLiteral("marketplace disconnect"));
}

// `m_busy` is not set at the start but in `onStart`, which is handed to
// `disableMarketplaceConnection`. The button therefore shows as loading from the moment the helper
// calls it. The callback has its own guard because the page may be gone by then.
QCoro::Task<void> MarketplaceSettingsPage::runDisconnect(QPointer<MarketplaceSettingsPage> self)
{
    const QPointer<MarketplaceSettingsPage> guard = self;
    std::function<void()> onStart = [guard] {
        if (guard) {
            guard->m_busy = QStringLiteral("disable");
            guard->refresh();
        }
    };
    auto disabling = disableMarketplaceConnection(self, &self->m_workspace, self->m_connection->raw, onStart);
    const bool done = co_await std::move(disabling);
    // The connection row and the settings are read again after a completed disconnect. The buttons
    // then switch to the set for the new status.
    if (done && self) {
        auto reloading = reloadConnection(self);
        co_await std::move(reloading);
        if (self) {
            auto reading = self->m_live->load();
            co_await std::move(reading);
        }
    }
    // Reached whether or not the disconnect was carried out, so the button does not stay loading
    // after the user has declined or the helper has answered false.
    if (self) {
        self->m_busy.reset();
        self->refresh();
    }
}

void MarketplaceSettingsPage::remove()
{
    if (!m_connection || m_busy)
        return;
    core::fireAndForget(runRemove(this), QStringLiteral("marketplace remove"));
}

// Follows the same steps as `runDisconnect` up to the helper's answer. After a removal there is no
// connection left to read, so the page closes instead of loading again.
QCoro::Task<void> MarketplaceSettingsPage::runRemove(QPointer<MarketplaceSettingsPage> self)
{
    const QPointer<MarketplaceSettingsPage> guard = self;
    std::function<void()> onStart = [guard] {
        if (guard) {
            guard->m_busy = QStringLiteral("remove");
            guard->refresh();
        }
    };
    auto removing = removeMarketplaceConnection(self, &self->m_workspace, self->m_connection->raw, onStart);
    const bool done = co_await std::move(removing);
    if (!self)
        co_return;
    self->m_busy.reset();
    if (done) {
        // The page is popped when it is on top of the stack. With another page above it, `pop()`
        // would take that one away, so this page is refreshed instead.
        if (MarketplacePages* pages = MarketplacePages::of(self); pages && pages->top() == self.data()) {
            pages->pop();
            // Returns without a refresh, because the page has just left the stack.
            co_return;
        }
    }
    self->refresh();
}

// Pushes the page and ends when `pushMarketplacePage` does. Without a workspace it ends at once
// and nothing is shown. The page keeps a reference to the workspace, so the workspace has to live
// longer than the page.
QCoro::Task<void> showMarketplaceSettings(QWidget* context, cloud::Workspace* workspace, QString connectionId, std::optional<Json> connection,
                                          std::optional<QString> label)
{
    if (!workspace)
        co_return;
    // Made without a parent, because `pushMarketplacePage` receives it together with `context` and
    // places it on the stack.
    auto* page = new MarketplaceSettingsPage(*workspace, std::move(connectionId), std::move(label), std::move(connection));
    auto shown = pushMarketplacePage(context, page);
    co_await std::move(shown);
}

} // namespace features::marketplaces
