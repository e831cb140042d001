/*
 * Works out what the screens show of a check: grouped lines, counts, the lines that may change,
 * the order of other checks and a one-line summary. The functions take their input by const
 * reference or pointer, return copies and share no state, so they can be called in any order.
 * Sorting of checks and held lines is stable, which keeps the incoming order among equals. Table
 * names are sorted by compareTableNames, which relies on tableNumber to tell numbers from other
 * names.
 */
#include "pos/models/check_lists.h"

#include "base/money.h"
#include "pos/models/display_texts.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace pos {

// Goes over the lines once and puts a copy of each into one of three fixed groups. Voided lines
// are not filtered out, so a group's size can differ from posUnsentCount.
QList<PosLineGroup> posLineGroups(const PosCheck& check)
{
    PosLineGroup unsent {QStringLiteral("unsent"), QStringLiteral("Gönderilmedi"), {}};
    PosLineGroup held {QStringLiteral("held"), QStringLiteral("Bekletiliyor"), {}};
    PosLineGroup fired {QStringLiteral("fired"), QStringLiteral("Gönderildi"), {}};
    for (const PosCheckLine& line : check.lines) {
        switch (line.sendState) {
        case PosSendState::unsent:
            unsent.lines.append(line);
            break;
        case PosSendState::held:
            held.lines.append(line);
            break;
        // An unknown state is listed with the fired lines, so it is not presented as something
        // still to be sent. There is no `default`, which lets the compiler warn when a new state
        // is not handled.
        case PosSendState::fired:
        case PosSendState::unknown:
            fired.lines.append(line);
            break;
        }
    }
    // Stable, so lines of one course stay in the check's order: courses 2, 1, 2 become 1, 2, 2
    // with the two 2s unswapped.
    std::stable_sort(held.lines.begin(), held.lines.end(), [](const PosCheckLine& a, const PosCheckLine& b) { return a.course < b.course; });
    QList<PosLineGroup> groups;
    // Pointers, because a braced list of the groups themselves would hold const copies that cannot
    // be moved from.
    for (PosLineGroup* group : {&unsent, &held, &fired}) {
        if (!group->lines.isEmpty())
            groups.append(std::move(*group));
    }
    return groups;
}

// Counts lines, where posProductCount adds up units: one unsent line of 3 gives 1 here and 3
// there.
qint64 posUnsentCount(const PosCheck* check)
{
    if (!check)
        return 0;
    return std::count_if(check->lines.cbegin(), check->lines.cend(),
                         [](const PosCheckLine& l) { return !l.isVoided() && l.sendState == PosSendState::unsent; });
}

qint64 posProductCount(const PosCheck* check, const QString& productId)
{
    if (!check)
        return 0;
    qint64 sum = 0;
    for (const PosCheckLine& line : check->lines) {
        if (line.productId == productId && !line.isVoided() && line.sendState == PosSendState::unsent)
            sum += line.quantity;
    }
    return sum;
}

// The null test comes first, as the rest dereferences `line`. An empty note counts as no note. A
// line of 998 may still go to 999; at 999 the answer is no.
bool posLineMergeable(const PosCheckLine* line, const QString& productId)
{
    return line && line->productId == productId && line->sendState == PosSendState::unsent && !line->isVoided() && line->options.isEmpty()
           && (!line->note || line->note->isEmpty()) && line->course == 1 && line->paidQuantity == 0 && !line->complimentary && !line->discount
           && line->quantity < 999;
}

QList<PosCheckLine> movableLines(const PosCheck& check)
{
    QList<PosCheckLine> lines;
    for (const PosCheckLine& line : check.lines) {
        if (!line.isVoided() && line.paidQuantity == 0)
            lines.append(line);
    }
    return lines;
}

QMap<qint64, QList<PosCheckLine>> heldCourses(const PosCheck& check)
{
    QMap<qint64, QList<PosCheckLine>> courses;
    for (const PosCheckLine& line : check.lines) {
        // The first line of a course creates its list through operator[]; the map's key order then
        // gives the courses ascending.
        if (!line.isVoided() && line.sendState == PosSendState::held)
            courses[line.course].append(line);
    }
    return courses;
}

QList<PosCheck> otherOpenChecks(const QList<PosCheck>& openChecks, const PosCheck& check)
{
    QList<PosCheck> others;
    for (const PosCheck& other : openChecks) {
        if (other.id != check.id)
            others.append(other);
    }
    // Checks of the same table first, then those of other tables, then counter checks; each
    // by number.
    const auto rank = [&check](const PosCheck& other) {
        // The rank looks at the other check's table first. If `check` itself has no table, those
        // on tables all rank 1 and still come before counter checks.
        if (!other.tableId)
            return 2;
        return check.tableId && *other.tableId == *check.tableId ? 0 : 1;
    };
    std::stable_sort(others.begin(), others.end(), [&](const PosCheck& a, const PosCheck& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return a.number < b.number;
    });
    return others;
}

QString posCheckSummary(const PosCheck& check, bool withTable)
{
    QStringList parts;
    if (withTable)
        parts.append(posCheckTitle(check));
    parts.append(QStringLiteral("Adisyon ") + QString::number(check.number));
    // A guest count of 0 leaves its part out: "Adisyon 12 · 350,00 TL".
    if (check.guestCount > 0)
        parts.append(QString::number(check.guestCount) + QStringLiteral(" kişi"));
    parts.append(core::formatKurus(check.totals.totalKurus));
    return parts.join(QStringLiteral(" · "));
}

namespace {

/// The name as a whole decimal number: an optional sign and ASCII digits, white space around
/// them ignored, within the signed 64-bit range.
std::optional<qint64> tableNumber(const QString& name)
{
    const QString text = name.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Nothing left after the trim or after the sign: a blank name, "+" or "-" is not a number.
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number, so the most negative value fits too.
    qint64 value = 0;
    // For "-12" the value goes 0, -1, -12 and is returned as it is; for "12" it takes the same
    // path and is negated at the end.
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // ASCII digits only, so digits of other scripts make the text an ordinary name.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // The builtins return true on overflow, so a longer run of digits becomes an ordinary name
        // and does not wrap round.
        if (__builtin_mul_overflow(value, qint64(10), &value) || __builtin_sub_overflow(value, qint64(c.unicode() - '0'), &value))
            return std::nullopt;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart: "-9223372036854775808" is a number, the same
    // digits without the sign are not.
    if (value == std::numeric_limits<qint64>::min())
        return std::nullopt;
    return -value;
}

} // namespace

// A result of 0 does not mean equal texts: "1", "01" and "+1" compare as the same number.
int compareTableNames(const QString& a, const QString& b)
{
    const std::optional<qint64> x = tableNumber(a);
    const std::optional<qint64> y = tableNumber(b);
    if (x && y)
        return *x < *y ? -1 : (*x > *y ? 1 : 0);
    if (x)
        return -1;
    if (y)
        return 1;
    // Code unit by code unit, no locale.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.at(i) != b.at(i))
            return a.at(i).unicode() < b.at(i).unicode() ? -1 : 1;
    }
    // One name is the start of the other here, so the shorter goes first: "Bar" before "Bar 2".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int compareTableNames(const PosTable& a, const PosTable& b)
{
    return compareTableNames(a.name, b.name);
}

} // namespace pos
