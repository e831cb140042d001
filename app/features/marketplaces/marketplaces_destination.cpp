/*
 * Describes the marketplaces page to the shell and builds the menu panel lent to the menu page.
 * The entry carries two callbacks: one makes an IntegrationsView and feeds it from the shell's
 * connectionToOpen value, the other brings that view back to its home.
 */
#include "features/marketplaces/marketplaces_destination.h"

#include "features/marketplaces/marketplace_menu_panel.h"
#include "features/marketplaces/marketplaces_home.h"
#include "widgets/shell_pages.h"

#include <QPointer>

namespace features::marketplaces {

widgets::ShellDestinationEntry integrationsDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::integrations;
    entry.icon = widgets::ShellGlyph::integrations;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* {
        widgets::RequestValue* request = context.pages->values().connectionToOpen;
        // The value held now goes to the constructor, so a request set before the page existed
        // still opens; later ones arrive through changed.
        auto* view = new IntegrationsView(*context.workspace, request->value());
        const QPointer<IntegrationsView> guard(view);
        QObject::connect(request, &widgets::RequestValue::changed, view, [guard, request] {
            if (guard)
                guard->openRequested(request->value());
        });
        return view;
    };
    // The marketplaces entry pressed again on one of its pages leads back to its home.
    entry.chosenAgain = [](QWidget* page) {
        auto* view = qobject_cast<IntegrationsView*>(page);
        // A page that is not the view itself is searched for one among its descendants.
        if (!view && page)
            view = page->findChild<IntegrationsView*>();
        if (view)
            view->showHome();
    };
    return entry;
}

QWidget* marketplaceMenuPanel(cloud::Workspace& workspace, QString connectionId, QString label)
{
    return new MarketplaceMenuPanel(workspace, std::move(connectionId), std::move(label));
}

} // namespace features::marketplaces
