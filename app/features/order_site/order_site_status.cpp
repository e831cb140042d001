// The status section ("Durum") and the working-hours section ("Çalışma saatleri").

#include "base/api_exception.h"
#include "base/async.h"
#include "domain/marketplace/working_week.h"
#include "domain/order_site/order_site_model.h"
#include "domain/order_site/order_site_record.h"
#include "features/order_site/order_site_page.h"
#include "features/order_site/order_site_sections.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/phone.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/cloud_picture.h"
#include "widgets/model_switch.h"
#include "widgets/working_hours_editor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace features::order_site {

namespace {

// The title gets stretch 1 and the controls get none, so the controls sit at the right edge in
// list order. Adding them to the row makes the line their parent, whatever parent they were
// created with.
QWidget* settingLine(const QString& title, QList<QWidget*> controls, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(ui::plainLabel(title, ui::appFont(14, QFont::DemiBold), ui::palette::ink, line), 1);
    for (QWidget* control : controls)
        row->addWidget(control);
    return line;
}

// The button starts with an empty click action. Each caller keeps the action in a member, and
// refresh() hands it to setButtonEnabled() along with the enabled state.
ui::AppButton* smallButton(const QString& label, const QString& key, ui::ButtonTone tone, QWidget* parent)
{
    auto* button = new ui::AppButton(label, {}, tone, parent);
    button->setObjectName(key);
    button->setButtonSize(ui::ButtonSize::small);
    return button;
}

} // namespace

// ----- status --------------------------------------------------------------------------------------

