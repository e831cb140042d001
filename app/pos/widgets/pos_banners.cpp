/*
 * Turns the state of the hub connection into banner texts and keeps three widgets in step with it.
 * A show event or a call to follow() leads through followScopes(), which connects the widget's
 * refresh() to the scopes it stands under, and then to refresh() itself; later scope changes call
 * refresh() directly. Each refresh() reads the current state afresh instead of taking it from the
 * signal. PosBanners rebuilds its list of lines and syncs it by key, while ReadOnlyGate and
 * HubRequired remember the last value they showed and return early when it is unchanged.
 */
#include "pos/widgets/pos_banners.h"

#include "pos/widgets/hub_state_texts.h"
#include "pos/widgets/pos_kit.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/shell_scopes.h"
#include "widgets/pos_scopes.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace pos::kit {

using ui::StatusTone;

QString PosBannerText::hubWithoutInternet(qint64 pendingOps)
{
    return QStringLiteral("İnternet yok; restoran çalışmaya devam ediyor. Bekleyen işlem: ") + QString::number(pendingOps);
}

QString PosBannerText::hostedSyncDelayed(qint64 pendingOps)
{
    return QStringLiteral("Bulut senkronu gecikiyor; salon çalışmaya devam ediyor. Bekleyen işlem: ") + QString::number(pendingOps);
}

QList<PosBannerLine> posBannerLines(client::PosConnectionView& view, bool canManageHub, std::function<void()> onSetup)
{
    // Hosting only picks the wording. The key of a line stays the same either way, so a banner
    // already shown changes its text in place.
    const bool hosted = client::posHostedHub(&view);
    const client::PosConnectionState state = view.state();
    QList<PosBannerLine> lines;
    // Called while a line is being built, so the line stores the action the view returned and not
    // this lambda, whose reference to the view must not outlive the call.
    const auto retry = [&view] { return view.retryAction(); };
    const QString retryLabel = QStringLiteral("Yeniden dene");
    switch (state) {
    case client::PosConnectionState::cloudReadOnly:
        lines.append({QStringLiteral("pos-banner-cloud-read-only"),
                      hosted ? QStringLiteral("Bulut ana bilgisayara ulaşılamıyor. Salon ekranları yalnız görüntüleme modunda; "
                                              "değişiklik yapılamaz.")
                             : QStringLiteral("Ana bilgisayara bağlanılamıyor. Salon ekranları yalnız görüntüleme modunda; "
                                              "değişiklik yapılamaz."),
                      StatusTone::warning, retryLabel, retry()});
        break;
    case client::PosConnectionState::offline:
        lines.append({QStringLiteral("pos-banner-offline"),
                      hosted ? QStringLiteral("İnternet bağlantısı yok. Salon ekranları bulut ana bilgisayarla çalışır; internet "
                                              "gelince açılır.")
                             : QStringLiteral("Bağlantı yok. Ana bilgisayara ve internete ulaşılamıyor."),
                      StatusTone::danger, retryLabel, retry()});
        break;
    case client::PosConnectionState::hub:
        // A hub with its cloud online adds no state line. With the cloud away, no hosting and 4
        // pending operations, the one line is "pos-banner-no-internet" and its text ends in
        // "Bekleyen işlem: 4".
        if (!view.cloudOnline()) {
            lines.append({QStringLiteral("pos-banner-no-internet"),
                          hosted ? PosBannerText::hostedSyncDelayed(view.pendingOps()) : PosBannerText::hubWithoutInternet(view.pendingOps()),
                          StatusTone::warning,
                          std::nullopt,
                          {}});
        }
        break;
    case client::PosConnectionState::setupRequired: {
        PosBannerLine line {QStringLiteral("pos-banner-setup"),
                            canManageHub ? QStringLiteral("Bu restoranın ana bilgisayarı henüz kurulmadı. Salon ekranları ana "
                                                          "bilgisayar kurulunca çalışır.")
                                         : QStringLiteral("Ana bilgisayar kurulmamış; restoran yetkilinize haber verin."),
                            StatusTone::warning,
                            std::nullopt,
                            {}};
        // A manager without a setup callback still gets the manager's text, but no button. The
        // callback is a by-value parameter, so moving it into the line leaves the caller's own
        // copy usable for the next refresh.
        if (canManageHub && onSetup) {
            line.actionLabel = QStringLiteral("Ana bilgisayarı kur");
            line.onAction = std::move(onSetup);
        }
        lines.append(line);
        break;
    }
    case client::PosConnectionState::pairingRequired:
        lines.append({QStringLiteral("pos-banner-pairing"),
                      posHubStateTitle(client::PosConnectionState::pairingRequired),
                      StatusTone::info,
                      std::nullopt,
                      {}});
        break;
    case client::PosConnectionState::notApplicable:
    // Discovery has no line of its own but still reaches the two checks below, unlike the
    // not-applicable state.
    case client::PosConnectionState::discovering:
        break;
    }
    // These lines add to the state's line instead of replacing it: offline with both flags set
    // gives three banners, in the order offline, push blocked, clock.
    if (state != client::PosConnectionState::notApplicable) {
        if (view.pushBlocked()) {
            lines.append({QStringLiteral("pos-banner-push-blocked"),
                          QStringLiteral("Bulut senkronu durdu. Destek ile görüşün."),
                          StatusTone::danger,
                          std::nullopt,
                          {}});
        }
        if (view.clockSuspect()) {
            lines.append({QStringLiteral("pos-banner-clock"),
                          QStringLiteral("Ana bilgisayarın saati yanlış görünüyor. İnternete bağlanın ya da yetkili saati "
                                         "onaylasın."),
                          StatusTone::warning,
                          std::nullopt,
                          {}});
        }
    }
    return lines;
}

