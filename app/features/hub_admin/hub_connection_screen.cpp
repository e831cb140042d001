/*
 * Shows how this device is linked to the hub and lets the user reconnect, store a typed address or
 * unpair. Widgets are built once in the constructor; after that refresh() derives their texts,
 * visibility and button handlers from the connection view and a few flags. follow() runs at each
 * show event, binds the page to the connection found above it and reads the stored address the
 * first time it can. The three actions set a busy flag, call refresh(), do their work, then clear
 * the flag and refresh again. Reconnecting and unpairing are coroutines holding guarded pointers,
 * because the page may be destroyed while they wait.
 */
#include "features/hub_admin/hub_connection_screen.h"

#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/preferences.h"
#include "base/reported_failure.h"
#include "features/hub_admin/hub_admin_kit.h"
#include "pos/client/hub_api.h"
#include "pos/client/pos_connection.h"
#include "pos/widgets/pos_connection_chip.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/keyboard_scroll.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace features::hub_admin {

namespace {

// Shown under the field both when normalizeHubAddress() rejects the text and when the connection
// itself turns the address down.
const QString kAddressRefused = QStringLiteral("Geçerli bir adres girin (ör. 192.168.1.10 ya da KASA-PC:7480).");
const QString kPairingInMemoryOnly = QStringLiteral(
    "Bu bilgisayarda parolaları saklayacak bir anahtarlık hizmeti yok: ana bilgisayar eşleşmesi yalnızca program kapanana kadar geçerli, "
    "program yeniden açıldığında cihaz yeniden eşleşir.");

} // namespace

