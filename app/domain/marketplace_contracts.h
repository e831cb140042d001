#pragma once

// The marketplace screens' texts live in the contracts asset's "marketplace" section; this is
// the holder of that section and the vocabulary built on it: text lookup with placeholders,
// connection states and their presentation, Istanbul clock texts and summary sentences.

#include "base/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace domain {

/// The process-wide holder of the "marketplace" section: set once at start, read afterwards.
/// Before that, and when reading failed, the section is empty and every text falls back.
class MarketplaceContracts {
public:
    /// Reads the packaged asset; a missing or unreadable asset leaves the section empty.
    static void load();
    /// Keeps the document's "marketplace" member (an empty object when absent or no object).
    static void use(const Json& document);

    [[nodiscard]] static const Json& section();
    [[nodiscard]] static Json text();
    [[nodiscard]] static Json states();
    [[nodiscard]] static Json actionLabels();
    [[nodiscard]] static Json pauseLabels();
    [[nodiscard]] static Json dative();
    [[nodiscard]] static QString yemeksepetiLocked();
};

/// The text of a key with its {placeholders} filled from `values`; the key itself when the asset
/// lacks it. Placeholders without a value stay as written.
[[nodiscard]] QString mpText(const QString& key, const Json& values = Json::object());

/// The state word of a provider's connection ("OPEN", "PAUSED", "NOT_CONNECTED", ...).
[[nodiscard]] QString marketplaceConnectionState(const QString& provider, const std::optional<Json>& record);

struct MarketplaceConnectionPresentation {
    QString state;
    QString label;
    QString tone;
    std::optional<QString> explanation;
    QStringList actions;

    /// The connection is active and only its store's state differs.
    [[nodiscard]] bool live() const;
    bool operator==(const MarketplaceConnectionPresentation&) const = default;
};

[[nodiscard]] MarketplaceConnectionPresentation marketplaceConnectionPresentation(const QString& provider, const std::optional<Json>& record);

/// "HH:mm" of an instant in Istanbul time; "—" when the text is no instant.
[[nodiscard]] QString istanbulClock(const QString& instant);
/// "dd.MM HH:mm" of an instant in Istanbul time; "—" when the text is no instant.
[[nodiscard]] QString marketplaceShortDate(const QString& instant);
/// A clock text followed by its Turkish dative ending ("14:30" → "14:30'a").
[[nodiscard]] QString turkishTimeDative(const QString& clock);

[[nodiscard]] QString marketplaceOverallStatusText(qint64 openCount, qint64 closedCount);
[[nodiscard]] QString marketplaceOnSaleText(const Json& product);
/// Warning lines shown under a connection.
[[nodiscard]] QStringList connectionNotes(const Json& connection);

} // namespace domain
