/*
 * Shows the restaurant's hub and lets permitted staff set it up, move it between a local computer
 * and the cloud, confirm its clock and disconnect devices. showEvent leads to follow(), which
 * binds the page to the connection above it, starts the loads and rebuilds. Loads and actions are
 * coroutines that write their results into members and call rebuild(), which derives Facts and
 * syncs a keyed list of cards; make functions build a card once, show functions update it. The
 * coroutines hold the page by QPointer and test it after waiting, and busy flags take the action
 * from buttons while work is running.
 */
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
#include <QLabel>
#include <QVBoxLayout>

#include <numeric>
#include <utility>

namespace features::hub_admin {

namespace {

// The two refusals that withReplacement answers with a question; it passes other failures on to
// its caller.
const QString kHubActiveExists = QStringLiteral("POS_HUB_ACTIVE_EXISTS");
const QString kConfirmationRequired = QStringLiteral("POS_HUB_REPLACE_CONFIRMATION_REQUIRED");
// Serves as a button label and, when claim() gets no title, as the title handed to the name
// dialog.
const QString kDefaultClaimTitle = QStringLiteral("Bu bilgisayarı ana bilgisayar yap");

// A missing instant is passed on as a null Json, so dateLabel alone decides how an unknown time
// reads.
QString instantLabel(const std::optional<QString>& instant)
{
    return core::dateLabel(instant ? Json(instant->toStdString()) : Json());
}

// The switch has no default, so a compiler can warn when a platform is added without a text;
// unknown and values outside the enum reach the last return.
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

// Puts content in a framed box that takes ownership of it. The style addresses the box by its
// object name, as in QFrame#hub-clock-block, because a QLabel is a QFrame too: a plain QFrame rule
// would also draw a border around the labels inside. The key must therefore be usable as a style
// sheet id.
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

// Stacks title, text and action in one tinted box. The action moves into the box, yet the caller
// keeps its pointer, which is how the set-up choice card still reaches its buttons afterwards.
QWidget* bordered(const QString& title, const QString& text, QWidget* action, const QString& key)
{
    auto* content = new QWidget();
    auto* column = hubColumn(content, 6);
    column->addWidget(hubText(title, 14, QFont::Bold, ui::palette::ink));
    column->addWidget(hubText(text, 12, QFont::Normal, ui::palette::muted));
    column->addWidget(action);
    return tinted(content, key);
}

// Wraps a body in a section card. The body stays reachable through the card, which bodyOf relies
// on; action widgets are handed to the card and are not part of the body.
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

/// Runs a hub-making request; when the cloud refuses it because another hub is active, asks the
/// user (naming that hub) and tries again with the replaced hub's id and the typed name. None
/// when the user backs out; a failure after four answered refusals.
template <typename T>
QCoro::Task<std::optional<T>> withReplacement(QPointer<QWidget> page, QString restaurantName,
                                              std::function<QCoro::Task<T>(std::optional<QString>, std::optional<QString>)> request)
{
    // Both answers outlive a round. A typical run: the first request carries neither and is
    // refused because a hub is active, the second carries that hub's id, and if the cloud then
    // wants confirmation, the third carries the id and the typed name.
    std::optional<QString> replaceHubId;
    std::optional<QString> confirmName;
    // The loop has no end condition of its own: it is left by a result, a rethrown failure, the
    // user backing out or the limit at its end.
    for (int attempt = 0;; ++attempt) {
        std::optional<pos::PosHubView> activeHub;
        bool confirmation = false;
        try {
            auto asking = request(replaceHubId, confirmName);
            T result = co_await std::move(asking);
            co_return result;
        } catch (const core::ApiException& failure) {
            // Status and code must both match; a 409 with another code is an ordinary failure.
            const bool replacement = failure.statusCode() == 409 && (failure.code() == kHubActiveExists || failure.code() == kConfirmationRequired);
            // Without the page there is nothing to show the question on, so the refusal goes to
            // the caller as it came.
            if (!replacement || !page)
                throw;
            const Json& details = failure.details();
            // The shape of the details is checked before they are read; a refusal without a hub
            // object still leads to the dialog, only without a hub to name.
            if (details.is_object() && details.contains("activeHub") && details["activeHub"].is_object())
                activeHub = pos::PosHubView::fromJson(details["activeHub"]);
            confirmation = failure.code() == kConfirmationRequired;
        }
        // The question is asked after the handler because C++ does not allow co_await inside a
        // catch block; the handler only copies out what the dialog needs.
        auto dialog = askReplaceHub(page, activeHub, confirmation, restaurantName);
        const std::optional<QString> answer = co_await std::move(dialog);
        // Backing out is no failure: the empty result lets callers end quietly, without an error
        // line.
        if (!answer)
            co_return std::nullopt;
        // Only the confirmation dialog's answer is kept as a name; in the other case an answer
        // just means to go on.
        if (confirmation)
            confirmName = *answer;
        // If this refusal names no hub, the id from an earlier round stays in force.
        if (activeHub && !activeHub->id.isEmpty())
            replaceHubId = activeHub->id;
        // attempt counts from 0, so the fourth answered refusal comes with attempt 3 and ends the
        // loop; at most four requests are sent.
        if (attempt >= 3)
            throw core::ApiException(QStringLiteral("Ana bilgisayar kurulamadı. Yeniden deneyin."), 0);
    }
}

/// Shows `value` in a line made before (an info line takes its value when made; its value label
/// carries a key of its own).
void setLineValue(ui::InfoLine* line, const QString& value)
{
    auto* shown = line->findChild<QLabel*>(QStringLiteral("info-line-value"));
    // Callers pass an empty text for a value they do not know.
    const QString text = value.isEmpty() ? QStringLiteral("—") : value;
    // Equal text is left alone, so frequent rebuilds do not touch unchanged labels.
    if (shown && shown->text() != text)
        shown->setText(text);
}

// Both casts are unchecked: the card must come from the make function that belongs to the calling
// show function. rebuild() keeps the two together in one Part under one key; a mixed pair would be
// undefined behaviour.
template <typename Body>
Body& bodyOf(QWidget& shown)
{
    return *static_cast<Body*>(static_cast<ui::SectionCard&>(shown).body());
}

} // namespace

/// At most one error line, made again only when its message changes.
class HubErrorSlot final : public QWidget {
public:
    // Starts hidden, since a hidden widget takes neither height nor spacing in the column around
    // it.
    HubErrorSlot()
        : m_lines(hubColumn(this, 0))
    {
        hide();
    }
    // Visibility follows the optional and not its text: no message hides the slot, while any
    // present message shows it.
    void showMessage(const std::optional<QString>& message)
    {
        m_lines.syncText(message, [](const QString& text) { return new ui::ErrorLine(text); });
        setVisible(message.has_value());
    }

private:
    ui::KeyedRows<ui::ErrorLine> m_lines;
};

// Body of the status card. It makes its rows once with empty values and hides the blocks that
// depend on state; showStatusCard later fills the values and switches visibility through the
// public pointers.
class HubStatusBody final : public QWidget {
public:
    HubStatusBody()
    {
        auto* column = hubColumn(this, 6);
        const auto line = [column](const QString& label, const QString& key) {
            auto* info = new ui::InfoLine(label, QString(), 140);
            info->setObjectName(key);
            column->addWidget(info);
            return info;
        };
        kind = line(QStringLiteral("Çalışma şekli"), QStringLiteral("hub-status-kind"));
        seen = line(QStringLiteral("Son görülme"), QStringLiteral("hub-status-seen"));
        version = line(QStringLiteral("Sürüm"), QStringLiteral("hub-status-version"));
        addresses = line(QStringLiteral("Adresler"), QStringLiteral("hub-status-addresses"));
        pending = line(QStringLiteral("Bekleyen işlem"), QStringLiteral("hub-status-pending"));
        anomalies = line(QStringLiteral("Senkron uyarıları"), QStringLiteral("hub-status-anomalies"));
        clock = line(QStringLiteral("Saat"), QStringLiteral("hub-status-clock"));
        pushBlocked = new ui::InlineBanner(QStringLiteral("Bulut senkronu durdu. Destek ile görüşün."), ui::StatusTone::danger);
        pushBlocked->setObjectName(QStringLiteral("hub-status-push-blocked"));
        pushBlocked->hide();
        column->addWidget(pushBlocked);

        auto* listed = new QWidget();
        auto* listColumn = hubColumn(listed, 4);
        // The lines have a box of their own, made before the closing line: they read first.
        auto* lineBox = new QWidget();
        // The rows object needs the layout it manages, which exists only from here on; hence an
        // optional filled in the constructor body.
        anomalyLines.emplace(hubColumn(lineBox, 4));
        listColumn->addWidget(lineBox);
        listColumn->addWidget(hubText(QStringLiteral("Destek ile paylaşın."), 12, QFont::Bold, ui::palette::ink));
        anomalyList = tinted(listed, QStringLiteral("hub-status-anomaly-list"));
        anomalyList->hide();
        column->addWidget(anomalyList);

        auto* content = new QWidget();
        auto* clockColumn = hubColumn(content, 6);
        clockColumn->addWidget(hubText(QStringLiteral("Ana bilgisayarın saati yanlış görünüyor."), 13, QFont::Bold, ui::palette::ink));
        clockTime = hubText(QString(), 13, QFont::Normal, ui::palette::ink);
        clockTime->setObjectName(QStringLiteral("hub-clock-time"));
        clockColumn->addWidget(clockTime);
        clockColumn->addWidget(
            hubText(QStringLiteral("Saat doğruysa onaylayın; yanlışsa ana bilgisayarın saatini düzeltin ya da internete bağlayın."), 12,
                    QFont::Normal, ui::palette::muted));
        // Made without an action: showStatusCard sets one at each update that shows the block.
        clockConfirm = new ui::AppButton(QStringLiteral("Saat doğru"));
        clockConfirm->setObjectName(QStringLiteral("hub-clock-confirm"));
        clockConfirm->setLeadingIcon(ui::Icon::check);
        clockColumn->addWidget(clockConfirm, 0, Qt::AlignLeft);
        clockBlock = tinted(content, QStringLiteral("hub-clock-block"));
        clockBlock->hide();
        column->addWidget(clockBlock);

        error = new HubErrorSlot();
        column->addWidget(error);
    }

