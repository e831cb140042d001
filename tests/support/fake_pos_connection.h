#pragma once

// A point-of-sale connection whose facts a test sets. `setState` and `announce` tell listeners
// as the real connection tells them: one `changed()` per change.

#include "pos/client/pos_connection.h"

#include <QDateTime>

namespace testing_support {

class FakePosConnection final : public pos::client::PosConnectionView, public pos::client::PosHostedHubFact {
public:
    explicit FakePosConnection(pos::client::PosConnectionState state = pos::client::PosConnectionState::hub, QObject* parent = nullptr)
        : pos::client::PosConnectionView(parent)
        , value(state)
    {
    }

    /// Moves to `state` and announces it.
    void setState(pos::client::PosConnectionState state)
    {
        value = state;
        Q_EMIT changed();
    }
    /// Announces facts the test changed directly.
    void announce() { Q_EMIT changed(); }

    pos::client::PosConnectionState state() const override { return value; }
    std::optional<QString> hubAddress() const override { return address; }
    bool cloudOnline() const override { return online; }
    qint64 pendingOps() const override { return pending; }
    bool clockSuspect() const override { return clock; }
    bool dayEndOverdue() const override { return overdue; }
    bool pushBlocked() const override { return push; }
    void retry() override { ++retries; }
    /// The hub's time: `now` when the test set it, the machine's time otherwise.
    QDateTime hubNow() const override { return now.isValid() ? now : QDateTime::currentDateTimeUtc(); }
    bool hostedHub() const override { return hosted; }

    pos::client::PosConnectionState value;
    std::optional<QString> address;
    bool online = true;
    qint64 pending = 0;
    bool clock = false;
    bool overdue = false;
    bool push = false;
    bool hosted = false;
    QDateTime now;
    int retries = 0;
};

} // namespace testing_support
