/*
 * Decides what a side shows for a destination and builds the widgets for it. `contentOf` turns the
 * workspace's access and load state into a `PageContent`, and `makeContent` turns that value into
 * a notice, a loading view, an error line or the registered page inside a holder with margins. The
 * banners and the set-up text are asked for separately, since they stand around the page and not
 * in its place. The factory keeps none of the widgets it makes, only the inputs given at
 * construction, and those must include a workspace that outlives it.
 */
#include "shell/shell_page_factory.h"

#include "base/async.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "pos/widgets/pos_banners.h"
#include "shell/shell_features.h"
#include "ui/buttons.h"
#include "ui/loader.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/shell_destination.h"

#include <QFrame>
#include <QVBoxLayout>

namespace shell {

using domain::ShellDestination;

QString centerSetupNotice(const QString& centerName)
{
    return centerName + QStringLiteral(" kurulumu sürüyor.");
}

RestaurantAccessNotice::RestaurantAccessNotice(bool removed, std::function<void()> signOut, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("restaurant-access-notice"));
    auto* outer = new QVBoxLayout(this);
    // The stretches here and at the end share the spare height 1 to 2, so the notice sits above
    // the middle: 300 spare pixels leave 100 above it and 200 below.
    outer->addStretch(1);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("restaurant-access-panel"));
    panel->setMaximumWidth(520);
    // The rule is tied to the panel's object name because `QLabel` is itself a `QFrame`: without
    // the name, the border and fill would be drawn around the labels inside too.
    panel->setStyleSheet(QStringLiteral("QFrame#restaurant-access-panel{border:1px solid #B42E2E;background:#FCEBEB;border-radius:%1px;}")
                             .arg(ui::currentTheme().radiusCard));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(8);
    auto* title = ui::plainLabel(removed ? QStringLiteral("Divavuda Hesabınız Silindi") : QStringLiteral("Divavudaınız Pasife Alındı"),
                                 ui::appFont(16, QFont::Bold), ui::palette::danger, panel);
    title->setObjectName(QStringLiteral("restaurant-access-title"));
    column->addWidget(title);
    auto* text = ui::plainLabel(QStringLiteral("Yeni paket gelmez; pazaryeri bağlantılarınız durduruldu."), ui::appFont(13, QFont::Medium),
                                ui::palette::ink, panel);
    text->setWordWrap(true);
    column->addWidget(text);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    auto* button = new ui::AppButton(QStringLiteral("Çıkış Yap"), std::move(signOut), ui::ButtonTone::secondary, this);
    button->setObjectName(QStringLiteral("restaurant-access-logout"));
    outer->addSpacing(12);
    outer->addWidget(button, 0, Qt::AlignHCenter);
    outer->addStretch(2);
}

ShellPageFactory::ShellPageFactory(Inputs inputs)
    : m_inputs(std::move(inputs))
{
}

widgets::DestinationContext ShellPageFactory::countingContext() const
{
    widgets::DestinationContext context;
    context.api = m_inputs.api;
    context.workspace = m_inputs.workspace;
    context.preferences = m_inputs.preferences;
    context.updates = m_inputs.updates;
    context.pages = m_inputs.pages;
    // The store is asked for at each call and not kept, so a context made later gets the store of
    // that moment; without a getter it is null.
    context.posStore = m_inputs.posStore ? m_inputs.posStore() : nullptr;
    context.receipts = m_inputs.receipts;
    context.userId = m_inputs.userId;
    context.messageDrafts = m_inputs.messageDrafts;
    return context;
}

widgets::DestinationContext ShellPageFactory::pageContext() const
{
    // Built on the counting context, so a page and its badge read the same objects.
    widgets::DestinationContext context = countingContext();
    context.go = m_inputs.go;
    context.can = m_inputs.can;
    context.salonShown = m_inputs.salonShown;
    return context;
}

