#include "features/hub_admin/hub_admin_screen.h"

#include "base/api_exception.h"
#include "base/async.h"
#include "base/dropped_failure.h"
#include "base/format.h"
#include "base/reported_failure.h"
#include "base/staff_access.h"
#include "cloud/workspace.h"
#include "features/hub_admin/hub_admin_kit.h"
#include "features/hub_admin/replace_hub_dialog.h"
#include "platform/host_os.h"
#include "pos/client/hub_api.h"
#include "pos/client/hub_pairing.h"
#include "pos/client/pos_connection.h"
#include "pos/models/wire.h"
#include "pos/widgets/pos_config_page.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/keyboard_scroll.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace features {

namespace {

const QString kHubActiveExists = QStringLiteral("POS_HUB_ACTIVE_EXISTS");
const QString kConfirmationRequired = QStringLiteral("POS_HUB_REPLACE_CONFIRMATION_REQUIRED");
const QString kDefaultClaimTitle = QStringLiteral("Bu bilgisayarı ana bilgisayar yap");

QString instantLabel(const std::optional<QString>& instant)
{
    return core::dateLabel(instant ? Json(instant->toStdString()) : Json());
}

QString platformLabel(pos::PosDevicePlatform platform)
{
    switch (platform) {
    case pos::PosDevicePlatform::windows:
        return QStringLiteral("Windows");
    case pos::PosDevicePlatform::macos:
        return QStringLiteral("Mac");
    case pos::PosDevicePlatform::android:
        return QStringLiteral("Android");
    case pos::PosDevicePlatform::ios:
        return QStringLiteral("iPhone / iPad");
    case pos::PosDevicePlatform::web:
        return QStringLiteral("Tarayıcı");
    case pos::PosDevicePlatform::unknown:
        break;
    }
    return QStringLiteral("Bilinmeyen");
}

QWidget* tinted(QWidget* content, const QString& key)
{
    auto* box = new QFrame();
    box->setObjectName(key);
    box->setStyleSheet(QStringLiteral("QFrame#%1{background:%2;border:1px solid %3;border-radius:8px;}")
                           .arg(key, ui::css(ui::palette::page), ui::css(ui::palette::hairline)));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(content);
    return box;
}

QWidget* bordered(const QString& title, const QString& text, QWidget* action, const QString& key)
{
    auto* content = new QWidget();
    auto* column = hubColumn(content, 6);
    column->addWidget(hubText(title, 14, QFont::Bold, ui::palette::ink));
    column->addWidget(hubText(text, 12, QFont::Normal, ui::palette::muted));
    column->addWidget(action);
    return tinted(content, key);
}

QWidget* card(QWidget* body, const QString& title, ui::Icon icon, const QString& key, QList<QWidget*> actions = {})
{
    ui::SectionCard::Options options;
    options.title = title;
    options.icon = icon;
    options.actions = std::move(actions);
    auto* section = new ui::SectionCard(body, options);
    section->setObjectName(key);
    // The cards' texts wrap: a card capped at its one-line height would cut the second line
    // (and the button under it) wherever the page is narrower than the text, as at 1366 px.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return section;
}

QWidget* errorLine(const QString& message)
{
    auto* line = new ui::ErrorLine(message);
    return line;
}

/// Runs a hub-making request; when the cloud refuses it because another hub is active, asks the
/// user (naming that hub) and tries again with the replaced hub's id and the typed name. None
/// when the user backs out; a failure after four answered refusals.
template <typename T>
QCoro::Task<std::optional<T>> withReplacement(QPointer<QWidget> page, QString restaurantName,
                                              std::function<QCoro::Task<T>(std::optional<QString>, std::optional<QString>)> request)
{
    std::optional<QString> replaceHubId;
    std::optional<QString> confirmName;
    for (int attempt = 0;; ++attempt) {
        std::optional<pos::PosHubView> activeHub;
        bool confirmation = false;
        try {
            auto asking = request(replaceHubId, confirmName);
            T result = co_await std::move(asking);
            co_return result;
        } catch (const core::ApiException& failure) {
            const bool replacement = failure.statusCode() == 409 && (failure.code() == kHubActiveExists || failure.code() == kConfirmationRequired);
            if (!replacement || !page)
                throw;
            const Json& details = failure.details();
            if (details.is_object() && details.contains("activeHub") && details["activeHub"].is_object())
                activeHub = pos::PosHubView::fromJson(details["activeHub"]);
            confirmation = failure.code() == kConfirmationRequired;
        }
        auto dialog = askReplaceHub(page, activeHub, confirmation, restaurantName);
        const std::optional<QString> answer = co_await std::move(dialog);
        if (!answer)
            co_return std::nullopt;
        if (confirmation)
            confirmName = *answer;
        if (activeHub && !activeHub->id.isEmpty())
            replaceHubId = activeHub->id;
        if (attempt >= 3)
            throw core::ApiException(QStringLiteral("Ana bilgisayar kurulamadı. Yeniden deneyin."), 0);
    }
}

} // namespace