    // The pills are handed to the card as actions and do not sit in this body, so makeStatusCard
    // creates them and stores them here; they are null until then.
    ui::StatusPill* online = nullptr;
    ui::StatusPill* offline = nullptr;
    ui::InfoLine* kind;
    ui::InfoLine* seen;
    ui::InfoLine* version;
    ui::InfoLine* addresses;
    ui::InfoLine* pending;
    ui::InfoLine* anomalies;
    ui::InfoLine* clock;
    ui::InlineBanner* pushBlocked;
    QWidget* anomalyList;
    std::optional<ui::KeyedRows<ui::WrappedText>> anomalyLines;
    QWidget* clockBlock;
    ui::WrappedText* clockTime;
    ui::AppButton* clockConfirm;
    HubErrorSlot* error;
};

// One device's row, named by the device id. Name and details last as long as the row, while pill
// and button come and go with the device's state; a null pointer means that the part is not in the
// row.
class HubDeviceRow final : public QWidget {
public:
    explicit HubDeviceRow(const QString& id)
    {
        setObjectName(QStringLiteral("hub-device-") + id);
        line = new QHBoxLayout(this);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        name = hubText(QString(), 14, QFont::Bold, ui::palette::ink);
        texts->addWidget(name);
        details = hubText(QString(), 12, QFont::Normal, ui::palette::muted);
        texts->addWidget(details);
        // The stretch gives the texts the free width and keeps the pill or button at the far end.
        line->addLayout(texts, 1);
    }

    QHBoxLayout* line;
    ui::WrappedText* name;
    ui::WrappedText* details;
    ui::StatusPill* revokedPill = nullptr;
    ui::AppButton* revoke = nullptr;
};

class HubDevicesBody final : public QWidget {
public:
    HubDevicesBody()
    {
        auto* column = hubColumn(this, 10);
        message = hubText(QString(), 13, QFont::Normal, ui::palette::muted);
        column->addWidget(message);
        error = new HubErrorSlot();
        column->addWidget(error);
        // Message and error slot take indices 0 and 1 of the column, so the rows start at 2;
        // another widget placed before them has to raise this number.
        rows.emplace(column, 2);
    }

    ui::WrappedText* message;
    HubErrorSlot* error;
    std::optional<ui::KeyedRows<HubDeviceRow>> rows;
};

// Button and error slot for moving to the cloud hub, used by the set-up choice and by the switch
// card; showHostedAction updates both uses alike.
class HubHostedAction final : public QWidget {
public:
    explicit HubHostedAction(const QString& label)
    {
        auto* column = hubColumn(this, 6);
        button = new ui::AppButton(label);
        button->setObjectName(QStringLiteral("hub-setup-hosted"));
        button->setLeadingIcon(ui::Icon::cloud);
        column->addWidget(button, 0, Qt::AlignLeft);
        error = new HubErrorSlot();
        column->addWidget(error);
    }

    ui::AppButton* button;
    HubErrorSlot* error;
};

/// Making this computer the hub: the claim of the installed hub found here, or (none found yet)
/// how to install one and a new search.
class HubLocalAction final : public QWidget {
public:
    // Creates the widgets of both states at once: hint and search for no hub found, the claim
    // button for one found. showLocalAction shows one state at a time, so a search never has to
    // build widgets.
    HubLocalAction(const QString& label, std::optional<QString> title)
        : dialogTitle(std::move(title))
    {
        auto* column = hubColumn(this, 6);
        hint = hubText(QStringLiteral("Önce bu bilgisayara Velmora Ana Bilgisayar programını kurun, sonra \"Yeniden ara\"ya basın."), 12,
                       QFont::Normal, ui::palette::muted);
        column->addWidget(hint);
        search = new ui::AppButton(QStringLiteral("Yeniden ara"), {}, ui::ButtonTone::ghost);
        search->setObjectName(QStringLiteral("hub-setup-probe"));
        search->setLeadingIcon(ui::Icon::search);
        column->addWidget(search, 0, Qt::AlignLeft);
        claim = new ui::AppButton(label, {}, ui::ButtonTone::secondary);
        claim->setObjectName(QStringLiteral("hub-setup-claim"));
        claim->setLeadingIcon(ui::Icon::computer);
        column->addWidget(claim, 0, Qt::AlignLeft);
        error = new HubErrorSlot();
        column->addWidget(error);
    }

