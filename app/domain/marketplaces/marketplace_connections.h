#pragma once

// The rules every write on one marketplace connection shares: its cloud paths, the
// optimistic-concurrency field, the recognition of a version conflict, the Trendyol Go supplier
// prefill, the reading of a connection test's answer, and the checks of the connect dialog's
// fields. No widget here; the screens that ask and report live in features/marketplaces.

#include "base/json.h"

#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// "/integrations/restaurants/{restaurant}/connections": the restaurant's connection list and
/// the target of the connect dialog's save.
[[nodiscard]] QString marketplaceConnectionsPath(const cloud::Workspace& workspace);
/// The connections path, "/", the connection's URI-encoded `id` and "/" + `action`.
[[nodiscard]] QString marketplaceConnectionPath(const cloud::Workspace& workspace, const Json& connection, const QString& action);
/// The record's `settingsVersion` when it is a JSON integer above 0; none otherwise (absent,
/// 0, negative, fractional, text).
[[nodiscard]] std::optional<qint64> connectionSettingsVersion(const std::optional<Json>& connection);
/// A copy of `body` with `expectedSettingsVersion` set when the record's version is known.
[[nodiscard]] Json connectionMutationBody(const std::optional<Json>& connection, Json body);
/// The error is an `ApiException` with the code "MARKETPLACE_CONNECTION_VERSION_CONFLICT".
[[nodiscard]] bool isConnectionConflict(const std::exception_ptr& error);
/// The contracts text `changedElsewhere`.
[[nodiscard]] QString connectionConflictMessage();
/// The supplier id of the newest (by `createdAt` text) Trendyol Go connection that is not
/// disabled and has one; "" when there is none.
[[nodiscard]] QString tgoAccountPrefill(const std::vector<Json>& connections);

/// What a connection test's answer tells the user.
struct MarketplaceTestOutcome {
    bool passed = false;
    QString message;
    /// The danger tone: only when the test did not pass and the answer's `passed` is exactly false.
    bool danger = false;
};
[[nodiscard]] MarketplaceTestOutcome marketplaceTestOutcome(const Json& answer);

// ----- the connect dialog's rules

/// The preparation minutes of the typed text: empty gives 0, a whole number from 0 to 240 gives
/// itself, anything else none (invalid).
[[nodiscard]] std::optional<int> marketplacePreparationMinutes(const QString& text);
/// {"apiKey": trimmed key, "apiSecretKey": secret as typed} when both are given; none otherwise.
[[nodiscard]] std::optional<Json> tgoCredentials(const QString& apiKey, const QString& apiSecret);
/// Keys must be typed: there is no record, or the supplier id differs from the saved one.
[[nodiscard]] bool tgoKeysRequired(const std::optional<Json>& record, const QString& supplierId);
/// The problem with the typed key pair, as a contracts text, or none.
[[nodiscard]] std::optional<QString> tgoKeysProblem(const std::optional<Json>& record, const QString& supplierId, const QString& apiKey,
                                                    const QString& apiSecret);
/// The cloud already holds a usable key pair for the typed supplier id of this record.
[[nodiscard]] bool tgoSavedKeysUsable(const std::optional<Json>& record, const QString& supplierId);
/// The record is active and its test passed.
[[nodiscard]] bool tgoPassed(const std::optional<Json>& record);
/// The message of a too-frequent store discovery, from the error's `retryAfterSeconds`.
[[nodiscard]] QString storeDiscoveryWaitMessage(const Json& details);
/// The discovered stores whose name and address match the query (Turkish folding); all of
/// them for a blank query.
[[nodiscard]] std::vector<Json> shownMarketplaceStores(const std::vector<Json>& stores, const QString& query);
} // namespace domain