HubAdminScreen::HubAdminScreen(core::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("hub-admin-screen"));
    auto* content = new QWidget();
    m_body = hubColumn(content, 16);
    m_body->setContentsMargins(0, 0, 8, 16);
    auto* outer = hubColumn(this, 0);
    outer->addWidget(new ui::KeyboardSafeScroll(content, {}, 208));
}

void HubAdminScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void HubAdminScreen::follow()
{
    pos::PosConnectionView* view = pos::PosConnectionScope::maybeOf(this);
    if (view != m_view) {
        disconnect(m_viewLink);
        m_view = view;
        if (view)
            m_viewLink = connect(view, &pos::PosConnectionView::changed, this, [this] { follow(); });
    }
    m_connection = posConnectionAbove(this);
    if (!m_initialised) {
        m_initialised = true;
        m_cloud = pos::posCloudApiOf(m_workspace);
        core::fireAndForget(loadCloud(QPointer<HubAdminScreen>(this)), QStringLiteral("hub admin cloud"));
        core::fireAndForget(runProbe(QPointer<HubAdminScreen>(this), true), QStringLiteral("hub admin probe"));
    }
    auto client = hubClientOf(m_connection);
    if (client != m_hubClient) {
        m_hubClient = client;
        core::fireAndForget(loadHub(QPointer<HubAdminScreen>(this)), QStringLiteral("hub admin hub"));
    }
    rebuild();
}

std::optional<QString> HubAdminScreen::thisDeviceId() const
{
    if (m_connection && m_connection->deviceId() && !m_connection->deviceId()->isEmpty())
        return m_connection->deviceId();
    if (m_hubClient && !m_hubClient->deviceId().isEmpty())
        return m_hubClient->deviceId();
    return std::nullopt;
}

HubAdminScreen::Facts HubAdminScreen::facts() const
{
    Facts facts;
    facts.mayManage = ui::StaffAccessScope::of(this).can(core::RestaurantPermission::hubManage);
    if (m_cloudStatus)
        facts.activeHub = m_cloudStatus->activeHub;
    facts.hosted = facts.activeHub ? facts.activeHub->kind == pos::PosHubKind::hosted : pos::posHostedHub(m_view);
    facts.localPossible = m_connection
                          && (m_connection->hostOs() == platform::HostOs::windows || m_connection->hostOs() == platform::HostOs::macos);
    facts.hostedPossible = m_connection != nullptr;
    facts.showSetupChoice = facts.mayManage && m_connection && m_cloudStatus && !facts.activeHub;
    facts.showSwitch = facts.mayManage && facts.hostedPossible && facts.activeHub
                       && (facts.activeHub->kind != pos::PosHubKind::hosted || facts.localPossible);
    if (m_hubStatus)
        facts.clockSuspect = m_hubStatus->clockSuspect;
    else if (facts.activeHub && facts.activeHub->clockSuspect)
        facts.clockSuspect = true;
    else
        facts.clockSuspect = m_view && m_view->clockSuspect();
    return facts;
}

void HubAdminScreen::rebuild()
{
    if (!m_body)
        return;
    ui::clearLayout(m_body);
    const Facts f = facts();
    const QPointer<HubAdminScreen> self(this);

    auto* heading = new QHBoxLayout();
    QString title;
    if (m_cloudLoading && !m_cloudStatus)
        title = QStringLiteral("Ana bilgisayar bilgileri alınıyor…");
    else if (!f.activeHub)
        title = QStringLiteral("Kayıtlı ana bilgisayar yok");
    else
        title = f.activeHub->name;
    auto* titleText = hubText(title, 18, QFont::Bold, ui::palette::ink);
    titleText->setObjectName(QStringLiteral("hub-admin-heading"));
    heading->addWidget(titleText, 1);
    auto* refreshButton = new ui::AppButton(QStringLiteral("Yenile"), [self] { if (self) self->refresh(); }, ui::ButtonTone::ghost);
    refreshButton->setObjectName(QStringLiteral("hub-admin-refresh"));
    refreshButton->setLeadingIcon(ui::Icon::refresh);
    heading->addWidget(refreshButton);
    m_body->addLayout(heading);

    if (m_cloudError) {
        auto* banner = new ui::InlineBanner(QStringLiteral("Bulut bilgisi alınamadı: ") + *m_cloudError, ui::StatusTone::warning);
        banner->setObjectName(QStringLiteral("hub-admin-cloud-error"));
        m_body->addWidget(banner);
    }
    if (f.showSetupChoice)
        m_body->addWidget(setupChoiceCard(f));
    else if (m_foundAddress && f.mayManage && !f.hosted)
        m_body->addWidget(setupCard());
    if (f.activeHub || m_hubStatus)
        m_body->addWidget(statusCard(f));
    else if (!m_cloudLoading && !m_foundAddress && !f.showSetupChoice)
        m_body->addWidget(noHubCard(f));
    if (f.showSwitch)
        m_body->addWidget(switchCard(f));
    if (!f.hosted) {
        auto* tips = new QWidget();
        auto* column = hubColumn(tips, 6);
        column->addWidget(hubText(QStringLiteral("• Ana bilgisayara modemden sabit IP verin (DHCP rezervasyonu)."), 13, QFont::Normal, ui::palette::ink));
        column->addWidget(hubText(QStringLiteral("• Misafir Wi-Fi ağını kasa ve garson cihazlarının ağından ayırın."), 13, QFont::Normal, ui::palette::ink));
        m_body->addWidget(card(tips, QStringLiteral("Öneriler"), ui::Icon::tips, QStringLiteral("hub-tips-card")));
    }
    m_body->addWidget(devicesCard(f));
    m_body->addStretch(1);
}

