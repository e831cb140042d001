#pragma once

// The rules of choosing a product's options before a line is added (or re-choosing those of a
// line): what each group requires, the text of its rule, the first problem of a selection, how a
// tap changes the selection, the unit price and the ids in configuration order. The options
// sheet shows them; the check screen asks `hasMandatoryOptions` to decide whether a tap needs
// the sheet at all.

#include "pos/models/config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

/// What the options sheet hands back: the line to add or the options to set.
struct PosLineChoice {
    QStringList optionIds; // in configuration order
    std::optional<QString> note; // trimmed; none when empty
    qint64 quantity = 1; // 1..999
    qint64 course = 1; // 1..5
    bool hold = false;
    friend bool operator==(const PosLineChoice&, const PosLineChoice&) = default;
};

inline constexpr qint64 kLineQuantityMax = 999;
inline constexpr qint64 kCourseMax = 5;
inline constexpr int kLineNoteMax = 140;

/// The group's options whose `active` is true, in stored order.
[[nodiscard]] QList<PosOption> activeOptions(const PosOptionGroup& group);
/// The smaller of `minSelect` and the number of active options (never below 0).
[[nodiscard]] qint64 requiredChoices(const PosOptionGroup& group);
/// True when any group requires at least one choice.
[[nodiscard]] bool hasMandatoryOptions(const QList<PosOptionGroup>& groups);
/// "İsteğe bağlı", "İsteğe bağlı · en fazla 3", "1 seçin" or "En az 1, en fazla 2 seçin".
[[nodiscard]] QString optionRuleText(const PosOptionGroup& group);
/// The first group whose selection breaks its rule, as "Sos: en az 1, en fazla 2 seçin." or
/// "Sos: en fazla 2 seçilebilir."; none when every group passes.
[[nodiscard]] std::optional<QString> optionSelectionProblem(const QList<PosOptionGroup>& groups, const QStringList& selectedIds);

/// The selection of one open options sheet: an insertion-ordered set of option ids over the
/// given groups, changed only by taps that follow the group rules.
class PosOptionSelection final {
public:
    explicit PosOptionSelection(QList<PosOptionGroup> groups, const QStringList& initialIds = {});

    [[nodiscard]] const QList<PosOptionGroup>& groups() const { return m_groups; }
    [[nodiscard]] const QStringList& selectedIds() const { return m_selected; }
    [[nodiscard]] bool isSelected(const QString& optionId) const { return m_selected.contains(optionId); }
    /// How many of the group's active options are selected.
    [[nodiscard]] qint64 countOf(const PosOptionGroup& group) const;
    /// Single mode: the group allows exactly one choice.
    [[nodiscard]] static bool isSingle(const PosOptionGroup& group) { return group.maxSelect == 1; }
    /// A row that ignores taps: multiple mode, not selected, and the group already full.
    [[nodiscard]] bool isDisabled(const PosOptionGroup& group, const QString& optionId) const;
    /// A tap on an option of `group` (see the rules of single and multiple mode).
    void tap(const PosOptionGroup& group, const QString& optionId);

    /// The base price plus the delta of every selected active option of every group.
    [[nodiscard]] qint64 unitPriceKurus(qint64 basePriceKurus) const;
    /// The selected ids of active options, group by group in option order; others are dropped.
    [[nodiscard]] QStringList orderedIds() const;
    [[nodiscard]] std::optional<QString> problem() const { return optionSelectionProblem(m_groups, m_selected); }

private:
    QList<PosOptionGroup> m_groups;
    QStringList m_selected;
};

} // namespace pos