// Builds the widgets with empty texts and unwired buttons. The closing refresh() finds no view
// yet, so it shows the empty state and returns before wiring anything; the buttons get handlers
// once follow() has found a view in an applicable state.
HubConnectionScreen::HubConnectionScreen(core::Preferences* preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("hub-connection-screen"));
    // Guards the field's submit callback, which is stored in a child widget and must do nothing if
    // the page is gone.
    const QPointer<HubConnectionScreen> self(this);
    auto* outer = hubColumn(this, 0);
    m_empty = new ui::EmptyState(ui::Icon::inbox, QStringLiteral("Salon ekranları bu hesapta kapalı."));
    m_empty->setObjectName(QStringLiteral("hub-connection-not-applicable"));
    outer->addWidget(m_empty);

    auto* content = new QWidget();
    auto* column = hubColumn(content, 16);
    column->setContentsMargins(0, 0, 8, 16);

    // Durum
    auto* status = new QWidget();
    auto* statusColumn = hubColumn(status, 8);
    m_address = hubText(QString(), 14, QFont::Bold, ui::palette::ink);
    m_address->setObjectName(QStringLiteral("hub-connection-address"));
    m_cloud = hubText(QString(), 13, QFont::Normal, ui::palette::ink);
    m_cloud->setObjectName(QStringLiteral("hub-connection-cloud"));
    m_pending = hubText(QString(), 13, QFont::Normal, ui::palette::ink);
    m_pending->setObjectName(QStringLiteral("hub-connection-pending"));
    m_error = hubText(QString(), 12, QFont::Normal, ui::palette::danger);
    m_error->setObjectName(QStringLiteral("hub-connection-error"));
    m_retry = new ui::AppButton(QStringLiteral("Yeniden bağlan"), {}, ui::ButtonTone::secondary);
    m_retry->setObjectName(QStringLiteral("hub-connection-retry"));
    m_retry->setLeadingIcon(ui::Icon::refresh);
    statusColumn->addWidget(m_address);
    statusColumn->addWidget(m_cloud);
    statusColumn->addWidget(m_pending);
    statusColumn->addWidget(m_error);
    statusColumn->addWidget(m_retry, 0, Qt::AlignLeft);
    auto* chip = new QWidget();
    m_chipHolder = hubColumn(chip, 0);
    ui::SectionCard::Options statusCard;
    statusCard.title = QStringLiteral("Durum");
    statusCard.actions = {chip};
    column->addWidget(new ui::SectionCard(status, statusCard));

    // Elle adres
    auto* manual = new QWidget();
    auto* manualColumn = hubColumn(manual, 8);
    ui::AppTextField::Options field;
    field.label = QStringLiteral("Ana bilgisayar adresi");
    field.hint = QStringLiteral("192.168.1.10 ya da KASA-PC:7480");
    field.maxLength = 260;
    field.fieldKey = QStringLiteral("hub-connection-address-field");
    // Pressing Enter takes the same path as the save button. The text argument is ignored because
    // saveAddress() reads and trims the field itself.
    field.onSubmitted = [self](const QString&) {
        if (self)
            self->saveAddress(false);
    };
    m_field = new ui::AppTextField(field);
    m_field->lineEdit()->setAccessibleName(field.label);
    manualColumn->addWidget(m_field);
    m_note = hubText(QString(), 12, QFont::Normal, ui::palette::muted);
    m_note->setObjectName(QStringLiteral("hub-connection-address-note"));
    manualColumn->addWidget(m_note);
    auto* buttons = new QHBoxLayout();
    m_save = new ui::AppButton(QStringLiteral("Adresi kaydet"), {});
    m_save->setObjectName(QStringLiteral("hub-connection-address-save"));
    m_clear = new ui::AppButton(QStringLiteral("Adresi sil"), {}, ui::ButtonTone::ghost);
    m_clear->setObjectName(QStringLiteral("hub-connection-address-clear"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    manualColumn->addLayout(buttons);
    ui::SectionCard::Options manualCard;
    manualCard.title = QStringLiteral("Ana bilgisayar adresini elle gir");
    manualCard.subtitle = QStringLiteral("Ana bilgisayar kendiliğinden bulunamazsa adresini ya da bilgisayar adını yazın.");
    m_manualCard = new ui::SectionCard(manual, manualCard);
    column->addWidget(m_manualCard);

    // Bu cihaz
    auto* device = new QWidget();
    auto* deviceColumn = hubColumn(device, 8);
    deviceColumn->addWidget(
        hubText(QStringLiteral("Bağlantıyı keserseniz bu cihaz ana bilgisayardan çıkarılır."), 13, QFont::Normal, ui::palette::ink));
    // Without a secret service the pairing cannot be stored: it is said here, where it lives.
    m_memoryOnly = new ui::InlineBanner(kPairingInMemoryOnly, ui::StatusTone::warning);
    m_memoryOnly->setObjectName(QStringLiteral("hub-connection-pairing-memory-only"));
    m_memoryOnly->hide();
    deviceColumn->addWidget(m_memoryOnly);
    m_unpair = new ui::AppButton(QStringLiteral("Bu cihazın bağlantısını kes"), {}, ui::ButtonTone::dangerGhost);
    m_unpair->setObjectName(QStringLiteral("hub-connection-unpair"));
    deviceColumn->addWidget(m_unpair, 0, Qt::AlignLeft);
    ui::SectionCard::Options deviceCard;
    deviceCard.title = QStringLiteral("Bu cihaz");
    m_deviceCard = new ui::SectionCard(device, deviceCard);
    column->addWidget(m_deviceCard);
    column->addStretch(1);

    m_content = new ui::KeyboardSafeScroll(content, {}, 208);
    outer->addWidget(m_content);
    refresh();
}

// The connection is looked up here rather than in the constructor, since the page may not have its
// final parents at that time. Later shows repeat the lookup and pick up a replaced connection.
void HubConnectionScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

// Rebinds only when the view differs from the one held, so repeated shows add neither a second
// signal link nor a second chip. The stored address is read after m_connection is set, because
// that read prefers the connection over the preferences.
void HubConnectionScreen::follow()
{
    pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    if (view != m_view) {
        // Drops the link to the former view; otherwise it would go on refreshing a page that now
        // follows another one.
        disconnect(m_viewLink);
        m_view = view;
        // Null for a view that is not a full PosConnection. Such a view still supplies state and a
        // plain retry(), but no pairing, found address, last error or unpairing, so the code below
        // tests m_connection separately.
        m_connection = qobject_cast<pos::client::PosConnection*>(view);
        ui::clearLayout(m_chipHolder);
        if (view) {
            m_viewLink = connect(view, &pos::client::PosConnectionView::changed, this, [this] { refresh(); });
            auto* chip = new pos::kit::PosConnectionChip(view);
            chip->setObjectName(QStringLiteral("hub-connection-state"));
            m_chipHolder->addWidget(chip);
        }
    }
    readStoredAddressOnce();
    refresh();
}

// Fills m_savedAddress from the connection or, without one, from the preferences. With neither
// source it returns before setting m_readOnce, so a later show tries again; after one real read it
// never runs again, and saveAddress() alone keeps the value current.
void HubConnectionScreen::readStoredAddressOnce()
{
    if (m_readOnce)
        return;
    std::optional<QString> stored;
    if (m_connection) {
        stored = m_connection->manualAddress();
    } else if (m_preferences) {
        const QVariant value = m_preferences->value(pos::client::kPosHubManualAddressKey);
        // A missing or empty preference counts as no stored address, which keeps the clear button
        // hidden.
        if (value.isValid() && !value.toString().isEmpty())
            stored = value.toString();
    } else {
        return;
    }
    m_readOnce = true;
    m_savedAddress = stored;
    // Only an empty field is filled, so text the user has already typed survives the read.
    if (stored && m_field->text().isEmpty())
        m_field->setText(hubAddressLabel(*stored));
}

// Redraws the page from the current state. It can be called repeatedly and must follow a change to
// a flag, the saved address or the error, since nothing else updates the widgets. The early return
// leaves the other widgets untouched while the page does not apply.
void HubConnectionScreen::refresh()
{
    const QPointer<HubConnectionScreen> self(this);
    const bool applicable = m_view && m_view->state() != pos::client::PosConnectionState::notApplicable;
    m_empty->setVisible(!applicable);
    m_content->setVisible(applicable);
    if (!applicable)
        return;
    const pos::client::PosConnectionState state = m_view->state();
    const bool hosted = pos::client::posHostedHub(m_view);
    const QString stateLabel = pos::kit::posConnectionLook(state).label;

    // The address in use comes first and the one found by discovery second. In the hub state an
    // address gives "Bağlı: " plus its label; while pairing is required it gives "Bulunan ana
    // bilgisayar: ". Without an address, or in another state, the line falls back to the state's
    // own label.
    std::optional<QString> address = m_view->hubAddress();
    if (!address && m_connection)
        address = m_connection->foundAddress();
    std::optional<QString> shown;
    if (address)
        shown = hosted ? QStringLiteral("Bulut ana bilgisayar") : hubAddressLabel(*address);
    if (state == pos::client::PosConnectionState::hub && shown)
        m_address->setText(QStringLiteral("Bağlı: ") + *shown);
    else if (state == pos::client::PosConnectionState::pairingRequired && shown)
        m_address->setText(QStringLiteral("Bulunan ana bilgisayar: ") + *shown);
    else
        m_address->setText((hosted ? QStringLiteral("Bulut ana bilgisayar: ") : QStringLiteral("Ana bilgisayar: ")) + stateLabel);

    // A view that is not a PosConnection has no cloud finding and passes nullopt, leaving the
    // decision to the state and the view's own flag.
    const bool cloudOnline = cloudShownOnline(state == pos::client::PosConnectionState::hub, m_view->cloudOnline(),
                                              m_connection ? m_connection->cloudFinding() : std::nullopt);
    m_cloud->setText(cloudOnline ? QStringLiteral("Bulut: çevrimiçi") : QStringLiteral("Bulut: çevrimdışı"));
    m_pending->setText(QStringLiteral("Bekleyen işlem: ") + QString::number(m_view->pendingOps()));
    const std::optional<QString> lastError = m_connection ? m_connection->lastError() : std::nullopt;
    m_error->setText(lastError.value_or(QString()));
    m_error->setVisible(lastError.has_value() && !lastError->isEmpty());
    m_retry->setLoading(m_retrying);
    // While a retry runs the button gets an empty handler, so a press does nothing; the next
    // refresh() after it ends restores the action. Saving and unpairing use the same pattern.
    m_retry->setOnPressed(m_retrying ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->retry();
    }));

    // A hosted hub has no address to type, so the whole manual card disappears for it.
    m_manualCard->setVisible(!hosted);
    m_field->setErrorText(m_addressError.value_or(QString()));
    m_note->setText(m_savedAddress ? QStringLiteral("Kayıtlı adres: ") + hubAddressLabel(*m_savedAddress)
                                   : QStringLiteral("Bağlantı noktası yazılmazsa 7480 kullanılır."));
    m_save->setLoading(m_savingAddress);
    m_save->setOnPressed(m_savingAddress ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->saveAddress(false);
    }));
    m_clear->setVisible(m_savedAddress.has_value());
    m_clear->setOnPressed(m_savingAddress ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->saveAddress(true);
    }));

    // Unpairing needs a full connection. The card also appears in the hub state without a reported
    // pairing, so a device that is connected can still be cut off.
    m_deviceCard->setVisible(m_connection && (m_connection->pairing().has_value() || state == pos::client::PosConnectionState::hub));
    m_memoryOnly->setVisible(m_connection && m_connection->pairing().has_value() && m_connection->pairingKeptInMemoryOnly());
    m_unpair->setLoading(m_unpairing);
    m_unpair->setOnPressed(m_unpairing ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->unpair();
    }));
}