QWidget* HubAdminScreen::statusCard(const Facts& f)
{
    auto* body = new QWidget();
    auto* column = hubColumn(body, 6);
    bool online = false;
    if (f.activeHub)
        online = f.activeHub->online;
    else if (m_hubStatus)
        online = m_hubStatus->cloudOnline;
    auto* pill = online ? new ui::StatusPill(QStringLiteral("Çevrimiçi"), ui::StatusTone::success, ui::Icon::cloudDone)
                        : new ui::StatusPill(QStringLiteral("Çevrimdışı"), ui::StatusTone::danger, ui::Icon::cloudOff);
    pill->setObjectName(QStringLiteral("hub-status-online"));
    const auto line = [column](const QString& label, const QString& value, const QString& key) {
        auto* info = new ui::InfoLine(label, value, 140);
        info->setObjectName(key);
        column->addWidget(info);
    };
    line(QStringLiteral("Çalışma şekli"), f.hosted ? QStringLiteral("Bulut ana bilgisayar (internet üzerinden)") : QStringLiteral("Yerel ana bilgisayar"),
         QStringLiteral("hub-status-kind"));
    if (f.activeHub) {
        line(QStringLiteral("Son görülme"), instantLabel(f.activeHub->lastSeenAt), QStringLiteral("hub-status-seen"));
        line(QStringLiteral("Sürüm"), f.activeHub->version.value_or(QString()), QStringLiteral("hub-status-version"));
    }
    if (!f.hosted) {
        // What the hub really answers on: its own reported addresses, and the one this device reaches it at.
        const QStringList addresses = hubAddressLines(f.activeHub, m_view ? m_view->hubAddress() : std::nullopt);
        line(QStringLiteral("Adresler"), addresses.join(QStringLiteral(" · ")), QStringLiteral("hub-status-addresses"));
    }
    QString pending;
    if (m_hubStatus)
        pending = QString::number(m_hubStatus->pendingOps);
    else if (f.activeHub && f.activeHub->pendingOps)
        pending = QString::number(*f.activeHub->pendingOps);
    else if (m_view)
        pending = QString::number(m_view->pendingOps());
    line(QStringLiteral("Bekleyen işlem"), pending, QStringLiteral("hub-status-pending"));
    line(QStringLiteral("Senkron uyarıları"), m_cloudStatus ? QString::number(m_cloudStatus->anomalies.size()) : QString(),
         QStringLiteral("hub-status-anomalies"));
    line(QStringLiteral("Saat"), f.clockSuspect ? QStringLiteral("Yanlış görünüyor") : QStringLiteral("Doğru"), QStringLiteral("hub-status-clock"));
    if (m_hubStatus && m_hubStatus->pushBlocked) {
        auto* banner = new ui::InlineBanner(QStringLiteral("Bulut senkronu durdu. Destek ile görüşün."), ui::StatusTone::danger);
        banner->setObjectName(QStringLiteral("hub-status-push-blocked"));
        column->addWidget(banner);
    }
    if (m_cloudStatus) {
        auto* listed = new QWidget();
        auto* rows = hubColumn(listed, 4);
        int count = 0;
        for (const pos::PosSyncAnomaly& anomaly : m_cloudStatus->anomalies) {
            const std::optional<QString> label = syncAnomalyLabel(anomaly.code);
            if (!label)
                continue;
            ++count;
            // The support line is the label and the time; the wire code stays off the screen.
            rows->addWidget(hubText(*label + QStringLiteral(" · ") + core::dateLabel(Json(anomaly.createdAt.toStdString())), 12,
                                    QFont::Normal, ui::palette::ink));
        }
        if (count > 0) {
            rows->addWidget(hubText(QStringLiteral("Destek ile paylaşın."), 12, QFont::Bold, ui::palette::ink));
            column->addWidget(tinted(listed, QStringLiteral("hub-status-anomaly-list")));
        } else {
            delete listed;
        }
    }
    if (f.clockSuspect && f.mayManage && m_hubClient && m_view)
        column->addWidget(clockBlock());
    if (m_hubError)
        column->addWidget(errorLine(*m_hubError));
    return card(body, QStringLiteral("Durum"), ui::Icon::info, QStringLiteral("hub-status-card"), {pill});
}

