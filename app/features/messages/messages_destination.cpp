/*
 * Builds the shell's entry for the messages page. Its page factory hands the shell's tab and order
 * requests to a MessagesView, first as construction options and later through change signals, and
 * its badge adds up two unread counts.
 */
#include "features/messages/messages_destination.h"

#include "cloud/workspace.h"
#include "features/messages/messages_view.h"
#include "widgets/shell_pages.h"

#include <QPointer>

#include <algorithm>

namespace features::messages {

widgets::ShellDestinationEntry messagesDestination()
{
    widgets::ShellDestinationEntry entry;
    entry.id = domain::ShellDestination::messages;
    entry.icon = widgets::ShellGlyph::messages;
    entry.page = [](const widgets::DestinationContext& context) -> QWidget* {
        widgets::RequestValue* tabs = context.pages->values().messagesTabRequest;
        widgets::RequestValue* orders = context.pages->values().messagesOrderRequest;
        MessagesView::Options options;
        options.drafts = context.messageDrafts;
        // A request already waiting when the page is built travels in the options; an absent value
        // or one of another JSON type is ignored.
        if (const auto& tab = tabs->value(); tab && tab->is_number_integer())
            options.tabRequest = tab->get<int>();
        if (const auto& order = orders->value(); order && order->is_string())
            options.orderRequest = core::fromStd(order->get<std::string>());
        auto* view = new MessagesView(*context.workspace, std::move(options));
        const QPointer<MessagesView> guard(view);
        // The view is the connection's context object, so the connection ends with it. A request
        // reset to no value leaves the page as it is.
        QObject::connect(tabs, &widgets::RequestValue::changed, view, [guard, tabs] {
            if (guard && tabs->value() && tabs->value()->is_number_integer())
                guard->requestTab(tabs->value()->get<int>());
        });
        QObject::connect(orders, &widgets::RequestValue::changed, view, [guard, orders] {
            if (guard && orders->value() && orders->value()->is_string())
                guard->requestOrder(core::fromStd(orders->value()->get<std::string>()));
        });
        return view;
    };
    entry.badge = [](const widgets::DestinationContext& context) {
        // The sum is capped at 1000000 while still 64-bit, so the cast to int cannot overflow.
        return static_cast<int>(std::min<qint64>(context.workspace->unreadMessages() + context.workspace->unreadAnnouncements(), 1000000));
    };
    return entry;
}

} // namespace features::messages
