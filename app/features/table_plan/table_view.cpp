/*
 * Takes a snapshot of one table from the store and derives the sums, words, colours and drawing
 * style shown for it. `of` does all the store reading; the other methods work only on the fields
 * it filled, so a view doesn't follow later changes and has to be made again. Money, waiter, ready
 * lines, bill requests and the idle mark come from the full checks alone, while guests, minutes
 * and the entry count also take in the summary entries.
 */
#include "features/table_plan/table_view.h"

#include "base/money.h"

#include <QSet>

namespace features::table_plan {

using ui::Icon;
using ui::StatusTone;

TableView TableView::of(const pos::client::PosStore& store, const pos::PosTable& table, const QString& areaName)
{
    TableView view;
    view.table = table;
    view.areaName = areaName;
    view.checks = store.checksOfTable(table.id);
    QSet<QString> held;
    for (const pos::PosCheck& check : view.checks)
        held.insert(check.id);
    // Matching is by id: with checks A and B in full and entries B and C, only C is kept. Keeping
    // B too would inflate the guest and entry counts.
    for (const pos::PosCheckOccupancy& entry : store.occupancyOfTable(table.id)) {
        if (!held.contains(entry.id))
            view.occupancy.append(entry);
    }

    std::optional<QString> earliest;
    const auto consider = [&](const QString& openedAt) {
        // Times are compared as text, so the strings must share one format that sorts in time
        // order.
        if (!earliest || openedAt < *earliest)
            earliest = openedAt;
    };
    for (const pos::PosCheck& check : view.checks)
        consider(check.openedAt);
    for (const pos::PosCheckOccupancy& entry : view.occupancy)
        consider(entry.openedAt);
    view.minutes = earliest ? store.minutesSince(*earliest) : 0;

    for (const pos::PosCheck& check : view.checks) {
        // Activity starts at the opening time, so a check with nothing fired yet still ages from
        // there.
        QString last = check.openedAt;
        for (const pos::PosCheckLine& line : check.lines) {
            if (line.firedAt && *line.firedAt > last)
                last = *line.firedAt;
        }
        // The limit is inclusive: 1,800,000 ms gives 30 and is idle, 1,799,000 ms is not. One
        // quiet check marks the whole table, even when another check at it is active.
        if (store.elapsedSinceMs(last) / 60000 >= kTableIdleMinutes)
            view.idle = true;
    }
    return view;
}

qint64 TableView::totalKurus() const
{
    qint64 total = 0;
    for (const pos::PosCheck& check : checks)
        total += check.totals.totalKurus;
    return total;
}

qint64 TableView::guests() const
{
    qint64 total = 0;
    for (const pos::PosCheck& check : checks)
        total += check.guestCount;
    for (const pos::PosCheckOccupancy& entry : occupancy)
        total += entry.guestCount;
    return total;
}

std::optional<QString> TableView::waiterName() const
{
    for (const pos::PosCheck& check : checks) {
        if (check.waiterName && !check.waiterName->isEmpty())
            return check.waiterName;
    }
    return std::nullopt;
}

bool TableView::hasReady() const
{
    for (const pos::PosCheck& check : checks) {
        for (const pos::PosCheckLine& line : check.lines) {
            if (!line.isVoided() && line.kitchenStatus == pos::PosKitchenStatus::ready)
                return true;
        }
    }
    return false;
}

bool TableView::billRequested() const
{
    for (const pos::PosCheck& check : checks) {
        if (check.billRequestedAt)
            return true;
    }
    return false;
}

// The first match wins, so a table with both a requested bill and ready lines shows the bill. A
// table known only from occupancy entries has no checks to search and ends at "Dolu".
TableStatus TableView::status() const
{
    if (free())
        return {QStringLiteral("Boş"), StatusTone::neutral, Icon::seat};
    if (billRequested())
        return {QStringLiteral("Hesap istendi"), StatusTone::warning, Icon::receipt};
    if (hasReady())
        return {QStringLiteral("Hazır ürün var"), StatusTone::success, Icon::serviceBell};
    return {QStringLiteral("Dolu"), StatusTone::brand, Icon::people};
}

QString TableView::facts() const
{
    QStringList parts;
    if (guests() > 0)
        parts.append(QString::number(guests()) + QStringLiteral(" kişi"));
    if (!free())
        parts.append(QString::number(minutes) + QStringLiteral(" dk"));
    return parts.join(QStringLiteral(" · "));
}

QString TableView::semanticsLabel() const
{
    QStringList parts {QStringLiteral("Masa ") + table.name, status().label};
    if (guests() > 0)
        parts.append(QString::number(guests()) + QStringLiteral(" kişi"));
    // Summary entries add nothing to the total, so without a full check the amount is left out
    // instead of being read as zero.
    if (!checks.isEmpty())
        parts.append(core::formatKurus(totalKurus()));
    if (!free())
        parts.append(QString::number(minutes) + QStringLiteral(" dakika"));
    if (entryCount() > 1)
        parts.append(QString::number(entryCount()) + QStringLiteral(" adisyon"));
    if (idle)
        parts.append(QStringLiteral("30 dakikadır yeni sipariş yok"));
    return parts.join(QStringLiteral(", "));
}

std::pair<QColor, QColor> TableView::colours() const
{
    if (free())
        return {tableColours::freeBorder, tableColours::freeFill};
    if (billRequested())
        return {tableColours::billBorder, tableColours::billFill};
    return {tableColours::busyBorder, tableColours::busyFill};
}

pos::kit::FloorTableStyle TableView::style() const
{
    const auto [border, fill] = colours();
    // Idle changes only the border's colour and width; the fill still tells a requested bill from
    // a busy table. A free table never gets the idle mark from `of`, which sets it only for a
    // check.
    return {fill, idle ? tableColours::idle : border, free() ? tableColours::freeChair : tableColours::busyChair, idle ? 2.5 : (free() ? 1.0 : 1.5)};
}

} // namespace features::table_plan
