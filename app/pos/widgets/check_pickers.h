#pragma once

// The sheets that choose a target before the check screen builds a command: the open checks of
// a table (also used by the table plan), another open check to merge into, lines to move with
// their target, another table, and a held course to send. They return the choice and send
// nothing. The list functions they share live in `pos/models/check_lists.h`.

#include "pos/models/check.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class QWidget;

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

/// A table's open check to open, or none for a separate new check on the table.
struct TableChecksChoice {
    std::optional<QString> checkId;
};
QCoro::Task<std::optional<TableChecksChoice>> showTableChecksSheet(QWidget* context, bool canOpenNew, QList<PosCheck> checks, QString subtitle,
                                                                   QString title);

/// Another open check of the store that `check` should be merged into.
QCoro::Task<std::optional<PosCheck>> showCheckPickerSheet(QWidget* context, PosCheck check, client::PosStore* store, QString subtitle);

struct MoveLinesChoice {
    /// Line id and quantity to move, in the order the lines were ticked.
    QList<QPair<QString, qint64>> quantities;
    /// The receiving check, or none for a new check.
    std::optional<PosCheck> target;
};
QCoro::Task<std::optional<MoveLinesChoice>> showMoveLinesSheet(QWidget* context, PosCheck check, client::PosStore* store);

/// The chosen table, or none to take the check off its table.
struct TablePickerChoice {
    std::optional<QString> tableId;
};
QCoro::Task<std::optional<TablePickerChoice>> showTablePickerSheet(QWidget* context, std::optional<QString> currentTableId, client::PosStore* store,
                                                                   QString subtitle);

/// The number of the held course to send.
QCoro::Task<std::optional<qint64>> showCourseFireSheet(QWidget* context, PosCheck check);

} // namespace pos::kit
