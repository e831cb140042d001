#pragma once

// Two time readings of an order: the countdown to a marketplace's decision deadline, and the
// one-line elapsed or remaining time of an active order. Views tick or rebuild on their own
// period and take a new reading each time.

#include "base/json.h"
#include "base/status_tone.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace domain {

struct CountdownReading {
    bool expired = false;
    QString text;
    core::StatusTone tone = core::StatusTone::neutral;

    friend bool operator==(const CountdownReading&, const CountdownReading&) = default;
};

struct TimerReading {
    QString text;
    core::StatusTone tone = core::StatusTone::neutral;

    friend bool operator==(const TimerReading&, const TimerReading&) = default;
};

/// Time left to accept or reject before `deadline` (an instant text): "1:31 içinde karar verin"
/// (warning from a minute up, danger below), or the expiry text in danger; none when the
/// deadline is no instant. The expiry text names `marketplace`, the one that may now cancel.
[[nodiscard]] std::optional<CountdownReading> decisionDeadline(const Json& deadline, const QDateTime& now,
                                                               const QString& marketplace = QStringLiteral("Yemeksepeti"));

/// The countdown of an order: none unless it is a marketplace order awaiting a decision. Its
/// expiry text names the order's own marketplace.
[[nodiscard]] std::optional<CountdownReading> decisionCountdown(const Json& order, const QDateTime& now);

/// Waiting, preparing, ready or on the way, with a tone that darkens as time passes; none for
/// finished or returning orders and when the instant it needs is missing.
[[nodiscard]] std::optional<TimerReading> orderTimer(const Json& order, const QDateTime& now);
[[nodiscard]] std::optional<TimerReading> orderTimer(const Json& order);

/// A duration (its sign ignored) in whole minutes: "<1 dk", "59 dk", "2 sa 5 dk", "1 gün 1 sa".
[[nodiscard]] QString span(qint64 durationMs);

} // namespace domain
