/*
 * Builds the palette's rows from one folded query, and holds the arithmetic that keeps its
 * selection and scroll offset in range. Commands come first and are the whole answer to an empty
 * query; orders and customers are then appended in source order until each reaches its own limit.
 * The functions keep no state: the caller passes in the selection and offset and stores what comes
 * back.
 */
#include "domain/command_palette.h"

#include "base/text.h"
#include "domain/order_facts.h"

#include <algorithm>

namespace domain {

std::vector<PaletteRow> paletteResults(const QString& text, const std::vector<QString>& commandLabels, const PaletteSources& sources)
{
    const QString query = core::searchKey(text.trimmed());
    std::vector<PaletteRow> out;
    for (int i = 0; i < static_cast<int>(commandLabels.size()); ++i) {
        if (query.isEmpty() || core::searchKey(commandLabels[i]).contains(query))
            out.push_back({PaletteRowKind::command, i, commandLabels[i], {}, {}});
    }
    if (query.isEmpty())
        return out;

    int orders = 0;
    for (const Json& order : sources.orders) {
        // Counts matches, not orders looked at, so the scan ends at the sixth hit and spares the
        // remaining lookups.
        if (orders == kPaletteRecordLimit)
            break;
        // Either lookup may be left unset; the order is then matched by its label and whatever
        // else is known.
        const QString name = sources.customerName ? sources.customerName(order) : QString();
        const std::optional<cloud::Customer> customer = sources.customerOf ? sources.customerOf(order) : std::nullopt;
        const QString phone = customer ? customer->phone : QString();
        const QString key = core::searchKey(orderLabel(order) + QLatin1Char(' ') + name + QLatin1Char(' ') + phone);
        if (!key.contains(query))
            continue;
        ++orders;
        out.push_back(
            {PaletteRowKind::order, -1, QStringLiteral("Sipariş #") + orderLabel(order) + QStringLiteral(" · ") + name, orderStatus(order), order});
    }
    int customers = 0;
    for (const cloud::Customer& customer : sources.customers) {
        if (customers == kPaletteRecordLimit)
            break;
        const QString name = customer.name();
        if (!core::searchKey(name + QLatin1Char(' ') + customer.phone).contains(query))
            continue;
        ++customers;
        out.push_back({PaletteRowKind::customer, -1, name + QStringLiteral(" için kurye çağır"), customer.phone, customer.raw, customer.id});
    }
    return out;
}

int paletteMove(int selected, int step, int rows)
{
    if (rows <= 0)
        return selected;
    return std::clamp(selected + step, 0, rows - 1);
}

int paletteClamp(int selected, int rows)
{
    if (rows <= 0)
        return 0;
    return std::min(selected, rows - 1);
}

// Scrolls by the least that shows the row: with rows 40 high, a viewport of 200 and offset 0, row
// 5 spans 200 to 240, so the offset becomes 40.
int paletteScrollFor(int selected, int rowHeight, int offset, int viewport)
{
    const int top = selected * rowHeight;
    const int bottom = top + rowHeight;
    if (top < offset)
        return top;
    if (bottom > offset + viewport)
        return bottom - viewport;
    return offset;
}

} // namespace domain