// Validates, stores and reports in one synchronous run. Clearing and saving a blank field end
// alike: both leave `normalised` empty, which removes the stored address. For example "   " trims
// to "" and skips validation, and the toast says the address was deleted.
void HubConnectionScreen::saveAddress(bool clearing)
{
    if (m_savingAddress)
        return;
    const QString typed = clearing ? QString() : m_field->text().trimmed();
    std::optional<QString> normalised;
    if (!typed.isEmpty()) {
        normalised = pos::client::normalizeHubAddress(typed);
        if (!normalised) {
            // A refused address leaves the stored one and the typed text as they were, so the user
            // can correct it.
            m_addressError = kAddressRefused;
            refresh();
            return;
        }
    }
    m_addressError.reset();
    m_savingAddress = true;
    refresh();
    try {
        if (m_connection) {
            // A full connection takes the address itself and may still refuse it. The busy flag
            // must be reset on this early exit, or later saves would return at the guard above.
            if (!m_connection->setManualAddress(normalised)) {
                m_addressError = kAddressRefused;
                m_savingAddress = false;
                refresh();
                return;
            }
        } else if (m_preferences) {
            if (normalised)
                m_preferences->setValue(pos::client::kPosHubManualAddressKey, *normalised);
            else
                m_preferences->remove(pos::client::kPosHubManualAddressKey);
            // Writing the preference does not notify the view by itself here, so it is asked to
            // reconnect.
            if (m_view)
                m_view->retry();
        }
        // Reached only after the store step succeeded. If that step throws, m_savedAddress keeps
        // the former value and the note under the field stays true.
        m_savedAddress = normalised;
        if (clearing)
            m_field->setText(QString());
        ui::showToast(this,
                      clearing || !normalised ? QStringLiteral("Ana bilgisayar adresi silindi.")
                                              : QStringLiteral("Ana bilgisayar adresi kaydedildi. Bağlanılıyor…"),
                      ui::StatusTone::success);
    } catch (...) {
        ui::showToast(this, core::reportFailure(u"saving the hub address"), ui::StatusTone::danger);
    }
    m_savingAddress = false;
    refresh();
}

