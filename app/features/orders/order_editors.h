#pragma once

// The editors in front of the order writes that ask something first (the decision, preparation
// time, split, rating and cancellation request), and the quick preparation choices. Each editor
// is handed the function that sends its body, so it stays independent of where the write goes.

#include "base/json.h"
#include "cloud/order.h"
#include "ui/fields_dialog.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

namespace features::orders {

/// Sends one body to the write the editor belongs to and answers the cloud's answer.
using SendBody = std::function<QCoro::Task<Json>(Json body)>;

/// "Siparişi Onayla" or "Siparişi Reddet". The save fails, keeping the editor open, unless the
/// marketplace confirmed the decision.
[[nodiscard]] ui::FieldsRequest decisionEditor(const Json& order, bool accept, SendBody send);
/// "Hazırlık Süresi": the preparation time in minutes.
[[nodiscard]] ui::FieldsRequest preparationEditor(const Json& order, SendBody send);
/// "Paketi Böl": the number of couriers.
[[nodiscard]] ui::FieldsRequest splitEditor(const Json& order, SendBody send);
/// "Kuryeyi Değerlendir": a rating of 1 to 5.
[[nodiscard]] ui::FieldsRequest ratingEditor(const Json& order, SendBody send);
/// "Merkeze İptal Talebi": the reason, sent to the order's center.
[[nodiscard]] ui::FieldsRequest cancellationEditor(const Json& order, SendBody send);

/// One quick preparation choice: "5 dk", or "+5 dk" once the order has a ready time.
struct PreparationChoice {
    QString label;
    QString subPath; ///< "preparation-time" or "preparation-extension"
    Json body;
};
[[nodiscard]] std::vector<PreparationChoice> preparationChoices(const cloud::Order& order);

/// "#" + label + " · " + source name: the detail line of the decision editors.
[[nodiscard]] QString decisionDetail(const Json& order);

} // namespace features::orders