namespace {

/// Connects `receiver` to the connection scope and the access scope above it now, leaving the
/// ones it followed before when they are no longer the nearest (a view asked before it was
/// placed, or moved since, still hears the scopes it stands under).
template <typename W>
void followScopes(W* receiver, void (W::*refresh)(), FollowedScopes& followed)
{
    // Runs on every show, so the early return matters: connecting the same scope again would make
    // one change call refresh() twice. The held pointer is a QPointer and reads null once its
    // scope is destroyed, in which case Qt has already dropped the connection.
    const auto follow = [&](QPointer<ui::CarriedScope>& held, ui::CarriedScope* nearest) {
        if (held == nearest)
            return;
        if (held)
            QObject::disconnect(held.data(), &ui::CarriedScope::changed, receiver, refresh);
        held = nearest;
        if (nearest)
            QObject::connect(nearest, &ui::CarriedScope::changed, receiver, refresh);
    };
    follow(followed.connection, ui::nearestScope<widgets::PosConnectionScope>(receiver));
    follow(followed.access, ui::StaffAccessScope::nearest(receiver));
}

QVBoxLayout* bareColumn(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

} // namespace

// ----- PosBanners

PosBanners::PosBanners(std::function<void()> onSetup, QWidget* parent)
    : QWidget(parent)
    , m_onSetup(std::move(onSetup))
    , m_banners(bareColumn(this))
{
    setObjectName(QStringLiteral("pos-banners"));
    // The Maximum policy makes the size hint the upper limit of the height, so spare room in the
    // page's layout does not stretch the strip.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PosBanners::follow()
{
    followScopes(this, &PosBanners::refresh, m_scopes);
    // Connecting delivers only later changes, so the present state has to be read here even when
    // the scopes are the same as before.
    refresh();
}

void PosBanners::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void PosBanners::refresh()
{
    QList<PosBannerLine> lines;
    // Without a connection scope the list stays empty, and the sync and the visibility call below
    // then clear and hide the strip.
    if (client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this)) {
        const bool canManageHub = ui::StaffAccessScope::of(this).can(core::RestaurantPermission::hubManage);
        lines = posBannerLines(*view, canManageHub, m_onSetup);
    }
    // A banner per line's key (a key always comes with the same tone): its text (a count of
    // pending work) and its action change in place.
    m_banners.sync(
        lines, [](const PosBannerLine& line) { return line.key; },
        [](const PosBannerLine& line) {
            // Only what is fixed for a key is settled here; the action button is left to the
            // update step, because a line can gain or lose its action while its key stays.
            auto* banner = new ui::InlineBanner(line.text, line.tone);
            banner->setObjectName(line.key);
            banner->setFlat(true);
            return banner;
        },
        [](ui::InlineBanner& banner, const PosBannerLine& line) {
            banner.setText(line.text);
            // Skipping an equal name keeps a refresh that changes nothing from announcing a new
            // name to screen readers.
            if (banner.accessibleName() != line.text)
                banner.setAccessibleName(line.text);
            const QString actionKey = line.key + QStringLiteral("-action");
            auto* action = banner.findChild<ui::AppButton*>(actionKey);
            // A button needs both parts: a retry label with an empty callback shows none. The
            // label is dereferenced below only after this check.
            if (!line.actionLabel || !line.onAction) {
                if (action)
                    banner.setAction(nullptr);
                return;
            }
            // An existing button is found by its name, such as "pos-banner-offline-action", and
            // reused, so a refresh does not replace a button the user may be focusing or pressing.
            if (!action) {
                action = new ui::AppButton(*line.actionLabel, {}, ui::ButtonTone::secondary);
                action->setButtonSize(ui::ButtonSize::small);
                action->setObjectName(actionKey);
                banner.setAction(action);
            }
            action->setLabel(*line.actionLabel);
            // Set on every pass, since each refresh builds new lines with their own callbacks.
            action->setOnPressed(line.onAction);
        });
    // A hidden strip stays connected to its scopes, so a later change can bring it back. Becoming
    // visible sends a show event that runs refresh() once more; that inner pass asks for the
    // visibility already set and goes no further.
    setVisible(!lines.isEmpty());
}

// ----- ReadOnlyGate

ReadOnlyGate::ReadOnlyGate(Builder builder, QWidget* parent)
    : QWidget(parent)
    , m_builder(std::move(builder))
    , m_column(bareColumn(this))
{
}

void ReadOnlyGate::follow()
{
    followScopes(this, &ReadOnlyGate::refresh, m_scopes);
    refresh();
}

void ReadOnlyGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void ReadOnlyGate::refresh()
{
    const bool canWrite = posCanWrite(this);
    // The flag starts empty and so differs from both values, which makes the first call build. The
    // content is checked too: if it was deleted elsewhere, or the builder returned null, the next
    // refresh builds again although the flag is the same.
    if (m_canWrite == canWrite && m_content)
        return;
    // Stored before the builder runs, so a builder that asks shownCanWrite() gets the new value.
    m_canWrite = canWrite;
    // The old controls go at once (a control of the old flag must not stay pressable).
    ui::dropWidget(m_content);
    m_content = m_builder ? m_builder(this, canWrite) : nullptr;
    if (m_content)
        m_column->addWidget(m_content);
}

// ----- HubRequired

HubRequired::HubRequired(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
    , m_column(bareColumn(this))
{
    if (child) {
        m_column->addWidget(child);
        // An explicit hide survives the showing of the parent, so the child does not appear before
        // refresh() has found the connection to be the hub.
        child->hide();
    }
}

void HubRequired::follow()
{
    followScopes(this, &HubRequired::refresh, m_scopes);
    refresh();
}

void HubRequired::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

void HubRequired::refresh()
{
    const client::PosConnectionState state = posStateOf(this);
    // The state is compared, not just whether it is the hub, because the placeholder's title
    // differs by state: going from discovery to offline must replace it.
    if (m_state == state)
        return;
    m_state = state;
    const bool hub = state == client::PosConnectionState::hub;
    if (m_child)
        m_child->setVisible(hub);
    // The placeholder is only hidden here. After offline, hub, offline, the second offline drops
    // the hidden one below and makes another with the title of the new state.
    if (hub) {
        if (m_placeholder)
            m_placeholder->hide();
        return;
    }
    ui::dropWidget(m_placeholder);
    m_placeholder = new ui::EmptyState(ui::Icon::localNetwork, posHubStateTitle(state), QString(), nullptr, this);
    m_placeholder->setObjectName(QStringLiteral("hub-required"));
    m_column->addWidget(m_placeholder);
}

} // namespace pos::kit