QWidget* HubAdminScreen::clockBlock()
{
    const QPointer<HubAdminScreen> self(this);
    auto* content = new QWidget();
    auto* column = hubColumn(content, 6);
    column->addWidget(hubText(QStringLiteral("Ana bilgisayarın saati yanlış görünüyor."), 13, QFont::Bold, ui::palette::ink));
    auto* time = hubText(QStringLiteral("Ana bilgisayar saati: ") + core::dateLabel(Json(pos::formatInstant(m_view->hubNow()).toStdString())), 13,
                         QFont::Normal, ui::palette::ink);
    time->setObjectName(QStringLiteral("hub-clock-time"));
    column->addWidget(time);
    column->addWidget(hubText(QStringLiteral("Saat doğruysa onaylayın; yanlışsa ana bilgisayarın saatini düzeltin ya da internete bağlayın."), 12,
                              QFont::Normal, ui::palette::muted));
    auto* confirm = new ui::AppButton(QStringLiteral("Saat doğru"),
                                      m_confirmingClock ? std::function<void()>() : std::function<void()>([self] { if (self) self->confirmClock(); }));
    confirm->setObjectName(QStringLiteral("hub-clock-confirm"));
    confirm->setLeadingIcon(ui::Icon::check);
    confirm->setLoading(m_confirmingClock);
    column->addWidget(confirm, 0, Qt::AlignLeft);
    return tinted(content, QStringLiteral("hub-clock-block"));
}

QWidget* HubAdminScreen::devicesCard(const Facts& f)
{
    const QPointer<HubAdminScreen> self(this);
    auto* body = new QWidget();
    auto* column = hubColumn(body, 10);
    if (!m_hubClient) {
        column->addWidget(hubText(QStringLiteral("Cihaz listesi için bu cihaz ana bilgisayara bağlı olmalı."), 13, QFont::Normal, ui::palette::muted));
    } else if (!m_devices) {
        column->addWidget(m_hubError ? errorLine(*m_hubError) : hubText(QStringLiteral("Cihazlar alınıyor…"), 13, QFont::Normal, ui::palette::muted));
    } else if (m_devices->isEmpty()) {
        column->addWidget(hubText(QStringLiteral("Bağlı cihaz yok."), 13, QFont::Normal, ui::palette::muted));
    } else {
        const std::optional<QString> own = thisDeviceId();
        for (const pos::PosHubDevice& device : *m_devices) {
            auto* row = new QWidget();
            row->setObjectName(QStringLiteral("hub-device-") + device.id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout();
            texts->setSpacing(2);
            texts->addWidget(hubText(device.deviceName + (device.isDevice(own) ? QStringLiteral(" (bu cihaz)") : QString()), 14, QFont::Bold,
                                     ui::palette::ink));
            texts->addWidget(hubText(device.fullName + QStringLiteral(" · ") + platformLabel(device.platform) + QStringLiteral(" · Son görülme: ")
                                         + instantLabel(device.lastSeenAt),
                                     12, QFont::Normal, ui::palette::muted));
            line->addLayout(texts, 1);
            if (device.revoked()) {
                line->addWidget(new ui::StatusPill(QStringLiteral("Bağlantı kesildi"), ui::StatusTone::neutral, ui::Icon::linkOff));
            } else if (f.mayManage) {
                auto* revokeButton = new ui::AppButton(
                    QStringLiteral("Bağlantıyı kes"),
                    m_revokingId ? std::function<void()>() : std::function<void()>([self, device] { if (self) self->revoke(device); }),
                    ui::ButtonTone::dangerGhost);
                revokeButton->setButtonSize(ui::ButtonSize::small);
                revokeButton->setObjectName(QStringLiteral("hub-device-revoke-") + device.id);
                revokeButton->setLoading(m_revokingId && *m_revokingId == device.id);
                line->addWidget(revokeButton);
            }
            column->addWidget(row);
        }
    }
    return card(body, QStringLiteral("Cihazlar"), ui::Icon::devices, QStringLiteral("hub-devices-card"));
}

QWidget* HubAdminScreen::hostedAction(const QString& label)
{
    const QPointer<HubAdminScreen> self(this);
    auto* holder = new QWidget();
    auto* column = hubColumn(holder, 6);
    auto* button = new ui::AppButton(label, m_goingHosted || m_claiming ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->goHosted();
    }));
    button->setObjectName(QStringLiteral("hub-setup-hosted"));
    button->setLeadingIcon(ui::Icon::cloud);
    button->setLoading(m_goingHosted);
    column->addWidget(button, 0, Qt::AlignLeft);
    if (m_hostedError)
        column->addWidget(errorLine(*m_hostedError));
    return holder;
}