    // Empty means that claim() uses its default title. It is fixed when the card is made, as it
    // depends on the kind of card and not on the page's state.
    const std::optional<QString> dialogTitle;
    ui::WrappedText* hint;
    ui::AppButton* search;
    ui::AppButton* claim;
    HubErrorSlot* error;
};

// Holds the changing parts of the choice card; makeSetupChoiceCard fills the pointers, and
// showSetupChoiceCard uses them without a null test.
class HubSetupChoiceBody final : public QWidget {
public:
    HubHostedAction* hosted = nullptr;
    HubLocalAction* local = nullptr;
    QWidget* localOption = nullptr;
    ui::WrappedText* localHint = nullptr;
};

class HubSetupBody final : public QWidget {
public:
    HubErrorSlot* error = nullptr;
    ui::AppButton* claim = nullptr;
};

class HubNoHubBody final : public QWidget {
public:
    ui::WrappedText* text = nullptr;
    ui::AppButton* search = nullptr;
};

// One of the two pointers is set, according to the direction the card was made for; the other
// stays null, and showSwitchCard goes by that.
class HubSwitchBody final : public QWidget {
public:
    HubLocalAction* local = nullptr;
    HubHostedAction* hosted = nullptr;
};

// Builds the frame only: heading, refresh button and an empty card list. Nothing is loaded here,
// since the connection is looked up through the widget tree and the page may not be in its place
// yet; follow() does that when the page is shown.
HubAdminScreen::HubAdminScreen(cloud::Workspace& workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setObjectName(QStringLiteral("hub-admin-screen"));
    auto* content = new QWidget();
    auto* body = hubColumn(content, 16);
    body->setContentsMargins(0, 0, 8, 16);
    auto* heading = new QHBoxLayout();
    m_heading = hubText(QString(), 18, QFont::Bold, ui::palette::ink);
    m_heading->setObjectName(QStringLiteral("hub-admin-heading"));
    heading->addWidget(m_heading, 1);
    // The callback may outlive the page, so it tests a QPointer before use; the button callbacks
    // further down do the same.
    const QPointer<HubAdminScreen> self(this);
    auto* refreshButton = new ui::AppButton(
        QStringLiteral("Yenile"),
        [self] {
            if (self)
                self->refresh();
        },
        ui::ButtonTone::ghost);
    refreshButton->setObjectName(QStringLiteral("hub-admin-refresh"));
    refreshButton->setLeadingIcon(ui::Icon::refresh);
    heading->addWidget(refreshButton);
    body->addLayout(heading);
    body->addStretch(1);
    // The heading row has index 0 and the stretch index 1. Cards go in from index 1, ahead of the
    // stretch, which keeps them pushed to the top.
    m_cards.emplace(body, 1);
    auto* outer = hubColumn(this, 0);
    outer->addWidget(new ui::KeyboardSafeScroll(content, {}, 208));
}

void HubAdminScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    follow();
}

// Brings the page in step with the connection scope above it. It runs on each show and on each
// change signal of the view, so its steps must bear repetition: the link is renewed only for
// another view, the first loads start once, and the hub is read again only for another client.
void HubAdminScreen::follow()
{
    pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    if (view != m_view) {
        // The old link goes first, or a view left behind would keep triggering this page.
        disconnect(m_viewLink);
        m_view = view;
        if (view)
            m_viewLink = connect(view, &pos::client::PosConnectionView::changed, this, [this] { follow(); });
    }
    // May be null although a view exists, as the view can be of another kind. It is set before the
    // loads because runProbe reads it as it starts.
    m_connection = posConnectionAbove(this);
    if (!m_initialised) {
        m_initialised = true;
        m_cloud = pos::kit::posCloudApiOf(m_workspace);
        core::fireAndForget(loadCloud(QPointer<HubAdminScreen>(this)), QStringLiteral("hub admin cloud"));
        // True marks the first run, which does not rebuild on its own: the rebuild() at the end of
        // this method already shows the search as running.
        core::fireAndForget(runProbe(QPointer<HubAdminScreen>(this), true), QStringLiteral("hub admin probe"));
    }
    auto client = hubClientOf(m_connection);
    // Clients are compared by pointer, and another one means other data to read. A client that
    // went away lands here too, and loadHub then clears what the old hub had reported.
    if (client != m_hubClient) {
        m_hubClient = client;
        core::fireAndForget(loadHub(QPointer<HubAdminScreen>(this)), QStringLiteral("hub admin hub"));
    }
    // Runs even without a new view or client, because the cards also read the view directly, for
    // instance its pending count and hub address.
    rebuild();
}

// The connection's id comes first, then the hub client's. An empty id counts as none, so the
// result is either absent or fit for comparing with a listed device.
std::optional<QString> HubAdminScreen::thisDeviceId() const
{
    if (m_connection && m_connection->deviceId() && !m_connection->deviceId()->isEmpty())
        return m_connection->deviceId();
    if (m_hubClient && !m_hubClient->deviceId().isEmpty())
        return m_hubClient->deviceId();
    return std::nullopt;
}

// Derives in one place what the cards depend on, so that a rebuild works from one consistent
// picture. It changes no member.
HubAdminScreen::Facts HubAdminScreen::facts() const
{
    Facts facts;
    facts.mayManage = ui::StaffAccessScope::of(this).can(core::RestaurantPermission::hubManage);
    if (m_cloudStatus)
        facts.activeHub = m_cloudStatus->activeHub;
    // The cloud's record decides when there is one; until then the connection view's own knowledge
    // is used.
    facts.hosted = facts.activeHub ? facts.activeHub->kind == pos::PosHubKind::hosted : pos::client::posHostedHub(m_view);
    facts.localPossible = m_connection && (m_connection->hostOs() == platform::HostOs::windows || m_connection->hostOs() == platform::HostOs::macos);
    facts.hostedPossible = m_connection != nullptr;
    // The cloud's answer must be in: without it, a missing active hub could just mean that the
    // cloud has not been read.
    facts.showSetupChoice = facts.mayManage && m_connection && m_cloudStatus && !facts.activeHub;
    // With a local hub, the move to the cloud is offered on any connected device. With a hosted
    // hub the card appears only where this computer could take over, so an Android tablet sees
    // none.
    facts.showSwitch = facts.mayManage && facts.hostedPossible && facts.activeHub
                       && (facts.activeHub->kind != pos::PosHubKind::hosted || facts.localPossible);
    // The hub's own status decides, whether true or false. From the cloud's record only true
    // counts; a false there still leaves the answer to the view.
    if (m_hubStatus)
        facts.clockSuspect = m_hubStatus->clockSuspect;
    else if (facts.activeHub && facts.activeHub->clockSuspect)
        facts.clockSuspect = true;
    else
        facts.clockSuspect = m_view && m_view->clockSuspect();
    return facts;
}