OrderSiteStatusSection::OrderSiteStatusSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-status"));
    // The callbacks below hold this guarded pointer rather than the bare object: it turns null
    // when the section is destroyed, so a late click or switch event does nothing.
    const QPointer<OrderSiteStatusSection> self(this);
    m_pillSlot = new QWidget(this);
    m_pillSlot->setObjectName(QStringLiteral("order-site-status-pill-slot"));
    // The row stays empty until the first refresh() puts the pill in it.
    m_pillRow = new QHBoxLayout(m_pillSlot);
    m_pillRow->setContentsMargins(0, 0, 0, 0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The callback only sends the change. The value the switch should show comes from the site
    // record, which refresh() writes back with setValue().
    m_enabled = new widgets::ModelSwitch(
        QStringLiteral("order-site-enabled"), QStringLiteral("Sipariş sitesi açık"),
        [self](bool value) {
            if (self)
                self->save(Json {{"enabled", value}});
        },
        this);
    column->addWidget(settingLine(QStringLiteral("Sipariş sitesi açık"), {m_enabled}, this));

    // Pausing and resuming write the same "pause" key: a text value closes for the day, an
    // explicit null reopens. The null has to be present in the object, since leaving the key out
    // would describe no change at all.
    m_pauseAction = [self] {
        if (self)
            self->save(Json {{"pause", "UNTIL_DAY_END"}});
    };
    m_resumeAction = [self] {
        if (self)
            self->save(Json {{"pause", nullptr}});
    };
    m_pause = smallButton(QStringLiteral("Bugünlük kapat"), QStringLiteral("order-site-pause"), ui::ButtonTone::secondary, this);
    m_resume = smallButton(QStringLiteral("Yeniden aç"), QStringLiteral("order-site-resume"), ui::ButtonTone::secondary, this);
    m_accepting = new widgets::ModelSwitch(
        QStringLiteral("order-site-accepting"), QStringLiteral("Sipariş al"),
        [self](bool value) {
            if (self)
                self->save(Json {{"acceptingOrders", value}});
        },
        this);
    // Both pause buttons are placed in the line for good. refresh() shows exactly one of them,
    // depending on whether a pause is running.
    column->addWidget(settingLine(QStringLiteral("Sipariş al"), {m_pause, m_resume, m_accepting}, this));

    // Address line: on phones the address and its buttons stack.
    const bool phone = ui::phoneLayout(&page);
    auto* address = new QWidget(this);
    // The two branches create different layout classes, so one is cast to their common base to
    // give the conditional expression a single type. The choice is made once, when the section is
    // built.
    QBoxLayout* addressBox = phone ? static_cast<QBoxLayout*>(new QVBoxLayout(address)) : new QHBoxLayout(address);
    addressBox->setContentsMargins(0, 0, 0, 0);
    addressBox->setSpacing(8);
    auto* urlRow = new QHBoxLayout();
    urlRow->setSpacing(6);
    urlRow->addWidget(new ui::IconView(ui::Icon::link, 18, ui::palette::muted, address));
    m_url = ui::plainLabel(QString(), ui::appFont(13), ui::palette::ink, address);
    m_url->setObjectName(QStringLiteral("order-site-url"));
    m_url->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Wrapping lets a long address take several lines instead of forcing the whole section wider.
    m_url->setWordWrap(true);
    urlRow->addWidget(m_url, 1);
    addressBox->addLayout(urlRow, 1);
    auto* addressButtons = new QHBoxLayout();
    addressButtons->setSpacing(6);
    m_copy = smallButton(QStringLiteral("Kopyala"), QStringLiteral("order-site-copy"), ui::ButtonTone::ghost, address);
    m_share = smallButton(QStringLiteral("Paylaş"), QStringLiteral("order-site-share"), ui::ButtonTone::ghost, address);
    m_open = smallButton(QStringLiteral("Siteyi aç"), QStringLiteral("order-site-open"), ui::ButtonTone::ghost, address);
    addressButtons->addWidget(m_copy);
    addressButtons->addWidget(m_share);
    addressButtons->addWidget(m_open);
    // On a phone the button row has the full width to itself, and the trailing stretch keeps the
    // three buttons together at the left.
    if (phone)
        addressButtons->addStretch(1);
    addressBox->addLayout(addressButtons);
    column->addWidget(address);
    // The address is read from the site record at the click, not captured here, so the button
    // copies the current one even if the record changed after the section was built.
    m_copyAction = [self] {
        if (!self)
            return;
        QGuiApplication::clipboard()->setText(core::textAt(self->site(), "url"));
        ui::showToast(self, QStringLiteral("Bağlantı kopyalandı"), ui::StatusTone::success);
    };
    // Sharing also goes through the clipboard: a ready-made text built from the record is copied,
    // and the toast tells the user to expect text rather than a bare link.
    m_shareAction = [self] {
        if (!self)
            return;
        QGuiApplication::clipboard()->setText(domain::orderSiteShareText(self->site()));
        ui::showToast(self, QStringLiteral("Paylaşım metni kopyalandı"), ui::StatusTone::success);
    };
    m_openAction = [self] {
        if (self)
            self->m_page.open(core::textAt(self->site(), "url"));
    };

    // QR line.
    auto* qrLine = new QWidget(this);
    auto* qrRow = new QHBoxLayout(qrLine);
    qrRow->setContentsMargins(0, 0, 0, 0);
    qrRow->setSpacing(10);
    // The preview and the plain icon after it occupy the same place in the line; refresh() shows
    // one and hides the other.
    m_qr = new widgets::CloudPicture(QSize(112, 112), 6, ui::Icon::qrCode, qrLine);
    m_qr->setObjectName(QStringLiteral("order-site-qr-preview"));
    m_qr->setAccessibleName(QStringLiteral("Sipariş sitesi QR kodu"));
    qrRow->addWidget(m_qr);
    m_qrIcon = new ui::IconView(ui::Icon::qrCode, 24, ui::palette::muted, qrLine);
    qrRow->addWidget(m_qrIcon);
    m_qrCaption = ui::plainLabel(QStringLiteral("QR kod"), ui::appFont(13, QFont::DemiBold), ui::palette::ink, qrLine);
    m_qrCaption->setVisible(!phone);
    qrRow->addWidget(m_qrCaption);
    qrRow->addStretch(1);
    m_qrDownload = smallButton(QStringLiteral("QR indir (PNG)"), QStringLiteral("order-site-qr"), ui::ButtonTone::secondary, qrLine);
    m_tableCard = smallButton(QStringLiteral("Masa kartı yazdır"), QStringLiteral("order-site-table-card"), ui::ButtonTone::secondary, qrLine);
    qrRow->addWidget(m_qrDownload);
    qrRow->addWidget(m_tableCard);
    column->addWidget(qrLine);
    // Both QR buttons hand an address from the record to the page to open. The section itself
    // neither downloads nor prints anything.
    m_qrAction = [self] {
        if (self)
            self->m_page.open(core::textAt(self->site(), "qrPngUrl"));
    };
    m_tableCardAction = [self] {
        if (self)
            self->m_page.open(core::textAt(self->site(), "tableCardUrl"));
    };

    // The error line is tied to the same section key that save() passes to the model, which keeps
    // it apart from errors of the hours section.
    m_error = new OrderSiteErrorLine(domain::orderSiteSection::status, this);
    column->addWidget(m_error);
}

