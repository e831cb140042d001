/*
 * Applies the choice rules of option groups: how many options a group demands, the Turkish text of
 * that rule, the first rule a selection breaks, and how taps change a selection. The free
 * functions are stateless, and requiredChoices is the shared source for the minimum.
 * PosOptionSelection holds a copy of the groups and one flat list of selected ids across them, and
 * it leans on the same functions. Inactive options are left out of counts, prices and ordered ids,
 * so a stale id can sit in the list without effect there.
 */
#include "pos/models/option_rules.h"

#include <algorithm>

namespace pos {

QList<PosOption> activeOptions(const PosOptionGroup& group)
{
    QList<PosOption> active;
    for (const PosOption& option : group.options) {
        if (option.active)
            active.append(option);
    }
    return active;
}

// The minimum is capped by what can be chosen, so a group never demands more than it offers. With
// minSelect 2 and one active option the result is 1; with no active options it is 0. The outer max
// turns a negative minSelect into 0.
qint64 requiredChoices(const PosOptionGroup& group)
{
    const qint64 active = std::count_if(group.options.begin(), group.options.end(), [](const PosOption& o) { return o.active; });
    return std::max<qint64>(0, std::min(group.minSelect, active));
}

bool hasMandatoryOptions(const QList<PosOptionGroup>& groups)
{
    return std::any_of(groups.begin(), groups.end(), [](const PosOptionGroup& g) { return requiredChoices(g) > 0; });
}

// Cases run from narrowest to widest. With required 0, max 1 gives the bare optional text and max
// 3 adds the limit; required 1 with max 1 gives "1 seçin", and required 1 with max 2 gives both
// bounds.
QString optionRuleText(const PosOptionGroup& group)
{
    const qint64 required = requiredChoices(group);
    const qint64 max = group.maxSelect;
    if (required == 0 && max == 1)
        return QStringLiteral("İsteğe bağlı");
    if (required == 0)
        return QStringLiteral("İsteğe bağlı · en fazla ") + QString::number(max);
    if (required == max)
        return QString::number(required) + QStringLiteral(" seçin");
    return QStringLiteral("En az ") + QString::number(required) + QStringLiteral(", en fazla ") + QString::number(max) + QStringLiteral(" seçin");
}

namespace {

// Walks the group's options rather than the selected ids, so ids of other groups and repeated ids
// in `selected` do not inflate the count.
qint64 selectedCount(const PosOptionGroup& group, const QStringList& selected)
{
    qint64 count = 0;
    for (const PosOption& option : group.options) {
        if (option.active && selected.contains(option.id))
            ++count;
    }
    return count;
}

} // namespace

std::optional<QString> optionSelectionProblem(const QList<PosOptionGroup>& groups, const QStringList& selectedIds)
{
    for (const PosOptionGroup& group : groups) {
        const qint64 count = selectedCount(group, selectedIds);
        // Only a group with a minimum above 0 can get here, so the rule text starts with a number
        // or "En az"; lowering it lets it follow the group name and colon.
        if (count < requiredChoices(group))
            return group.name + QStringLiteral(": ") + optionRuleText(group).toLower() + QLatin1Char('.');
        // Taps stop at the limit, but ids handed in from outside, such as a line's earlier
        // options, can exceed it.
        if (count > group.maxSelect)
            return group.name + QStringLiteral(": en fazla ") + QString::number(group.maxSelect) + QStringLiteral(" seçilebilir.");
    }
    return std::nullopt;
}

PosOptionSelection::PosOptionSelection(QList<PosOptionGroup> groups, const QStringList& initialIds)
    : m_groups(std::move(groups))
{
    // Drops repeated ids but does not check them against the groups; unknown ids stay in
    // selectedIds() and are left out by orderedIds().
    for (const QString& id : initialIds) {
        if (!m_selected.contains(id))
            m_selected.append(id);
    }
}

qint64 PosOptionSelection::countOf(const PosOptionGroup& group) const
{
    return selectedCount(group, m_selected);
}

// Single mode is exempt because a tap there swaps the choice. A selected row also stays enabled,
// otherwise a full group could not be reduced.
bool PosOptionSelection::isDisabled(const PosOptionGroup& group, const QString& optionId) const
{
    return !isSingle(group) && !isSelected(optionId) && countOf(group) >= group.maxSelect;
}

void PosOptionSelection::tap(const PosOptionGroup& group, const QString& optionId)
{
    const bool wasSelected = isSelected(optionId);
    if (isSingle(group)) {
        // Clears the whole group, inactive options included, so that one choice remains at most.
        // wasSelected had to be read before this, since the loop erases the answer.
        for (const PosOption& option : group.options)
            m_selected.removeAll(option.id);
        // Tapping the chosen option clears it only in an optional group. In a required one it
        // falls through and is appended again, so it stays selected but moves to the end of the
        // insertion order.
        if (wasSelected && requiredChoices(group) == 0)
            return;
        m_selected.append(optionId);
        return;
    }
    if (wasSelected) {
        m_selected.removeAll(optionId);
        return;
    }
    if (countOf(group) < group.maxSelect)
        m_selected.append(optionId);
}

// Deltas are added once per unit, without the line quantity: base 15000 with selected deltas 2000
// and -500 gives 16500.
qint64 PosOptionSelection::unitPriceKurus(qint64 basePriceKurus) const
{
    qint64 price = basePriceKurus;
    for (const PosOptionGroup& group : m_groups) {
        for (const PosOption& option : group.options) {
            if (option.active && isSelected(option.id))
                price += option.priceDeltaKurus;
        }
    }
    return price;
}

QStringList PosOptionSelection::orderedIds() const
{
    QStringList ids;
    for (const PosOptionGroup& group : m_groups) {
        for (const PosOption& option : group.options) {
            // The last test keeps an id that occurs in more than one group from being listed
            // twice; its first position wins.
            if (option.active && isSelected(option.id) && !ids.contains(option.id))
                ids.append(option.id);
        }
    }
    return ids;
}

} // namespace pos