// The checks run from the strongest to the weakest. "REMOVED" replaces every destination, any
// other access state replaces only those that need the cloud, and the load state matters only when
// there is no access state. With "PASSIVE", a destination that needs no cloud still gets its page.
PageContent ShellPageFactory::contentOf(ShellDestination d) const
{
    const cloud::Workspace& workspace = *m_inputs.workspace;
    const auto& state = workspace.accessState();
    if (state && *state == QLatin1String("REMOVED"))
        return PageContent::removedNotice;
    if (state && domain::needsCloud(d))
        return PageContent::passiveNotice;
    // A workspace that has not started counts as loading, so the failure shows only after a start,
    // once nothing is loading and the restaurant is still not there.
    if (domain::needsCloud(d) && !workspace.restaurant().loaded())
        return workspace.loading() || !workspace.started() ? PageContent::loading : PageContent::failed;
    return PageContent::page;
}

QWidget* ShellPageFactory::makePage(ShellDestination d) const
{
    // An entry without a page function is treated like a missing one: debug builds stop at the
    // assertion, while release builds return an empty widget, so the caller's layout never
    // receives null.
    if (const widgets::ShellDestinationEntry* entry = widgets::DestinationRegistry::instance().find(d); entry && entry->page)
        return entry->page(pageContext());
    // Every destination registers its page.
    Q_ASSERT_X(false, "ShellPageFactory::makePage", "a destination without a page");
    return new QWidget();
}

QWidget* ShellPageFactory::makeContent(ShellDestination d, PageContent content) const
{
    switch (content) {
    case PageContent::removedNotice:
    case PageContent::passiveNotice: {
        cloud::Api* api = m_inputs.api;
        // The lambda copies the `api` pointer instead of capturing the factory, so the button does
        // not depend on the factory's lifetime. Sign-out is asynchronous and nothing here waits
        // for it.
        return new RestaurantAccessNotice(content == PageContent::removedNotice, [api] {
            auto task = api->logout();
            core::fireAndForget(std::move(task), QStringLiteral("sign-out"));
        });
    }
    case PageContent::loading: {
        auto* loading = new ui::VelmoraLoadingView(88);
        loading->setObjectName(QStringLiteral("page-loading"));
        return loading;
    }
    case PageContent::failed: {
        auto* error = new ui::ErrorLine(m_inputs.workspace->errorText().value_or(QStringLiteral("Divavuda açılamadı.")), m_inputs.refresh, true);
        error->setObjectName(QStringLiteral("page-error"));
        return error;
    }
    case PageContent::page:
        break;
    }
    // The holder has no parent yet; whoever asked for it must place it or delete it. The page
    // becomes its child through the layout.
    auto* holder = new QWidget();
    holder->setObjectName(QStringLiteral("page-") + domain::destinationName(d));
    auto* layout = new QVBoxLayout(holder);
    const bool compact = m_inputs.compact && m_inputs.compact();
    // Read once, when the page is made: 12 on three sides and 0 at the bottom when compact,
    // otherwise 20 all round. A holder that already exists keeps its margins when the layout
    // changes.
    const int margin = compact ? 12 : 20;
    layout->setContentsMargins(margin, margin, margin, compact ? 0 : margin);
    layout->addWidget(makePage(d));
    return holder;
}

QWidget* ShellPageFactory::makePosBanners(ShellDestination d, QWidget* parent) const
{
    if (!domain::isPos(d))
        return nullptr;
    // The set-up banner opens the hub administration.
    return new pos::kit::PosBanners(m_inputs.openHubAdmin, parent);
}

QWidget* ShellPageFactory::makeUpdateBanner(QWidget* parent) const
{
    return m_inputs.updates ? updateBanner(*m_inputs.updates, parent) : nullptr;
}

std::optional<QString> ShellPageFactory::centerSetupText() const
{
    if (!m_inputs.workspace->centerSetupPending())
        return std::nullopt;
    return centerSetupNotice(m_inputs.workspace->centerName());
}

bool ShellPageFactory::passiveBanner(ShellDestination d) const
{
    // An absent access state compares unequal to the text, so it gives no banner. The `needsCloud`
    // test mirrors `contentOf`: a passive restaurant gets either the full notice or this banner
    // for a destination, not both.
    return m_inputs.workspace->accessState() == QStringLiteral("PASSIVE") && !domain::needsCloud(d);
}

} // namespace shell