// Recomputes the page from its members: the heading, the list of cards that apply, then one sync.
// Loads and actions call it after changing a member, so it runs often and must not start requests
// itself.
void HubAdminScreen::rebuild()
{
    if (!m_cards)
        return;
    const Facts f = facts();
    // The loading text appears only before a first cloud answer; a later read leaves the current
    // heading in place.
    if (m_cloudLoading && !m_cloudStatus)
        m_heading->setText(QStringLiteral("Ana bilgisayar bilgileri alınıyor…"));
    else if (!f.activeHub)
        m_heading->setText(QStringLiteral("Kayıtlı ana bilgisayar yok"));
    else
        m_heading->setText(f.activeHub->name);

    // The cards shown, in their order, by key: a card is made when it appears and is afterwards
    // only brought up to date, so an update that keeps the cards keeps every widget on the page.
    struct Part {
        QString key;
        std::function<QWidget*()> make;
        std::function<void(QWidget&)> show;
    };
    // Some show functions borrow f by reference. That holds because they are used by the sync at
    // the end of this call; they must not be stored for later.
    std::vector<Part> parts;
    if (m_cloudError) {
        // A banner has no text setter: it is keyed by its text and made again when that changes.
        const QString text = QStringLiteral("Bulut bilgisi alınamadı: ") + *m_cloudError;
        parts.push_back({QStringLiteral("hub-admin-cloud-error\n") + text,
                         [text] {
                             auto* banner = new ui::InlineBanner(text, ui::StatusTone::warning);
                             banner->setObjectName(QStringLiteral("hub-admin-cloud-error"));
                             return static_cast<QWidget*>(banner);
                         },
                         {}});
    }
    // At most one of these two cards appears. The choice card contains a claim button too, under
    // the same object name; the plain card covers cases such as a cloud that could not be read or
    // an active local hub.
    if (f.showSetupChoice)
        parts.push_back(
            {QStringLiteral("hub-setup-choice"), [this] { return makeSetupChoiceCard(); }, [this, &f](QWidget& c) { showSetupChoiceCard(c, f); }});
    else if (m_foundAddress && f.mayManage && !f.hosted)
        parts.push_back({QStringLiteral("hub-setup-card"), [this] { return makeSetupCard(); }, [this](QWidget& c) { showSetupCard(c); }});
    // A hub known from either source gets the status card. The empty card waits until the cloud
    // read has ended, and is left out when a hub program was found here or the set-up choice is
    // shown.
    if (f.activeHub || m_hubStatus)
        parts.push_back({QStringLiteral("hub-status-card"), [this] { return makeStatusCard(); }, [this, &f](QWidget& c) { showStatusCard(c, f); }});
    else if (!m_cloudLoading && !m_foundAddress && !f.showSetupChoice)
        parts.push_back({QStringLiteral("hub-none-card"), [this] { return makeNoHubCard(); }, [this, &f](QWidget& c) { showNoHubCard(c, f); }});
    if (f.showSwitch) {
        // The direction is part of the key, so after a move the card is made anew with the other
        // texts and action instead of being updated.
        const bool toLocal = f.activeHub && f.activeHub->kind == pos::PosHubKind::hosted;
        parts.push_back({toLocal ? QStringLiteral("hub-switch-local") : QStringLiteral("hub-switch-hosted"),
                         [this, toLocal] { return makeSwitchCard(toLocal); }, [this](QWidget& c) { showSwitchCard(c); }});
    }
    // The tips concern a hub computer in the restaurant's own network, so they go when the hub is
    // hosted.
    if (!f.hosted)
        parts.push_back({QStringLiteral("hub-tips-card"), [] { return makeTipsCard(); }, {}});
    parts.push_back({QStringLiteral("hub-devices-card"), [this] { return makeDevicesCard(); }, [this, &f](QWidget& c) { showDevicesCard(c, f); }});

    m_cards->sync(
        parts, [](const Part& part) { return part.key; }, [](const Part& part) { return part.make(); },
        [](QWidget& row, const Part& part) {
            if (part.show)
                part.show(row);
        });
}

// The pills are handed over as one action widget, while the body keeps pointers to them for
// showStatusCard.
QWidget* HubAdminScreen::makeStatusCard()
{
    auto* body = new HubStatusBody();
    // A pill shows one label for its life: both are made, one is shown.
    body->online = new ui::StatusPill(QStringLiteral("Çevrimiçi"), ui::StatusTone::success, ui::Icon::cloudDone);
    body->offline = new ui::StatusPill(QStringLiteral("Çevrimdışı"), ui::StatusTone::danger, ui::Icon::cloudOff);
    auto* pills = new QWidget();
    auto* row = new QHBoxLayout(pills);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(body->online);
    row->addWidget(body->offline);
    pills->setObjectName(QStringLiteral("hub-status-online"));
    return card(body, QStringLiteral("Durum"), ui::Icon::info, QStringLiteral("hub-status-card"), {pills});
}

