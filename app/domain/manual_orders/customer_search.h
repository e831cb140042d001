#pragma once

// Finding the restaurant's saved customers for a typed query: phone digits first, then the
// Turkish-folded name; deleted (anonymised) customers never appear. Pure functions over the
// workspace's customer records; keys are computed on every call (no index).

#include "cloud/customer.h"

#include <QString>

#include <vector>

namespace domain {

/// The digits of a phone: non-digits removed, a leading "90" country code dropped (when more
/// than two digits remain), then leading zeros dropped. "+90 (532) 111 22 33" → "5321112233".
[[nodiscard]] QString customerPhoneDigits(const QString& text);
/// At least one digit, and only digits, blanks and "()+-./".
[[nodiscard]] bool looksLikePhoneQuery(const QString& text);
/// The customer's addresses that are not archived.
[[nodiscard]] int activeAddressCount(const cloud::Customer& customer);
/// The folded name key: `searchKey` with white-space runs made one blank, trimmed.
[[nodiscard]] QString customerNameKey(const QString& name);

/// The customers that match `query`, best first, at most `limit`. Pointers into `customers`.
[[nodiscard]] std::vector<const cloud::Customer*> matchCustomers(const std::vector<cloud::Customer>& customers, const QString& query, int limit = 8);
/// The list of the customers page and the saved customers dialog: every match of a non-blank
/// query, or every customer ordered by name key.
[[nodiscard]] std::vector<const cloud::Customer*> savedCustomers(const std::vector<cloud::Customer>& customers, const QString& query);

} // namespace domain