QWidget* HubAdminScreen::localAction(const QString& label, const std::optional<QString>& dialogTitle)
{
    const QPointer<HubAdminScreen> self(this);
    auto* holder = new QWidget();
    auto* column = hubColumn(holder, 6);
    if (!m_foundAddress) {
        column->addWidget(hubText(QStringLiteral("Önce bu bilgisayara Velmora Ana Bilgisayar programını kurun, sonra \"Yeniden ara\"ya basın."), 12,
                                  QFont::Normal, ui::palette::muted));
        auto* search = new ui::AppButton(QStringLiteral("Yeniden ara"), [self] { if (self) self->probe(); }, ui::ButtonTone::ghost);
        search->setObjectName(QStringLiteral("hub-setup-probe"));
        search->setLeadingIcon(ui::Icon::search);
        search->setLoading(m_probing);
        column->addWidget(search, 0, Qt::AlignLeft);
    } else {
        auto* button = new ui::AppButton(label, m_claiming || m_goingHosted ? std::function<void()>() : std::function<void()>([self, dialogTitle] {
            if (self)
                self->claim(dialogTitle);
        }), ui::ButtonTone::secondary);
        button->setObjectName(QStringLiteral("hub-setup-claim"));
        button->setLeadingIcon(ui::Icon::computer);
        button->setLoading(m_claiming);
        column->addWidget(button, 0, Qt::AlignLeft);
    }
    if (m_claimError)
        column->addWidget(errorLine(*m_claimError));
    return holder;
}

QWidget* HubAdminScreen::setupChoiceCard(const Facts& f)
{
    auto* body = new QWidget();
    auto* column = hubColumn(body, 12);
    column->addWidget(hubText(QStringLiteral("Salon ekranları (masalar, adisyon, mutfak, kasa) bir ana bilgisayarla çalışır. Nasıl çalışacağınızı seçin."),
                              13, QFont::Normal, ui::palette::ink));
    column->addWidget(bordered(QStringLiteral("İnternet üzerinden çalış (önerilen)"),
                               QStringLiteral("Ana bilgisayar Velmora sunucusunda çalışır; restoranda gün boyu açık kalması gereken bir bilgisayar "
                                              "gerekmez. İnternet kesilirse salon ekranları yalnız görüntüleme modunda kalır."),
                               hostedAction(QStringLiteral("İnternet üzerinden çalış")), QStringLiteral("hub-setup-option-hosted")));
    if (f.localPossible) {
        column->addWidget(bordered(QStringLiteral("Bu bilgisayarı ana bilgisayar yap (internet olmadan da çalışır)"),
                                   QStringLiteral("Salon kayıtları bu bilgisayarda tutulur; internet kesilse de salon çalışır. Bu bilgisayar "
                                                  "restoranda gün boyu açık kalmalı."),
                                   localAction(kDefaultClaimTitle, std::nullopt), QStringLiteral("hub-setup-option-local")));
    } else {
        column->addWidget(hubText(QStringLiteral("İnternet olmadan da çalışmak için restoranda hep açık kalan bir Windows bilgisayara Velmora Ana "
                                                 "Bilgisayar kurun ve bu sayfayı o bilgisayarda açın."),
                                  12, QFont::Normal, ui::palette::muted));
    }
    return card(body, QStringLiteral("Ana bilgisayar kurulumu"), ui::Icon::server, QStringLiteral("hub-setup-choice"));
}

QWidget* HubAdminScreen::setupCard()
{
    const QPointer<HubAdminScreen> self(this);
    auto* body = new QWidget();
    auto* column = hubColumn(body, 8);
    column->addWidget(hubText(QStringLiteral("Bu bilgisayarda kurulmamış bir Velmora Ana Bilgisayar bulundu."), 13, QFont::Normal, ui::palette::ink));
    column->addWidget(hubText(QStringLiteral("Kurulum için internet gerekir. Divavudaın etkin bir ana bilgisayarı varsa onu devre dışı bırakmanız "
                                             "istenir."),
                              12, QFont::Normal, ui::palette::muted));
    if (m_claimError)
        column->addWidget(errorLine(*m_claimError));
    auto* button = new ui::AppButton(kDefaultClaimTitle, m_claiming ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->claim();
    }));
    button->setObjectName(QStringLiteral("hub-setup-claim"));
    button->setLeadingIcon(ui::Icon::arrowForward);
    button->setLoading(m_claiming);
    column->addWidget(button, 0, Qt::AlignLeft);
    return card(body, QStringLiteral("Ana bilgisayar kurulumu"), ui::Icon::server, QStringLiteral("hub-setup-card"));
}

