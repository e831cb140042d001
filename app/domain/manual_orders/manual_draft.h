#pragma once

// The manual order's request while it is entered: the body built from the form, and
// `ManualDraft`, which hands out the same prepared body (same `readyAt`, same JSON text) for a
// resend of an unchanged form, so that the cloud client reuses its idempotency key.

#include "base/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace domain {

/// The collection method that a customer payment method implies; none leaves it unchanged.
[[nodiscard]] std::optional<QString> collectionForPayment(const std::optional<QString>& method);
/// Suggested preparation minutes for an order amount in kuruş: 10, 15, 20 or 25.
[[nodiscard]] int suggestedMinutes(qint64 amountKurus);
/// Kuruş as lira with two decimals, a decimal comma and no grouping: 12345 → "123,45".
[[nodiscard]] QString plainAmountText(qint64 kurus);
/// An instant as UTC ISO-8601 with milliseconds and "Z".
[[nodiscard]] QString isoMillis(const QDateTime& instant);

class ManualDraft {
public:
    /// The body to send: the held one when body and minutes are unchanged, else a fresh copy
    /// with `readyAt` = `now` + minutes unless it is scheduled. Raises `ApiException` for
    /// minutes outside 1…240 ("Hazırlık süresi 1–240 dakika olmalı.") and for a body with a
    /// fee key ("Ücret değiştirilemez.").
    [[nodiscard]] Json prepare(const Json& body, qint64 minutes, const QDateTime& now);
    void reset();
    [[nodiscard]] const std::optional<QString>& fingerprint() const { return m_fingerprint; }
    [[nodiscard]] const std::optional<Json>& prepared() const { return m_prepared; }

private:
    std::optional<QString> m_fingerprint;
    std::optional<Json> m_prepared;
};

} // namespace domain