// Fills the card from up to three sources: the hub's own status, the cloud's record and the
// connection view. Their order of preference differs from value to value.
void HubAdminScreen::showStatusCard(QWidget& shown, const Facts& f)
{
    auto& body = bodyOf<HubStatusBody>(shown);
    bool online = false;
    // The cloud's record of the hub wins here; without one, the hub's report on its own cloud link
    // is shown, and with neither the hub reads as offline.
    if (f.activeHub)
        online = f.activeHub->online;
    else if (m_hubStatus)
        online = m_hubStatus->cloudOnline;
    body.online->setVisible(online);
    body.offline->setVisible(!online);
    setLineValue(body.kind, f.hosted ? QStringLiteral("Bulut ana bilgisayar (internet üzerinden)") : QStringLiteral("Yerel ana bilgisayar"));
    // Last seen and version come from the cloud's record alone, so their rows go when it is
    // missing.
    body.seen->setVisible(f.activeHub.has_value());
    body.version->setVisible(f.activeHub.has_value());
    if (f.activeHub) {
        setLineValue(body.seen, instantLabel(f.activeHub->lastSeenAt));
        setLineValue(body.version, f.activeHub->version.value_or(QString()));
    }
    body.addresses->setVisible(!f.hosted);
    if (!f.hosted) {
        // What the hub really answers on: its own reported addresses, and the one this device reaches it at.
        const QStringList addresses = hubAddressLines(f.activeHub, m_view ? m_view->hubAddress() : std::nullopt);
        setLineValue(body.addresses, addresses.join(QStringLiteral(" · ")));
    }
    // The hub's own count comes first: if it says 3 and the cloud's record 5, the line reads 3.
    // Without either count the view's is used, and without a view the text stays empty and shows
    // as a dash.
    QString pending;
    if (m_hubStatus)
        pending = QString::number(m_hubStatus->pendingOps);
    else if (f.activeHub && f.activeHub->pendingOps)
        pending = QString::number(*f.activeHub->pendingOps);
    else if (m_view)
        pending = QString::number(m_view->pendingOps());
    setLineValue(body.pending, pending);
    // Warnings without a label are counted too: three warnings, one of them with an unknown code,
    // read 3 above two listed lines.
    setLineValue(body.anomalies, m_cloudStatus ? QString::number(m_cloudStatus->anomalies.size()) : QString());
    setLineValue(body.clock, f.clockSuspect ? QStringLiteral("Yanlış görünüyor") : QStringLiteral("Doğru"));
    body.pushBlocked->setVisible(m_hubStatus && m_hubStatus->pushBlocked);

    // The support lines carry the warning's code beside its label: the user reads them out to
    // support, who go by the code. Lines are kept by position: the list is read as a whole and
    // two warnings may read the same.
    QStringList lines;
    if (m_cloudStatus) {
        for (const pos::PosSyncAnomaly& anomaly : m_cloudStatus->anomalies) {
            if (const std::optional<QString> label = syncAnomalyLabel(anomaly.code))
                lines << *label + QStringLiteral(" (") + anomaly.code + QStringLiteral(") · ")
                             + core::dateLabel(Json(anomaly.createdAt.toStdString()));
        }
    }
    // Three lines give the keys 0, 1 and 2. When one warning goes, row 2 is dropped and rows 0 and
    // 1 take the new texts, whichever warning it was.
    std::vector<int> positions(size_t(lines.size()));
    std::iota(positions.begin(), positions.end(), 0);
    body.anomalyLines->sync(
        positions, [](int i) { return QString::number(i); },
        [](int i) {
            auto* text = hubText(QString(), 12, QFont::Normal, ui::palette::ink);
            text->setObjectName(QStringLiteral("hub-status-anomaly-") + QString::number(i));
            return text;
        },
        [&lines](ui::WrappedText& text, int i) { text.setText(lines.at(i)); });
    body.anomalyList->setVisible(!lines.isEmpty());

    // Confirming needs the right to manage, a client to send it and a view to read the hub's time
    // from; if one is missing the block stays hidden even when the clock looks wrong.
    const bool clock = f.clockSuspect && f.mayManage && m_hubClient && m_view;
    body.clockBlock->setVisible(clock);
    if (clock) {
        const QPointer<HubAdminScreen> self(this);
        body.clockTime->setText(QStringLiteral("Ana bilgisayar saati: ") + core::dateLabel(Json(pos::formatInstant(m_view->hubNow()).toStdString())));
        // While a confirmation runs the button gets an empty action, so a second press has nothing
        // to start.
        body.clockConfirm->setOnPressed(m_confirmingClock ? std::function<void()>() : std::function<void()>([self] {
            if (self)
                self->confirmClock();
        }));
        body.clockConfirm->setLoading(m_confirmingClock);
    }
    // A failed hub read leaves the earlier status in its member, so this line can stand beside
    // values from the last good read.
    body.error->showMessage(m_hubError);
}

QWidget* HubAdminScreen::makeDevicesCard()
{
    return card(new HubDevicesBody(), QStringLiteral("Cihazlar"), ui::Icon::devices, QStringLiteral("hub-devices-card"));
}

// Picks at most one message, then brings the rows in step with the device list. Message and rows
// exclude each other, since a message stands for no client, no answer yet or an empty list.
void HubAdminScreen::showDevicesCard(QWidget& shown, const Facts& f)
{
    auto& body = bodyOf<HubDevicesBody>(shown);
    std::optional<QString> message;
    if (!m_hubClient)
        message = QStringLiteral("Cihaz listesi için bu cihaz ana bilgisayara bağlı olmalı.");
    else if (!m_devices && !m_hubError)
        message = QStringLiteral("Cihazlar alınıyor…");
    else if (m_devices && m_devices->isEmpty())
        message = QStringLiteral("Bağlı cihaz yok.");
    body.message->setVisible(message.has_value());
    if (message)
        body.message->setText(*message);
    // The error shows here only while there is no list. If a later read fails, the known devices
    // stay and the failure is left to the status card.
    body.error->showMessage(m_hubClient && !m_devices ? m_hubError : std::nullopt);

    const QList<pos::PosHubDevice> none;
    // Both arms are lvalues, so the reference binds to a list that lives on and nothing is copied.
    // Without a client the rows go, even if an old list is still held.
    const QList<pos::PosHubDevice>& devices = m_hubClient && m_devices ? *m_devices : none;
    const std::optional<QString> own = thisDeviceId();
    const QPointer<HubAdminScreen> self(this);
    body.rows->sync(
        devices, [](const pos::PosHubDevice& device) { return device.id; },
        [](const pos::PosHubDevice& device) { return new HubDeviceRow(device.id); },
        [&](HubDeviceRow& row, const pos::PosHubDevice& device) {
            row.name->setText(device.deviceName + (device.isDevice(own) ? QStringLiteral(" (bu cihaz)") : QString()));
            row.details->setText(device.fullName + QStringLiteral(" · ") + platformLabel(device.platform) + QStringLiteral(" · Son görülme: ")
                                 + instantLabel(device.lastSeenAt));
            // Revocation and permission can change under a kept row, so pill and button are
            // created when first needed and removed when no longer due. A revoked device has the
            // pill and no button.
            if (device.revoked()) {
                if (!row.revokedPill) {
                    row.revokedPill = new ui::StatusPill(QStringLiteral("Bağlantı kesildi"), ui::StatusTone::neutral, ui::Icon::linkOff);
                    row.line->addWidget(row.revokedPill);
                }
            } else if (row.revokedPill) {
                row.line->removeWidget(row.revokedPill);
                // The member is null again once the widget is dropped, so a later update makes a
                // new pill rather than touching the old one.
                ui::dropWidget(std::exchange(row.revokedPill, nullptr));
            }
            if (!device.revoked() && f.mayManage) {
                if (!row.revoke) {
                    row.revoke = new ui::AppButton(QStringLiteral("Bağlantıyı kes"), {}, ui::ButtonTone::dangerGhost);
                    row.revoke->setButtonSize(ui::ButtonSize::small);
                    row.revoke->setObjectName(QStringLiteral("hub-device-revoke-") + device.id);
                    row.line->addWidget(row.revoke);
                }
                // A revocation in progress takes the action from the button of each row, while
                // only the affected row shows loading. The device is captured by value, because
                // the list can be replaced before the press.
                row.revoke->setOnPressed(m_revokingId ? std::function<void()>() : std::function<void()>([self, device] {
                    if (self)
                        self->revoke(device);
                }));
                row.revoke->setLoading(m_revokingId && *m_revokingId == device.id);
            } else if (row.revoke) {
                // Dropped, not hidden: a member without the right holds no disconnect button at all.
                row.line->removeWidget(row.revoke);
                ui::dropWidget(std::exchange(row.revoke, nullptr));
            }
        });
}

// Here and in showLocalAction, a running hosted set-up or claim takes the action from both
// buttons, while only the button of the running one shows loading.
void HubAdminScreen::showHostedAction(HubHostedAction& action)
{
    const QPointer<HubAdminScreen> self(this);
    action.button->setOnPressed(m_goingHosted || m_claiming ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->goHosted();
    }));
    action.button->setLoading(m_goingHosted);
    action.error->showMessage(m_hostedError);
}