QWidget* HubAdminScreen::noHubCard(const Facts& f)
{
    const QPointer<HubAdminScreen> self(this);
    auto* body = new QWidget();
    auto* column = hubColumn(body, 8);
    column->addWidget(hubText(f.mayManage ? QStringLiteral("Velmora Ana Bilgisayar programını restoranda hep açık kalan bilgisayara kurun. Ardından "
                                                           "bu sayfayı o bilgisayarda açın ya da tarayıcıda o bilgisayarın adresine gidin.")
                                          : QStringLiteral("Salon ekranları için restoranın ana bilgisayarı gerekir. Sahip ya da müdür bu sayfadan "
                                                           "internet üzerinden çalışmayı ya da bir bilgisayarı ana bilgisayar yapmayı seçebilir."),
                              13, QFont::Normal, ui::palette::ink));
    auto* search = new ui::AppButton(QStringLiteral("Yeniden ara"), m_connection ? std::function<void()>([self] {
        if (self)
            self->probe();
    }) : std::function<void()>(), ui::ButtonTone::secondary);
    search->setObjectName(QStringLiteral("hub-setup-probe"));
    search->setLeadingIcon(ui::Icon::search);
    search->setLoading(m_probing);
    column->addWidget(search, 0, Qt::AlignLeft);
    return card(body, QStringLiteral("Ana bilgisayar kurulmamış"), ui::Icon::server, QStringLiteral("hub-none-card"));
}

QWidget* HubAdminScreen::switchCard(const Facts& f)
{
    auto* body = new QWidget();
    auto* column = hubColumn(body, 8);
    if (f.activeHub && f.activeHub->kind == pos::PosHubKind::hosted) {
        column->addWidget(hubText(QStringLiteral("Bu bilgisayar ana bilgisayar olur; internet kesilse de salon çalışır. Açık adisyonlar aktarılır. Bu "
                                                 "bilgisayar restoranda gün boyu açık kalmalı."),
                                  13, QFont::Normal, ui::palette::ink));
        column->addWidget(localAction(QStringLiteral("Yerel ana bilgisayara geç"), QStringLiteral("Yerel ana bilgisayara geç")));
        return card(body, QStringLiteral("Yerel ana bilgisayara geç"), ui::Icon::computer, QStringLiteral("hub-switch-local"));
    }
    column->addWidget(hubText(QStringLiteral("Ana bilgisayar Velmora sunucusuna taşınır; restoranda açık kalması gereken bir bilgisayar gerekmez. Açık "
                                             "adisyonlar aktarılır. İnternet kesilirse salon ekranları yalnız görüntüleme modunda kalır."),
                              13, QFont::Normal, ui::palette::ink));
    column->addWidget(hostedAction(QStringLiteral("İnternet üzerinden çalışmaya geç")));
    return card(body, QStringLiteral("İnternet üzerinden çalışmaya geç"), ui::Icon::cloud, QStringLiteral("hub-switch-hosted"));
}

// ----- loads

QCoro::Task<void> HubAdminScreen::loadCloud(QPointer<HubAdminScreen> self)
{
    if (!self || !self->m_cloud)
        co_return;
    if (self->m_cloudStatus) {
        self->m_cloudLoading = true;
        self->rebuild();
    }
    const pos::PosCloudApi cloud = *self->m_cloud;
    try {
        auto reading = cloud.syncStatus();
        pos::PosSyncStatusView status = co_await std::move(reading);
        if (!self)
            co_return;
        self->m_cloudStatus = std::move(status);
        self->m_cloudError.reset();
    } catch (...) {
        const QString message = core::reportFailure(u"cloud sync status read");
        if (!self)
            co_return;
        self->m_cloudError = message;
    }
    self->m_cloudLoading = false;
    self->rebuild();
}

QCoro::Task<void> HubAdminScreen::loadHub(QPointer<HubAdminScreen> self)
{
    if (!self)
        co_return;
    auto client = hubClientOf(self->m_connection);
    if (!client) {
        if (self->m_hubStatus || self->m_devices) {
            self->m_hubStatus.reset();
            self->m_devices.reset();
            self->m_hubError.reset();
            self->rebuild();
        }
        co_return;
    }
    try {
        auto statusTask = client->syncStatus();
        auto devicesTask = client->devices();
        pos::PosHubSyncStatus status = co_await std::move(statusTask);
        QList<pos::PosHubDevice> devices = co_await std::move(devicesTask);
        if (!self || hubClientOf(self->m_connection) != client)
            co_return;
        self->m_hubStatus = std::move(status);
        self->m_devices = std::move(devices);
        self->m_hubError.reset();
    } catch (...) {
        const QString message = core::reportFailure(u"hub status read");
        if (!self || hubClientOf(self->m_connection) != client)
            co_return;
        self->m_hubError = message;
    }
    self->rebuild();
}

void HubAdminScreen::probe()
{
    core::fireAndForget(runProbe(QPointer<HubAdminScreen>(this), false), QStringLiteral("hub admin probe"));
}

