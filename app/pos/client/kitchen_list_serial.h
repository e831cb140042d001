#pragma once

// Which ticket list the store holds: a count that rises each time the store replaces its kitchen
// ticket list (every kitchen read, and the store emptied), so a reader tells a new list from the
// last one seen even when both are empty (empty lists share no storage to compare).

#include <QtGlobal>

namespace pos {

class PosStore;

[[nodiscard]] quint64 kitchenListSerial(const PosStore& store);

} // namespace pos
