#pragma once

// Where the cash a courier collected for an order stands, and the restaurant's answers to it:
// the texts of the board's strip and of the order dialog's section, and the paths and bodies of
// the decision.

#include "base/json.h"
#include "base/status_tone.h"

#include <QString>

#include <optional>
#include <utility>

namespace domain {

/// Delivered, with a courier, paid in cash or with cash-return records.
[[nodiscard]] bool orderHasCashReturn(const Json& order);
/// The last return still waiting for the restaurant's confirmation.
[[nodiscard]] std::optional<Json> cashReturnQuestion(const Json& record);
/// The strip's short status of one list item, with its tone.
[[nodiscard]] std::pair<QString, core::StatusTone> cashReturnListStatus(const Json& item);
/// The chip label of one list item: "#code · status" or "#code · amount · status".
[[nodiscard]] QString cashReturnChipLabel(const Json& item);
/// The section's lead text; `center` is the center's display name. A courier's report waiting for
/// an answer asks for the answer the record allows: to confirm the amount (the record lets the
/// restaurant receive or confirm), only to say it did not arrive, or nothing.
[[nodiscard]] QString cashReturnLead(const Json& record, const QString& center);
/// Whether the section offers "not received": the record lets the restaurant dispute, or it has an
/// open question that the restaurant may answer (receive or confirm). A record that allows no
/// decision offers none.
[[nodiscard]] bool cashReturnOffersNotReceived(const Json& record);
[[nodiscard]] QString cashReturnStatusCopy(const Json& ret);
[[nodiscard]] QString cashReturnHistoryLine(const Json& ret);
/// "" for 0 or less, "123" for whole lira, "123,45" otherwise.
[[nodiscard]] QString cashAmountInput(qint64 kurus);
[[nodiscard]] QString restaurantCashReturnsPath(const QString& restaurantId);
[[nodiscard]] QString restaurantOrderCashReturnPath(const QString& restaurantId, const QString& orderId);

} // namespace domain