QCoro::Task<void> HubAdminScreen::runProbe(QPointer<HubAdminScreen> self, bool first)
{
    if (!self)
        co_return;
    QPointer<pos::PosConnection> connection = self->m_connection;
    if (!connection || self->m_probing)
        co_return;
    self->m_probing = true;
    if (!first)
        self->rebuild();
    try {
        std::optional<QString> found = connection->unregisteredAddress();
        if (!found) {
            auto finding = self->m_finder ? self->m_finder(*connection) : connection->findUnregisteredHub();
            found = co_await std::move(finding);
        }
        if (!self)
            co_return;
        self->m_foundAddress = found;
    } catch (...) {
        core::logDroppedFailure(u"unregistered hub probe");
        if (!self)
            co_return;
    }
    self->m_probing = false;
    self->rebuild();
}

void HubAdminScreen::refresh()
{
    core::fireAndForget(runRefresh(QPointer<HubAdminScreen>(this)), QStringLiteral("hub admin refresh"));
}

QCoro::Task<void> HubAdminScreen::runRefresh(QPointer<HubAdminScreen> self)
{
    auto cloud = loadCloud(self);
    auto hub = loadHub(self);
    auto probing = runProbe(self, false);
    co_await std::move(cloud);
    co_await std::move(hub);
    co_await std::move(probing);
}

// ----- clock and devices

void HubAdminScreen::confirmClock()
{
    if (m_confirmingClock || !m_hubClient || !m_view)
        return;
    m_confirmingClock = true;
    rebuild();
    core::fireAndForget(runConfirmClock(QPointer<HubAdminScreen>(this), m_hubClient, m_view->hubNow()), QStringLiteral("confirm clock"));
}

QCoro::Task<void> HubAdminScreen::runConfirmClock(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::HubApi> client, QDateTime shown)
{
    std::optional<QString> failure;
    try {
        auto confirming = client->confirmClock(shown);
        co_await std::move(confirming);
    } catch (...) {
        failure = core::reportFailure(u"hub clock confirmation");
    }
    if (!self)
        co_return;
    if (failure) {
        ui::showToast(self, *failure, ui::StatusTone::danger);
    } else {
        ui::showToast(self, QStringLiteral("Ana bilgisayar saati onaylandı."), ui::StatusTone::success);
        auto reload = loadHub(self);
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    self->m_confirmingClock = false;
    self->rebuild();
}

void HubAdminScreen::revoke(const pos::PosHubDevice& device)
{
    if (m_revokingId || !m_hubClient)
        return;
    core::fireAndForget(runRevoke(QPointer<HubAdminScreen>(this), m_hubClient, device), QStringLiteral("revoke device"));
}

QCoro::Task<void> HubAdminScreen::runRevoke(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::HubApi> client, pos::PosHubDevice device)
{
    const QString name = device.deviceName.isEmpty() ? QStringLiteral("Bu") : device.deviceName;
    const bool own = device.isDevice(self->thisDeviceId());
    ui::ConfirmRequest request;
    if (own) {
        request.title = QStringLiteral("Bu cihazın bağlantısı kesilsin mi?");
        request.body = QStringLiteral("Şu an kullandığınız cihazın ana bilgisayar bağlantısını kesiyorsunuz. Bu cihazda salon ekranları, internetle "
                                      "yeniden giriş yapıp ana bilgisayara tekrar bağlanana kadar çalışmaz.");
    } else {
        request.title = name + QStringLiteral(" cihazının bağlantısı kesilsin mi?");
        request.body = device.fullName + QStringLiteral(" bu cihazda salon ekranlarını kullanamaz; yeniden bağlanmak için internet gerekir.");
    }
    request.action = QStringLiteral("Bağlantıyı kes");
    request.danger = true;
    auto asking = ui::DialogService::current().confirm(self, request);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self)
        co_return;
    self->m_revokingId = device.id;
    self->rebuild();
    std::optional<QString> failure;
    try {
        auto revoking = client->revokeDevice(device.id);
        co_await std::move(revoking);
    } catch (...) {
        failure = core::reportFailure(u"device revocation");
    }
    if (!self)
        co_return;
    if (failure) {
        ui::showToast(self, *failure, ui::StatusTone::danger);
    } else {
        ui::showToast(self, name + QStringLiteral(" cihazının bağlantısı kesildi."), ui::StatusTone::success);
        auto reload = loadHub(self);
        co_await std::move(reload);
        if (!self)
            co_return;
    }
    self->m_revokingId.reset();
    self->rebuild();
}

// ----- set-up

void HubAdminScreen::claim(std::optional<QString> dialogTitle)
{
    if (!m_connection || !m_foundAddress || m_claiming)
        return;
    core::fireAndForget(runClaim(QPointer<HubAdminScreen>(this), dialogTitle.value_or(kDefaultClaimTitle)), QStringLiteral("claim hub"));
}

