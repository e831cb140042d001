#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/licenses.h"
#include "base/preferences.h"
#include "cloud/api.h"
#include "domain/contracts_asset.h"
#include "domain/invite_links.h"
#include "domain/marketplace_contracts.h"
#include "domain/order_site.h"
#include "domain/updates/desktop_updates.h"
#include "engine/engine.h"
#include "platform/host_os.h"
#include "platform/native_channels.h"
#include "platform/native_channels.h"
#include "platform/window_placement.h"
#include "shell/restaurant_app.h"
#include "ui/checkable_button_accessible.h"
#include "ui/layout.h"
#include "ui/scroll_area_accessible.h"
#include "ui/status.h"
#include "ui/combo_box_accessible.h"
#include "ui/theme.h"
#include "ui/touch_scrolling.h"
#include "ui/wheel_focus.h"
#include "widgets/export_toast.h"
#include "widgets/pin_picker_dialog.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

namespace {

const QString kInstanceChannel = QStringLiteral("velmora/instance");

// One read of the contracts asset serves both vocabularies. A missing or broken one leaves the
// built-in texts; the start goes on.
void loadContracts()
{
    try {
        const Json contracts = domain::readContractsAsset();
        if (contracts.is_object()) {
            domain::MarketplaceContracts::use(contracts);
            domain::OrderSiteContracts::use(contracts);
        }
    } catch (...) {
        core::logDroppedFailure(u"loading the contract texts");
    }
}

} // namespace

// The application's entry: the program hands over its main window, channels and arguments here.
extern "C" Q_DECL_EXPORT int velmora_app_entry(engine::EntryContext* context)
{
    if (!context || !context->mainWindow)
        return 1;
    platform::setNativeChannels(context->channels);

    core::registerPackagedLicenses();

    // Turkish is the only language of the interface, dates included.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));

    loadContracts();

    static core::SettingsPreferences preferences;
    core::Preferences::setCurrent(&preferences);

    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        ui::applyAppTheme(*application, ui::appTheme(platform::isMobileHost()));
        ui::installTouchScrolling(*application);
        ui::installWheelNeedsFocus(*application);
    }
    ui::installScrollAreaAccessible();
    ui::installCheckableButtonAccessible();
    ui::installComboBoxAccessible();
    widgets::installMapPinPicker();
    domain::ExportHooks::current().toast = widgets::showExportToast;

    platform::showMainWindow(*context->mainWindow, QSizeF(ui::minimumWindowSize()), preferences);
    new platform::WindowFrameKeeper(context->mainWindow, preferences);

    // Sign-up links: given at start, or forwarded by a second start while this one runs.
    domain::InviteLinks& links = domain::InviteLinks::instance();
    links.install(context->arguments);
    if (context->channels) {
        context->channels->setHandler(kInstanceChannel, [&links](const QString& method, const QVariant& arguments) {
            if (method != QLatin1String("forwarded"))
                return engine::MethodResult::notImplementedResult();
            return engine::MethodResult::success(links.receiveForwarded(arguments.toStringList()));
        });
    }

    // The cloud client and the one update checker, both for the program's whole life.
    auto* api = new cloud::Api({}, context->mainWindow);
    shell::RestaurantApp::Options rootOptions;
    rootOptions.updates = new domain::DesktopUpdates(context->mainWindow);
    auto* root = new shell::RestaurantApp(*api, links, std::move(rootOptions));
    if (auto* window = qobject_cast<QMainWindow*>(context->mainWindow))
        window->setCentralWidget(root);
    else
        root->setParent(context->mainWindow);
    return 0;
}