// Whether an address was found chooses the state: without one the hint and the search are visible,
// with one the claim button.
void HubAdminScreen::showLocalAction(HubLocalAction& action)
{
    const QPointer<HubAdminScreen> self(this);
    const bool found = m_foundAddress.has_value();
    action.hint->setVisible(!found);
    action.search->setVisible(!found);
    action.claim->setVisible(found);
    action.search->setLoading(m_probing);
    // Copied out so that the callback owns the title and does not reach into the action widget.
    const std::optional<QString> dialogTitle = action.dialogTitle;
    action.claim->setOnPressed(m_claiming || m_goingHosted ? std::function<void()>() : std::function<void()>([self, dialogTitle] {
        if (self)
            self->claim(dialogTitle);
    }));
    action.claim->setLoading(m_claiming);
    action.error->showMessage(m_claimError);
}

HubHostedAction* HubAdminScreen::makeHostedAction(const QString& label)
{
    return new HubHostedAction(label);
}

HubLocalAction* HubAdminScreen::makeLocalAction(const QString& label, const std::optional<QString>& dialogTitle)
{
    const QPointer<HubAdminScreen> self(this);
    auto* action = new HubLocalAction(label, dialogTitle);
    // Set once and not at each update, since runProbe itself turns away a second search while one
    // is running.
    action->search->setOnPressed([self] {
        if (self)
            self->probe();
    });
    return action;
}

QWidget* HubAdminScreen::makeSetupChoiceCard()
{
    auto* body = new HubSetupChoiceBody();
    auto* column = hubColumn(body, 12);
    column->addWidget(
        hubText(QStringLiteral("Salon ekranları (masalar, adisyon, mutfak, kasa) bir ana bilgisayarla çalışır. Nasıl çalışacağınızı seçin."), 13,
                QFont::Normal, ui::palette::ink));
    body->hosted = makeHostedAction(QStringLiteral("İnternet üzerinden çalış"));
    column->addWidget(bordered(QStringLiteral("İnternet üzerinden çalış (önerilen)"),
                               QStringLiteral("Ana bilgisayar Velmora sunucusunda çalışır; restoranda gün boyu açık kalması gereken bir bilgisayar "
                                              "gerekmez. İnternet kesilirse salon ekranları yalnız görüntüleme modunda kalır."),
                               body->hosted, QStringLiteral("hub-setup-option-hosted")));
    body->local = makeLocalAction(kDefaultClaimTitle, std::nullopt);
    // The box is kept as a pointer of its own, because hiding only the action inside it would
    // leave title, text and frame standing.
    body->localOption = bordered(QStringLiteral("Bu bilgisayarı ana bilgisayar yap (internet olmadan da çalışır)"),
                                 QStringLiteral("Salon kayıtları bu bilgisayarda tutulur; internet kesilse de salon çalışır. Bu bilgisayar "
                                                "restoranda gün boyu açık kalmalı."),
                                 body->local, QStringLiteral("hub-setup-option-local"));
    column->addWidget(body->localOption);
    body->localHint = hubText(QStringLiteral("İnternet olmadan da çalışmak için restoranda hep açık kalan bir Windows bilgisayara Velmora Ana "
                                             "Bilgisayar kurun ve bu sayfayı o bilgisayarda açın."),
                              12, QFont::Normal, ui::palette::muted);
    column->addWidget(body->localHint);
    return card(body, QStringLiteral("Ana bilgisayar kurulumu"), ui::Icon::server, QStringLiteral("hub-setup-choice"));
}

void HubAdminScreen::showSetupChoiceCard(QWidget& shown, const Facts& f)
{
    auto& body = bodyOf<HubSetupChoiceBody>(shown);
    showHostedAction(*body.hosted);
    showLocalAction(*body.local);
    // Option and hint trade places: where this device cannot become the hub, the hint tells which
    // computer can.
    body.localOption->setVisible(f.localPossible);
    body.localHint->setVisible(!f.localPossible);
}

QWidget* HubAdminScreen::makeSetupCard()
{
    auto* body = new HubSetupBody();
    auto* column = hubColumn(body, 8);
    column->addWidget(hubText(QStringLiteral("Bu bilgisayarda kurulmamış bir Velmora Ana Bilgisayar bulundu."), 13, QFont::Normal, ui::palette::ink));
    column->addWidget(hubText(QStringLiteral("Kurulum için internet gerekir. Divavudaın etkin bir ana bilgisayarı varsa onu devre dışı bırakmanız "
                                             "istenir."),
                              12, QFont::Normal, ui::palette::muted));
    body->error = new HubErrorSlot();
    column->addWidget(body->error);
    body->claim = new ui::AppButton(kDefaultClaimTitle);
    body->claim->setObjectName(QStringLiteral("hub-setup-claim"));
    body->claim->setLeadingIcon(ui::Icon::arrowForward);
    column->addWidget(body->claim, 0, Qt::AlignLeft);
    return card(body, QStringLiteral("Ana bilgisayar kurulumu"), ui::Icon::server, QStringLiteral("hub-setup-card"));
}

void HubAdminScreen::showSetupCard(QWidget& shown)
{
    auto& body = bodyOf<HubSetupBody>(shown);
    const QPointer<HubAdminScreen> self(this);
    // The same message that showLocalAction displays, as both claim buttons lead to runClaim.
    body.error->showMessage(m_claimError);
    body.claim->setOnPressed(m_claiming ? std::function<void()>() : std::function<void()>([self] {
        if (self)
            self->claim();
    }));
    body.claim->setLoading(m_claiming);
}

QWidget* HubAdminScreen::makeNoHubCard()
{
    auto* body = new HubNoHubBody();
    auto* column = hubColumn(body, 8);
    body->text = hubText(QString(), 13, QFont::Normal, ui::palette::ink);
    column->addWidget(body->text);
    body->search = new ui::AppButton(QStringLiteral("Yeniden ara"), {}, ui::ButtonTone::secondary);
    // The local action's search button has this name too. The two do not meet, because rebuild()
    // leaves this card out when the set-up choice or an active hub is shown.
    body->search->setObjectName(QStringLiteral("hub-setup-probe"));
    body->search->setLeadingIcon(ui::Icon::search);
    column->addWidget(body->search, 0, Qt::AlignLeft);
    return card(body, QStringLiteral("Ana bilgisayar kurulmamış"), ui::Icon::server, QStringLiteral("hub-none-card"));
}

void HubAdminScreen::showNoHubCard(QWidget& shown, const Facts& f)
{
    auto& body = bodyOf<HubNoHubBody>(shown);
    const QPointer<HubAdminScreen> self(this);
    // Staff who may manage the hub get the installation steps; others are told who can decide.
    body.text->setText(f.mayManage ? QStringLiteral("Velmora Ana Bilgisayar programını restoranda hep açık kalan bilgisayara kurun. Ardından "
                                                    "bu sayfayı o bilgisayarda açın ya da tarayıcıda o bilgisayarın adresine gidin.")
                                   : QStringLiteral("Salon ekranları için restoranın ana bilgisayarı gerekir. Sahip ya da müdür bu sayfadan "
                                                    "internet üzerinden çalışmayı ya da bir bilgisayarı ana bilgisayar yapmayı seçebilir."));
    // A search runs through the connection, so without one the button has no action.
    body.search->setOnPressed(m_connection ? std::function<void()>([self] {
        if (self)
            self->probe();
    })
                                           : std::function<void()>());
    body.search->setLoading(m_probing);
}