// The guard matters for direct callers as well as for the button, whose handler is already empty
// during a retry. m_retrying is set before the task starts because the coroutine begins running at
// the call and may finish before returning.
void HubConnectionScreen::retry()
{
    if (m_retrying || !m_view)
        return;
    m_retrying = true;
    refresh();
    auto task = runRetry(QPointer<HubConnectionScreen>(this), m_view);
    core::fireAndForget(std::move(task), QStringLiteral("hub retry"));
}

// Static, with both objects passed as guarded pointers, so neither is assumed alive after the
// wait. A full connection is awaited and the button stays busy until it finishes; a plain view
// only gets retry(), which leaves nothing to wait for. If the view has vanished, just the flag is
// cleared.
QCoro::Task<void> HubConnectionScreen::runRetry(QPointer<HubConnectionScreen> self, QPointer<pos::client::PosConnectionView> view)
{
    try {
        if (auto* connection = qobject_cast<pos::client::PosConnection*>(view.data())) {
            auto waiting = connection->retryAndWait();
            co_await std::move(waiting);
        } else if (view) {
            view->retry();
        }
    } catch (...) {
        // The state chip tells the rest.
        core::logDroppedFailure(u"hub connection retry");
    }
    // The page may have been destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    self->m_retrying = false;
    self->refresh();
}

void HubConnectionScreen::unpair()
{
    if (m_unpairing || !m_connection)
        return;
    auto task = runUnpair(QPointer<HubConnectionScreen>(this));
    core::fireAndForget(std::move(task), QStringLiteral("hub unpair"));
}

// Asks first and marks the page busy only after a yes, so a cancelled dialog has no flag to undo.
// The page and its connection are checked again after the dialog, as either may have gone while it
// was open.
QCoro::Task<void> HubConnectionScreen::runUnpair(QPointer<HubConnectionScreen> self)
{
    ui::ConfirmRequest request;
    request.title = QStringLiteral("Bu cihazın bağlantısı kesilsin mi?");
    request.body = QStringLiteral("Bu cihaz ana bilgisayardan çıkarılır ve salon ekranları kapanır. Yeniden bağlanmak için "
                                  "\"Yeniden bağlan\"a basın; bunun için internet gerekir.");
    request.action = QStringLiteral("Bağlantıyı kes");
    request.danger = true;
    auto asking = ui::DialogService::current().confirm(self, request);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self || !self->m_connection)
        co_return;
    self->m_unpairing = true;
    self->refresh();
    // The message is kept until the page is known to be alive, since the toast needs it as parent.
    std::optional<QString> failure;
    try {
        auto unpairing = self->m_connection->unpair();
        co_await std::move(unpairing);
    } catch (...) {
        failure = core::reportFailure(u"unpairing from the hub");
    }
    if (!self)
        co_return;
    if (failure)
        ui::showToast(self, *failure, ui::StatusTone::danger);
    else
        ui::showToast(self, QStringLiteral("Bu cihazın ana bilgisayar bağlantısı kesildi."), ui::StatusTone::success);
    // Cleared after success and failure alike; otherwise the button would stay busy and unpair()
    // would keep returning early.
    self->m_unpairing = false;
    self->refresh();
}

} // namespace features::hub_admin
