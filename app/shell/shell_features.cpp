/*
 * Connects features that open one another's screens, so that the connections sit in the shell. The
 * point-of-sale screens receive a table of callbacks, most of which start a coroutine and return
 * at once, while the choice of a table check hands its task back to the caller. The way from an
 * order to its messages is a replaceable function: it is installed with the session's workspace
 * and drafts, picks one of three presentations at each call, and is cleared again separately. The
 * remaining functions build the hub administration page and the update banner.
 */
#include "shell/shell_features.h"

#include "base/async.h"
#include "cloud/workspace.h"
#include "features/check/check_screen.h"
#include "features/hub_admin/hub_admin_screen.h"
#include "features/messages/messages_view.h"
#include "features/orders/order_dialog.h"
#include "features/settings/settings_view.h"
#include "features/updates/update_views.h"
#include "pos/widgets/check_pickers.h"
#include "pos/widgets/payment_view.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "pos/widgets/sold_out_sheet.h"
#include "ui/navigator.h"
#include "ui/phone.h"
#include "ui/shell_scopes.h"
#include "widgets/pos_scopes.h"

namespace shell {

namespace {

/// The table-checks sheet in the route's terms: a check id, an empty text for a separate check
/// on the table, or none when the sheet was dismissed.
QCoro::Task<std::optional<QString>> chooseTableCheck(QWidget* context, bool canWrite, QList<pos::PosCheck> checks, QString subtitle, QString title)
{
    // The arguments are moved on because this coroutine owns its copies and does not use them
    // again.
    auto sheet = pos::kit::showTableChecksSheet(context, canWrite, std::move(checks), std::move(subtitle), std::move(title));
    const std::optional<pos::kit::TableChecksChoice> choice = co_await std::move(sheet);
    // Two kinds of "nothing" are kept apart here: a dismissed sheet returns no value, while a
    // choice without a check id returns an empty text. A caller must test the optional before it
    // looks at the text.
    if (!choice)
        co_return std::nullopt;
    co_return choice->checkId.value_or(QString());
}

} // namespace

pos::kit::PosRouteTable posRouteTable()
{
    // Every route the point-of-sale screens ask for is set here; an unset one would leave its
    // control doing nothing.
    pos::kit::PosRouteTable routes;
    routes.openCheck = [](QWidget* context, const QString& checkId) {
        core::fireAndForget(features::check::openCheckScreen(context, checkId), QStringLiteral("check screen"));
    };
    routes.openPayment = [](QWidget* context, const QString& checkId) {
        core::fireAndForget(pos::kit::showPaymentView(context, checkId), QStringLiteral("payment view"));
    };
    // Differs from openCheck only in the `true` passed on to the check screen.
    routes.openNewCheck = [](QWidget* context, const QString& checkId) {
        core::fireAndForget(features::check::openCheckScreen(context, checkId, true), QStringLiteral("check screen"));
    };
    routes.openSoldOut = [](QWidget* context, std::optional<QStringList> stationIds) {
        // An absent station list stays absent and an empty list becomes an empty set, so the sheet
        // can still tell the two apart. Duplicate ids collapse in the set.
        std::optional<QSet<QString>> stations;
        if (stationIds)
            stations = QSet<QString>(stationIds->begin(), stationIds->end());
        // The store is the one the screen itself uses: the connection's, unless a scope above
        // hands another one down.
        core::fireAndForget(
            pos::kit::showSoldOutSheet(context, widgets::PosConnectionScope::maybeOf(context), std::move(stations), pos::kit::posStoreOf(context)),
            QStringLiteral("sold-out sheet"));
    };
    routes.chooseTableCheck = [](QWidget* context, bool canWrite, QList<pos::PosCheck> checks, QString subtitle, QString title) {
        return chooseTableCheck(context, canWrite, std::move(checks), std::move(subtitle), std::move(title));
    };
    return routes;
}

void installOrderMessagesOpener(QPointer<QWidget> shell, cloud::Workspace* workspace, std::shared_ptr<std::map<QString, QString>> drafts)
{
    // The lambda shares ownership of the drafts, so texts typed in one presentation are there in
    // the next. The shell is watched through a QPointer, but the workspace is a plain pointer: it
    // has to live for as long as this opener can be called, which clearOrderMessagesOpener ends.
    features::orders::orderMessagesOpener() = [shell, workspace, drafts](QWidget* context, const QString& orderId, const QString& orderLabel) {
        if (!shell || !context)
            return;
        // The order of the tests matters: the phone layout wins even when a shell scope is found,
        // then the shell's own panel is used, and the dialog is left for a context with neither.
        if (ui::phoneLayout(context)) {
            features::messages::MessagesView::Options viewOptions;
            viewOptions.orderId = orderId;
            viewOptions.phone = true;
            viewOptions.drafts = drafts;
            ui::PhonePage::Options page;
            page.title = QStringLiteral("Mesajlar");
            page.subtitle = QStringLiteral("Sipariş #") + orderLabel;
            page.body = new features::messages::MessagesView(*workspace, std::move(viewOptions));
            core::fireAndForget(ui::pushPhonePage(context, new ui::PhonePage(std::move(page)), QStringLiteral("order-messages")),
                                QStringLiteral("order messages"));
            return;
        }
        if (ui::ShellOperations* operations = ui::ShellScope::maybeOf(context)) {
            operations->openMessages(orderId);
            return;
        }
        features::messages::MessagesView::Options viewOptions;
        viewOptions.orderId = orderId;
        viewOptions.drafts = drafts;
        auto* view = new features::messages::MessagesView(*workspace, std::move(viewOptions));
        view->setFixedSize(960, 660);
        ui::RouteOptions route;
        route.kind = ui::RouteKind::dialog;
        route.name = QStringLiteral("order-messages");
        route.maxWidth = 960;
        ui::openModal(context, view, std::move(route));
    };
}

void clearOrderMessagesOpener()
{
    // Assigning an empty function also releases the captured workspace pointer and this opener's
    // share of the drafts.
    features::orders::orderMessagesOpener() = {};
}

QCoro::Task<std::optional<QVariant>> openHubAdminPage(QWidget* context, cloud::Workspace& workspace)
{
    return features::settings::openSettingsPage(context, new features::hub_admin::HubAdminScreen(workspace),
                                                QStringLiteral("Ana bilgisayar ve cihazlar"));
}

QWidget* updateBanner(domain::DesktopUpdates& updates, QWidget* parent)
{
    return new features::updates::UpdateBanner(updates, parent);
}

} // namespace shell
