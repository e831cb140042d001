#pragma once

// The balance statement of the restaurant with its center: where it is read, how its Excel file
// is asked for, and the names its movements and orders are shown with.

#include "base/json_fwd.h"
#include "domain/statements/sales_query.h"

#include <QString>

#include <optional>

namespace domain {

/// "/statements/restaurants/" + the restaurant id (percent-encoded) + "?" + the statement query.
[[nodiscard]] QString restaurantStatementPath(const QString& restaurantId, const QString& statementQuery);

/// {"kind": "RESTAURANT", "id", "period", "payment": "ALL"} and the days of a custom range.
[[nodiscard]] Json balanceExportBody(const QString& restaurantId, const QString& period, const std::optional<DayRange>& custom);

/// "Para Alındı" → "Merkeze ödediğiniz", "Para Verildi" → "Merkezin size ödediği", else unchanged.
[[nodiscard]] QString movementLabel(const QString& label);
/// How the courier collected the customer's money; "Tahsilatsız" for a code without a label.
[[nodiscard]] QString collectionLabel(const QString& code);
/// "Teslim edildi", "İptal", "İade"; empty for any other outcome.
[[nodiscard]] QString balanceOutcomeLabel(const QString& code);

} // namespace domain
