#pragma once

// A marketplace store's state as words, tone and the one action a user is offered; the pause
// durations; the paths of the all-stores writes; and the result records that the cloud answers
// for every write it applies to several connections at once.

#include "base/json.h"
#include "base/status_tone.h"

#include <QString>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {

/// The one action offered on a store.
enum class MarketplaceStateAction { none, reopen, close };

/// The status text of a store state record (the `state` object of a settings answer).
[[nodiscard]] QString marketplaceStoreStateText(const Json& state, const QString& provider);
/// Yemeksepeti's own status in Turkish; none for other marketplaces and unknown values.
[[nodiscard]] std::optional<QString> marketplaceProviderStatusLabel(const QString& provider, const Json& providerStatus);
/// "HH:mm" in Istanbul time with its dative ending; more than 24 hours ahead, the date
/// ("d MMM EEE", Turkish) in front; "—" when the text is no instant.
[[nodiscard]] QString marketplaceUntilText(const QString& instant);
[[nodiscard]] MarketplaceStateAction marketplaceStateAction(const Json& state, const QString& provider);
/// The store counts as closed.
[[nodiscard]] bool marketplaceStateClosed(const Json& state, const QString& provider);
/// The marketplace refuses status changes now (`providerChangeable` exactly false).
[[nodiscard]] bool marketplaceStateLocked(const Json& state);
/// Danger when closed, else warning outside the working hours, else success.
[[nodiscard]] core::StatusTone marketplaceStateTone(const Json& state, const QString& provider);
/// The passive note of a Yemeksepeti store the marketplace made inactive, or none.
[[nodiscard]] std::optional<QString> marketplacePassiveLine(const Json& state, const QString& provider);
/// The note of a marketplace that does not allow status changes now.
[[nodiscard]] QString marketplaceLockedText(const QString& provider);
/// The three pause durations, in order, with their labels.
[[nodiscard]] std::vector<std::pair<QString, QString>> marketplacePauseDurations();
/// The label the all-stores control shows for a duration.
[[nodiscard]] QString marketplacePauseLabel(const QString& duration);

/// The write of a run on all stores: S + "/common/resume" for "OPEN", "/common/close" for
/// "CLOSE", else "/common/pause" with {"duration": action}.
struct MarketplaceAllStoresWrite {
    QString path;
    Json body;
};
[[nodiscard]] MarketplaceAllStoresWrite marketplaceAllStoresWrite(const cloud::Workspace& workspace, const QString& action);

/// The `results` records of a multi-connection write's answer.
[[nodiscard]] std::vector<Json> marketplaceResults(const Json& answer);
/// At least one record and every `ok` true.
[[nodiscard]] bool marketplaceResultsOk(const std::vector<Json>& results);
/// The connection keys of the records whose `ok` is true.
[[nodiscard]] std::set<QString> marketplaceResultsDone(const std::vector<Json>& results);
/// One line telling the outcome of one record.
[[nodiscard]] QString marketplaceResultText(const Json& result);
/// The trimmed `connectionId`, else the `provider` text.
[[nodiscard]] QString marketplaceConnectionKey(const Json& record);
} // namespace domain