// Callers pass an object holding just the key that changed, for example {"enabled": true}, so one
// control does not send the state of the others. The section does not wait for the result; the
// error line reads the model again in refresh().
void OrderSiteStatusSection::save(Json changes)
{
    core::fireAndForget(model().save(domain::orderSiteSection::status, std::move(changes)), QStringLiteral("order-site status"));
}

// Brings every control in line with the site record and can be called any number of times. Flags
// that are missing or not boolean need a default: "enabled", "open" and "exists" fall back to
// false, while "acceptingOrders" falls back to true.
void OrderSiteStatusSection::refresh()
{
    const Json& s = site();
    // This tells whether the controls may be used now. It is unrelated to the site's own "enabled"
    // flag, which is read further down and sets the switch position.
    const bool enabled = controlsEnabled();
    const Json openState = core::objAt(s, "openState");
    const Json& openFlag = core::field(openState, "open");
    // The type is checked first, so get<bool>() runs on nothing but a real boolean. A missing or
    // null flag counts as closed.
    const bool open = openFlag.is_boolean() && openFlag.get<bool>();
    // The text in the record wins; the open or closed word is only the fallback passed along with
    // it. The tone below still follows the flag, not the text.
    const QString pillText = core::textAt(openState, "text", open ? QStringLiteral("Açık") : QStringLiteral("Kapalı"));
    // The pill is made once and shows the site's state in place.
    if (!m_pill) {
        m_pill = new ui::StatusPill(pillText, ui::StatusTone::neutral, ui::Icon::none, m_pillSlot);
        m_pill->setObjectName(QStringLiteral("order-site-status-pill"));
        m_pillRow->addWidget(m_pill);
    }
    m_pill->setStatus(pillText, open ? ui::StatusTone::success : ui::StatusTone::neutral);
    if (m_pill->accessibleName() != pillText)
        m_pill->setAccessibleName(pillText);

    const Json& enabledFlag = core::field(s, "enabled");
    m_enabled->setValue(enabledFlag.is_boolean() && enabledFlag.get<bool>());
    m_enabled->setEnabled(enabled);
    const Json& acceptingFlag = core::field(s, "acceptingOrders");
    // Only an explicit false turns this off. With the key absent the inner test is false and the
    // result is true; with false stored the inner test is true and the result is false.
    const bool accepting = !(acceptingFlag.is_boolean() && !acceptingFlag.get<bool>());
    m_accepting->setValue(accepting);
    m_accepting->setEnabled(enabled);
    // Any non-empty text counts as a pause. The time in it is not compared with the clock here, so
    // the end of a pause shows once the record no longer carries the value.
    const bool paused = !core::textAt(s, "pausedUntil").isEmpty();
    m_resume->setVisible(paused);
    m_pause->setVisible(!paused);
    setButtonEnabled(m_resume, enabled, m_resumeAction);
    // Closing for the day is offered only while orders are accepted, as there is nothing to pause
    // otherwise. Resuming has no such condition, so a pause can be lifted with the switch off.
    setButtonEnabled(m_pause, enabled && accepting, m_pauseAction);

    const QString url = core::textAt(s, "url");
    m_url->setText(url);
    m_url->setAccessibleName(url);
    const Json& existsFlag = core::field(s, "exists");
    const bool exists = existsFlag.is_boolean() && existsFlag.get<bool>();
    // Copying and sharing need only an address, whereas opening the site and the two QR buttons
    // need "exists" to be true. A record with an address but no existing site therefore still lets
    // the user copy the link.
    setButtonEnabled(m_copy, !url.isEmpty(), m_copyAction);
    setButtonEnabled(m_share, !url.isEmpty(), m_shareAction);
    setButtonEnabled(m_open, exists, m_openAction);

    const QString qr = core::textAt(s, "qrPngUrl");
    // Both conditions matter: a site can exist without a QR address yet, and then the icon stands
    // in for the preview while the buttons stay enabled.
    const bool showQr = exists && !qr.isEmpty();
    m_qr->setVisible(showQr);
    m_qrIcon->setVisible(!showQr);
    if (showQr)
        m_qr->setAddress(qr, m_page.apiBase(), m_page.pictureSource(), 224);
    setButtonEnabled(m_qrDownload, exists, m_qrAction);
    setButtonEnabled(m_tableCard, exists, m_tableCardAction);
    m_error->refresh(model());
}

