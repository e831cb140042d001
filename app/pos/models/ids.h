#pragma once

// Identifiers made on this device. Every entity that a command asks the hub to create is named
// here before the command is sent, and every command carries an identifier of its own, so that
// the hub recognises a command that arrives twice.

#include "base/json_fwd.h"

#include <QString>
#include <QStringList>

namespace pos {

/// A UUID version 7 (48 bits of Unix time in milliseconds from the current clock, version and
/// variant bits, the rest random) in lower-case canonical form. Identifiers made in one process
/// sort by their time of making: within one millisecond a counter keeps them increasing.
[[nodiscard]] QString newUuidV7();
/// A random UUID version 4 in lower-case canonical form.
[[nodiscard]] QString newUuidV4();

/// A new entity identifier, remembered in the unsent-identifier set until a command carries it.
[[nodiscard]] QString newPosId();
/// A new command identifier; not remembered.
[[nodiscard]] QString newPosCommandId();

/// The set keeps at most this many identifiers; the oldest goes first.
inline constexpr qsizetype kUnsentPosIdCapacity = 4096;

/// The identifiers of the unsent set that occur as texts in `payload` (object values and array
/// elements, walked in order; object keys are not examined), in walk order, each taken out of the
/// set at its first occurrence.
[[nodiscard]] QStringList takeFreshPosIds(const Json& payload);
/// `payload` with every text equal to an entry of `ids` replaced by "#" and the index of that
/// entry ("#0" for the first); keys and other values are kept. An empty list keeps the payload.
[[nodiscard]] Json maskPosIds(Json payload, const QStringList& ids);

/// Inspection of the unsent set, for diagnostics and tests.
[[nodiscard]] bool isUnsentPosId(const QString& id);
[[nodiscard]] qsizetype unsentPosIdCount();

} // namespace pos