QWidget* HubAdminScreen::makeSwitchCard(bool toLocal)
{
    auto* body = new HubSwitchBody();
    auto* column = hubColumn(body, 8);
    if (toLocal) {
        column->addWidget(
            hubText(QStringLiteral("Bu bilgisayar ana bilgisayar olur; internet kesilse de salon çalışır. Açık adisyonlar aktarılır. Bu "
                                   "bilgisayar restoranda gün boyu açık kalmalı."),
                    13, QFont::Normal, ui::palette::ink));
        // The same text labels the button and travels as the dialog title, so the name dialog
        // speaks of switching and not of a first set-up.
        body->local = makeLocalAction(QStringLiteral("Yerel ana bilgisayara geç"), QStringLiteral("Yerel ana bilgisayara geç"));
        column->addWidget(body->local);
        return card(body, QStringLiteral("Yerel ana bilgisayara geç"), ui::Icon::computer, QStringLiteral("hub-switch-local"));
    }
    column->addWidget(
        hubText(QStringLiteral("Ana bilgisayar Velmora sunucusuna taşınır; restoranda açık kalması gereken bir bilgisayar gerekmez. Açık "
                               "adisyonlar aktarılır. İnternet kesilirse salon ekranları yalnız görüntüleme modunda kalır."),
                13, QFont::Normal, ui::palette::ink));
    body->hosted = makeHostedAction(QStringLiteral("İnternet üzerinden çalışmaya geç"));
    column->addWidget(body->hosted);
    return card(body, QStringLiteral("İnternet üzerinden çalışmaya geç"), ui::Icon::cloud, QStringLiteral("hub-switch-hosted"));
}

void HubAdminScreen::showSwitchCard(QWidget& shown)
{
    auto& body = bodyOf<HubSwitchBody>(shown);
    if (body.local)
        showLocalAction(*body.local);
    if (body.hosted)
        showHostedAction(*body.hosted);
}

// Fixed text without state, which is why its Part has no show function.
QWidget* HubAdminScreen::makeTipsCard()
{
    auto* tips = new QWidget();
    auto* column = hubColumn(tips, 6);
    column->addWidget(hubText(QStringLiteral("• Ana bilgisayara modemden sabit IP verin (DHCP rezervasyonu)."), 13, QFont::Normal, ui::palette::ink));
    column->addWidget(
        hubText(QStringLiteral("• Misafir Wi-Fi ağını kasa ve garson cihazlarının ağından ayırın."), 13, QFont::Normal, ui::palette::ink));
    return card(tips, QStringLiteral("Öneriler"), ui::Icon::tips, QStringLiteral("hub-tips-card"));
}

// ----- loads

QCoro::Task<void> HubAdminScreen::loadCloud(QPointer<HubAdminScreen> self)
{
    if (!self || !self->m_cloud)
        co_return;
    // A repeated read announces itself with a rebuild. On the first read follow() rebuilds anyway
    // once it has started the loads.
    if (self->m_cloudStatus) {
        self->m_cloudLoading = true;
        self->rebuild();
    }
    // A copy in the coroutine's own frame, so the running request does not depend on a member of a
    // page that may be destroyed meanwhile.
    const pos::client::PosCloudApi cloud = *self->m_cloud;
    try {
        auto reading = cloud.syncStatus();
        pos::PosSyncStatusView status = co_await std::move(reading);
        // The page can be gone after a suspension, so the pointer is tested before its members are
        // written.
        if (!self)
            co_return;
        self->m_cloudStatus = std::move(status);
        self->m_cloudError.reset();
    } catch (...) {
        const QString message = core::reportFailure(u"cloud sync status read");
        if (!self)
            co_return;
        // The last good status stays, so the page keeps showing the hub it knows under the error
        // banner.
        self->m_cloudError = message;
    }
    self->m_cloudLoading = false;
    self->rebuild();
}

