#pragma once

// What the check screen, its sheets and the table plan read off a check: the line groups of the
// line list, the counts on the send button and on products, which last line a product tap may
// raise, the lines that can move, the held courses, the one-line summary of a check, the order of
// other open checks, and the order of table names. Pure functions of their arguments.

#include "pos/models/check.h"
#include "pos/models/config.h"

#include <QList>
#include <QMap>
#include <QString>

namespace pos {

/// A group of the check screen's line list, chosen by the line's send state (voided lines stay
/// in their group): "unsent" (Gönderilmedi), "held" (Bekletiliyor, by course ascending) and
/// "fired" (Gönderildi, fired and unknown states).
struct PosLineGroup {
    QString key;
    QString heading;
    QList<PosCheckLine> lines;
};
/// The groups that hold at least one line, in the order unsent, held, fired.
[[nodiscard]] QList<PosLineGroup> posLineGroups(const PosCheck& check);

/// Lines that are not voided and not yet sent (0 without a check).
[[nodiscard]] qint64 posUnsentCount(const PosCheck* check);
/// The quantity of the product on lines that are not voided and not yet sent.
[[nodiscard]] qint64 posProductCount(const PosCheck* check, const QString& productId);
/// Whether a tap on the product may raise `line` by one instead of adding a line: an unsent,
/// plain line of that product (no void, options, note, discount, complimentary, paid unit),
/// in course 1, below 999.
[[nodiscard]] bool posLineMergeable(const PosCheckLine* line, const QString& productId);

/// The lines that carry no void and have no paid unit, in the check's order.
[[nodiscard]] QList<PosCheckLine> movableLines(const PosCheck& check);
/// The held lines without a void, by course ascending, each course's lines in the check's order.
[[nodiscard]] QMap<qint64, QList<PosCheckLine>> heldCourses(const PosCheck& check);
/// `openChecks` without `check` itself: those on the same table first, then those on other
/// tables, then counter checks, each group by number.
[[nodiscard]] QList<PosCheck> otherOpenChecks(const QList<PosCheck>& openChecks, const PosCheck& check);
/// "Adisyon 12 · 4 kişi · 350,00 TL", with the check's title first when `withTable`.
[[nodiscard]] QString posCheckSummary(const PosCheck& check, bool withTable = false);

/// Table names that are whole decimal numbers (an optional sign, blanks around ignored, within
/// 64 bits) come first in numeric order; other names follow, compared code unit by code unit.
/// So 10, 2, Bar, 1, bar sort as 1, 2, 10, Bar, bar. Negative, 0 or positive.
[[nodiscard]] int compareTableNames(const QString& a, const QString& b);
[[nodiscard]] int compareTableNames(const PosTable& a, const PosTable& b);

} // namespace pos