QCoro::Task<void> HubAdminScreen::runClaim(QPointer<HubAdminScreen> self, QString title)
{
    auto naming = pos::askSettingsText(self, QStringLiteral("Ana bilgisayar adı"), title, QStringLiteral("Velmora Ana Bilgisayar"), QStringLiteral("Kur"));
    const std::optional<QString> hubName = co_await std::move(naming);
    if (!hubName || !self || !self->m_connection || !self->m_foundAddress || self->m_claiming)
        co_return;
    const QPointer<pos::PosConnection> connection = self->m_connection;
    const QString address = *self->m_foundAddress;
    const pos::PosCloudApi cloud = self->m_cloud ? *self->m_cloud : pos::posCloudApiOf(self->m_workspace);
    const QString restaurantName = QString::fromStdString(self->m_workspace.restaurant().value("name", Json()).is_string()
                                                              ? self->m_workspace.restaurant()["name"].get<std::string>()
                                                              : std::string());
    self->m_claiming = true;
    self->m_claimError.reset();
    self->rebuild();
    bool claimed = false;
    try {
        auto reading = connection->setupInfo(address);
        const pos::HubSetupInfo info = co_await std::move(reading);
        if (!self || !connection)
            co_return;
        const QString deviceId = connection->ensureDeviceId();
        const QString deviceName = connection->deviceName();
        std::function<QCoro::Task<pos::PosTicketView>(std::optional<QString>, std::optional<QString>)> request =
            [cloud, deviceId, deviceName, installId = info.installId](std::optional<QString> replaceId, std::optional<QString> confirmName) {
                return cloud.registrationTicket(deviceId, deviceName, installId, pos::posDevicePlatform(), replaceId, confirmName);
            };
        auto ticketing = withReplacement<pos::PosTicketView>(QPointer<QWidget>(self.data()), restaurantName, std::move(request));
        const std::optional<pos::PosTicketView> ticket = co_await std::move(ticketing);
        if (ticket && self && connection) {
            auto claiming = connection->claimSetup(address, *hubName, ticket->ticket);
            co_await std::move(claiming);
            claimed = true;
        }
    } catch (...) {
        const QString message = core::reportFailure(u"hub set-up claim");
        if (self)
            self->m_claimError = message;
    }
    if (!self)
        co_return;
    self->m_claiming = false;
    if (claimed) {
        self->m_foundAddress.reset();
        ui::showToast(self, QStringLiteral("Ana bilgisayar kuruldu. Bu cihaz ana bilgisayara bağlandı."), ui::StatusTone::success);
        self->refresh();
    }
    self->rebuild();
}

void HubAdminScreen::goHosted()
{
    if (!m_connection || m_goingHosted)
        return;
    core::fireAndForget(runGoHosted(QPointer<HubAdminScreen>(this)), QStringLiteral("hosted hub"));
}

QCoro::Task<void> HubAdminScreen::runGoHosted(QPointer<HubAdminScreen> self)
{
    const QPointer<pos::PosConnection> connection = self->m_connection;
    const pos::PosCloudApi cloud = self->m_cloud ? *self->m_cloud : pos::posCloudApiOf(self->m_workspace);
    const QString restaurantName = QString::fromStdString(self->m_workspace.restaurant().value("name", Json()).is_string()
                                                              ? self->m_workspace.restaurant()["name"].get<std::string>()
                                                              : std::string());
    self->m_goingHosted = true;
    self->m_hostedError.reset();
    self->rebuild();
    bool moved = false;
    try {
        std::optional<pos::PosHubView> hub;
        std::exception_ptr refused;
        try {
            std::function<QCoro::Task<pos::PosHubView>(std::optional<QString>, std::optional<QString>)> request =
                [cloud](std::optional<QString> replaceId, std::optional<QString> confirmName) { return cloud.createHostedHub(replaceId, confirmName); };
            auto creating = withReplacement<pos::PosHubView>(QPointer<QWidget>(self.data()), restaurantName, std::move(request));
            hub = co_await std::move(creating);
        } catch (const core::ApiException& failure) {
            if (failure.statusCode() != 0 && failure.code() != QLatin1String("POS_HOSTED_IN_PROGRESS"))
                throw;
            refused = std::current_exception();
        }
        if (refused) {
            // The answer may have been lost while the cloud made the hub: take the hosted one it lists.
            auto looking = cloud.activeHub();
            const std::optional<pos::PosHubView> active = co_await std::move(looking);
            if (!active || active->kind != pos::PosHubKind::hosted)
                std::rethrow_exception(refused);
            hub = active;
        }
        if (hub && connection) {
            auto adopting = connection->useNewActiveHub(*hub);
            co_await std::move(adopting);
            moved = true;
        }
    } catch (...) {
        const QString message = core::reportFailure(u"hosted hub set-up");
        if (self)
            self->m_hostedError = message;
    }
    if (!self)
        co_return;
    self->m_goingHosted = false;
    if (moved) {
        ui::showToast(self, QStringLiteral("Bulut ana bilgisayar hazır. Salon ekranları internet üzerinden çalışır."), ui::StatusTone::success);
        self->refresh();
    }
    self->rebuild();
}

} // namespace features
