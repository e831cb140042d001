/*
 * Carries session values and one-shot requests to the pages below a host widget, and tells them
 * when these change. A linked scope on another host starts with a copy and follows its source one
 * way.
 */
#include "widgets/shell_pages.h"

namespace widgets {

void RequestValue::set(std::optional<Json> value)
{
    m_value = std::move(value);
    Q_EMIT changed();
}

// Listeners get two signals, empty and then the value, so repeating an equal request still shows
// as a change.
void RequestValue::request(Json value)
{
    set(std::nullopt);
    set(std::move(value));
}

ShellPages::ShellPages(QWidget* host, Values values)
    : ui::CarriedScope(host)
    , m_values(std::move(values))
{
}

ShellPages* ShellPages::of(const QWidget* context)
{
    return ui::nearestScope<ShellPages>(context);
}

void ShellPages::setValues(Values values)
{
    // Compared before the move below overwrites the old values.
    const bool differs = values.workspace != m_values.workspace || values.courierCustomerId != m_values.courierCustomerId
                         || values.courierRequests != m_values.courierRequests || values.preferences != m_values.preferences
                         || values.updates != m_values.updates;
    m_values = std::move(values);
    if (differs)
        Q_EMIT changed();
}

ui::CarriedScope* ShellPages::linkTo(QWidget* host) const
{
    auto* linked = new ShellPages(host, m_values);
    connect(this, &ui::CarriedScope::changed, linked, [linked, source = this] { linked->setValues(source->values()); });
    return linked;
}

} // namespace widgets