// ----- working hours -------------------------------------------------------------------------------

OrderSiteHoursSection::OrderSiteHoursSection(OrderSitePage& page, QWidget* parent)
    : OrderSiteSection(page, parent)
{
    setObjectName(QStringLiteral("order-site-hours-section"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const QPointer<OrderSiteHoursSection> self(this);
    widgets::MarketplaceWorkingHoursEditor::Options options;
    options.days = domain::workingWeekFrom(core::field(site(), "hours"));
    options.slotsPerDay = 2;
    // The editor opens locked if a write is already running; refresh() keeps this up to date
    // afterwards.
    options.editable = !model().writing();
    // The editor gets the task itself, so it can wait for the save and learn of a failure from the
    // exception that saveWeek() throws.
    options.onSave = [self](domain::WorkingWeek week) { return saveWeek(self, domain::workingWeekJson(week)); };
    m_editor = new widgets::MarketplaceWorkingHoursEditor(std::move(options), this);
    m_editor->setObjectName(QStringLiteral("order-site-hours"));
    column->addWidget(m_editor);
    // Marks the record the editor was just filled from as taken, the same step refresh() makes
    // after setDays().
    m_sync.took(site());
    // A week that arrived while the hours were being edited is taken once the edits are saved
    // or dropped. Queued: the editor is inside its own handler.
    connect(m_editor, &widgets::MarketplaceWorkingHoursEditor::draftEdited, this, &OrderSiteHoursSection::refresh, Qt::QueuedConnection);
}

// Turns the model's true or false into what the editor's save callback works with: a plain return
// on success, an ApiException on failure. The arguments are taken by value because the coroutine
// outlives the call that started it.
QCoro::Task<void> OrderSiteHoursSection::saveWeek(QPointer<OrderSiteHoursSection> self, Json week)
{
    if (!self)
        throw core::ApiException(QStringLiteral("Kaydedilemedi."), 0, {}, Json::object());
    domain::OrderSiteModel& model = self->model();
    // The model can disappear while the save is awaited, and so can the section. After the await
    // only this guard is consulted, and the section is not touched again.
    const QPointer<domain::OrderSiteModel> guard(&model);
    Json changes = Json::object();
    changes["hours"] = std::move(week);
    const bool saved = co_await model.save(domain::orderSiteSection::hours, std::move(changes));
    if (saved)
        co_return;
    // The model's own message for the hours section is preferred. If it has none, or the model is
    // gone, the general text is used, so the exception carries a message either way.
    const std::optional<QString> error = guard ? guard->sectionError(domain::orderSiteSection::hours) : std::nullopt;
    throw core::ApiException(error.value_or(QStringLiteral("Kaydedilemedi.")), 0, {}, Json::object());
}

void OrderSiteHoursSection::refresh()
{
    // Hours being edited are never replaced by a week another device saved: the edits count as
    // unsaved unless the arriving week is the draft itself (this editor's own save coming back).
    const Json& s = site();
    domain::WorkingWeek week = domain::workingWeekFrom(core::field(s, "hours"));
    // This has to be worked out before the week is moved into the editor below. If Monday is
    // edited here and another device saves Tuesday, the weeks differ and the edits count as
    // unsaved; if the arriving week equals the draft, they do not.
    const bool unsaved = m_editor->changed() && !domain::sameWorkingWeek(week, m_editor->draft());
    if (m_sync.shouldTake(s, unsaved)) {
        m_editor->setDays(std::move(week));
        // The record is marked as taken only when its week was really applied. A week held back
        // because of edits stays unmarked, and the next refresh() considers it again.
        m_sync.took(s);
    }
    // Runs even when the week was not taken, so the editor is locked during a write and unlocked
    // after it in both cases.
    m_editor->setEditable(!model().writing());
}

} // namespace features::order_site