QCoro::Task<void> HubAdminScreen::loadHub(QPointer<HubAdminScreen> self)
{
    if (!self)
        co_return;
    // The shared pointer keeps the client alive during both requests, even if the connection lets
    // go of it.
    auto client = hubClientOf(self->m_connection);
    if (!client) {
        // Rebuilds only if there was something to clear, as a page that never had a hub is already
        // up to date.
        if (self->m_hubStatus || self->m_devices) {
            self->m_hubStatus.reset();
            self->m_devices.reset();
            self->m_hubError.reset();
            self->rebuild();
        }
        co_return;
    }
    try {
        // QCoro tasks start when they are created, so both requests are under way before the first
        // is awaited.
        auto statusTask = client->syncStatus();
        auto devicesTask = client->devices();
        pos::PosHubSyncStatus status = co_await std::move(statusTask);
        QList<pos::PosHubDevice> devices = co_await std::move(devicesTask);
        // The connection may have moved to another hub during the wait. An answer from the old
        // client is then dropped, as is its failure below, so it cannot overwrite the data of the
        // new one.
        if (!self || hubClientOf(self->m_connection) != client)
            co_return;
        // Stored together after both have arrived; if one request fails, neither member is
        // replaced.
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
    QPointer<pos::client::PosConnection> connection = self->m_connection;
    // One search at a time: the flag turns away further presses, and a refresh, while one is
    // running.
    if (!connection || self->m_probing)
        co_return;
    self->m_probing = true;
    if (!first)
        self->rebuild();
    try {
        // An address the connection already knows makes the search unnecessary.
        std::optional<QString> found = connection->unregisteredAddress();
        if (!found) {
            // A finder set on the page takes the place of the connection's own search.
            auto finding = self->m_finder ? self->m_finder(*connection) : connection->findUnregisteredHub();
            found = co_await std::move(finding);
        }
        if (!self)
            co_return;
        // Stored even when nothing was found, so a hub that is no longer there takes its set-up
        // card with it.
        self->m_foundAddress = found;
    } catch (...) {
        // A failed search is logged and not shown, and an address found earlier stays.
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
    // All three start here and run side by side; the awaits only keep this coroutine going until
    // they end. Each load catches the failure of its own requests, so one does not stop the
    // others.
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
    // Set before the request starts, so a second press is turned away by the test above.
    m_confirmingClock = true;
    rebuild();
    // The hub's time is read at the press and handed over by value together with the client, so a
    // later change of view or connection does not alter what is confirmed.
    core::fireAndForget(runConfirmClock(QPointer<HubAdminScreen>(this), m_hubClient, m_view->hubNow()), QStringLiteral("confirm clock"));
}

QCoro::Task<void> HubAdminScreen::runConfirmClock(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::client::HubApi> client, QDateTime shown)
{
    std::optional<QString> failure;
    try {
        auto confirming = client->confirmClock(shown);
        co_await std::move(confirming);
    } catch (...) {
        // Only noted here; the toast needs the page, which is tested first.
        failure = core::reportFailure(u"hub clock confirmation");
    }
    if (!self)
        co_return;
    if (failure) {
        ui::showToast(self, *failure, ui::StatusTone::danger);
    } else {
        ui::showToast(self, QStringLiteral("Ana bilgisayar saati onaylandı."), ui::StatusTone::success);
        // The status is read again before the flag is cleared, so the button stays busy until the
        // hub's new answer about its clock is in. The wait makes another test of the page
        // necessary.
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
    // One revocation at a time for the whole list, not one per row.
    if (m_revokingId || !m_hubClient)
        return;
    core::fireAndForget(runRevoke(QPointer<HubAdminScreen>(this), m_hubClient, device), QStringLiteral("revoke device"));
}

QCoro::Task<void> HubAdminScreen::runRevoke(QPointer<HubAdminScreen> self, std::shared_ptr<const pos::client::HubApi> client,
                                            pos::PosHubDevice device)
{
    const QString name = device.deviceName.isEmpty() ? QStringLiteral("Bu") : device.deviceName;
    // The page needs no test yet: revoke() starts this coroutine from the living page, and it runs
    // at once up to its first await.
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
    // If the page went away behind the dialog, nothing is revoked even when the user confirmed.
    if (!confirmed || !self)
        co_return;
    // Set after the confirmation, so backing out leaves no lock to undo. The id also tells
    // showDevicesCard which row shows loading.
    self->m_revokingId = device.id;
    self->rebuild();
    std::optional<QString> failure;
    try {
        // Uses the client taken at the press and not the page's current one, so the request goes
        // to the hub that client belongs to.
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
        // The list is read again before the lock is lifted, so the buttons do not come back on
        // rows that still show the old state after a good read.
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
    auto naming = pos::kit::askSettingsText(self, QStringLiteral("Ana bilgisayar adı"), title, QStringLiteral("Velmora Ana Bilgisayar"),
                                            QStringLiteral("Kur"));
    const std::optional<QString> hubName = co_await std::move(naming);
    // The name dialog may stay open for long, so page, connection, address and busy flag are
    // checked anew before anything is sent.
    if (!hubName || !self || !self->m_connection || !self->m_foundAddress || self->m_claiming)
        co_return;
    // What the steps need is copied out before the first request, so that they do not read it from
    // a page that may be gone by then.
    const QPointer<pos::client::PosConnection> connection = self->m_connection;
    const QString address = *self->m_foundAddress;
    const pos::client::PosCloudApi cloud = self->m_cloud ? *self->m_cloud : pos::kit::posCloudApiOf(self->m_workspace);
    const QString restaurantName = self->m_workspace.restaurant().name;
    self->m_claiming = true;
    self->m_claimError.reset();
    self->rebuild();
    bool claimed = false;
    try {
        // The data fixes the order: the set-up info gives the install id, the ticket is requested
        // for that id and this device, and the claim hands the ticket to the hub at the same
        // address.
        auto reading = connection->setupInfo(address);
        const pos::client::HubSetupInfo info = co_await std::move(reading);
        if (!self || !connection)
            co_return;
        const QString deviceId = connection->ensureDeviceId();
        const QString deviceName = connection->deviceName();
        // Called once per attempt by withReplacement, with device and install unchanged and only
        // the replaced hub's id and the typed name differing. It captures by value because it is
        // called again after suspensions.
        std::function<QCoro::Task<pos::PosTicketView>(std::optional<QString>, std::optional<QString>)> request =
            [cloud, deviceId, deviceName, installId = info.installId](std::optional<QString> replaceId, std::optional<QString> confirmName) {
                return cloud.registrationTicket(deviceId, deviceName, installId, pos::client::posDevicePlatform(), replaceId, confirmName);
            };
        auto ticketing = withReplacement<pos::PosTicketView>(QPointer<QWidget>(self.data()), restaurantName, std::move(request));
        const std::optional<pos::PosTicketView> ticket = co_await std::move(ticketing);
        // No ticket means the user backed out of replacing the active hub: the claim is skipped,
        // claimed stays false and no error is shown. The ticket is also left unused if page or
        // connection went away meanwhile.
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
        // This hub no longer waits to be set up. Forgetting its address takes away the offer to
        // claim it, and the refresh reads cloud and hub again and repeats the search.
        self->m_foundAddress.reset();
        ui::showToast(self, QStringLiteral("Ana bilgisayar kuruldu. Bu cihaz ana bilgisayara bağlandı."), ui::StatusTone::success);
        self->refresh();
    }
    // Also reached when the claim failed or was given up; it then frees the button and shows the
    // error if there is one.
    self->rebuild();
}

void HubAdminScreen::goHosted()
{
    if (!m_connection || m_goingHosted)
        return;
    // The busy flag is set inside the coroutine, which runs at once up to its first await, so a
    // second press still finds it set.
    core::fireAndForget(runGoHosted(QPointer<HubAdminScreen>(this)), QStringLiteral("hosted hub"));
}

QCoro::Task<void> HubAdminScreen::runGoHosted(QPointer<HubAdminScreen> self)
{
    const QPointer<pos::client::PosConnection> connection = self->m_connection;
    const pos::client::PosCloudApi cloud = self->m_cloud ? *self->m_cloud : pos::kit::posCloudApiOf(self->m_workspace);
    const QString restaurantName = self->m_workspace.restaurant().name;
    self->m_goingHosted = true;
    self->m_hostedError.reset();
    self->rebuild();
    bool moved = false;
    try {
        std::optional<pos::PosHubView> hub;
        // Carries the failure out of the handler, since the cloud has to be asked again and
        // co_await is not allowed inside a catch block.
        std::exception_ptr refused;
        try {
            std::function<QCoro::Task<pos::PosHubView>(std::optional<QString>, std::optional<QString>)> request =
                [cloud](std::optional<QString> replaceId, std::optional<QString> confirmName) {
                    return cloud.createHostedHub(replaceId, confirmName);
                };
            auto creating = withReplacement<pos::PosHubView>(QPointer<QWidget>(self.data()), restaurantName, std::move(request));
            // Stays empty without a failure when the user declines the replacement; the adoption
            // below is then skipped and the page just becomes usable again.
            hub = co_await std::move(creating);
        } catch (const core::ApiException& failure) {
            // Status 0 and a set-up still in progress leave open whether a hub was made, so they
            // lead to the lookup below. A definite refusal, say a 403, goes straight to the outer
            // handler and becomes the error line.
            if (failure.statusCode() != 0 && failure.code() != QLatin1String("POS_HOSTED_IN_PROGRESS"))
                throw;
            refused = std::current_exception();
        }
        if (refused) {
            // The answer may have been lost while the cloud made the hub: take the hosted one it lists.
            auto looking = cloud.activeHub();
            const std::optional<pos::PosHubView> active = co_await std::move(looking);
            // No hub, or a local one, does not show that the hosted hub was made, so the first
            // failure is raised again and its message is shown.
            if (!active || active->kind != pos::PosHubKind::hosted)
                std::rethrow_exception(refused);
            hub = active;
        }
        if (hub && connection) {
            // Creating the hub is only half of the move: this device's connection must take it up
            // as well, and success is reported only after that.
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
    // Cleared after success, failure and backing out alike, so that the buttons get their actions
    // back with the rebuild below.
    self->m_goingHosted = false;
    if (moved) {
        ui::showToast(self, QStringLiteral("Bulut ana bilgisayar hazır. Salon ekranları internet üzerinden çalışır."), ui::StatusTone::success);
        self->refresh();
    }
    self->rebuild();
}

} // namespace features::hub_admin
