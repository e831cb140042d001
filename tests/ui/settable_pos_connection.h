#pragma once

// A point-of-sale connection whose state a test sets; each change is announced as the real
// connection announces its own.

#include "pos/client/pos_connection.h"

namespace uitest {

/// A connection whose state the test sets; every change is announced like the real one does.
class SettableConnection final : public pos::PosConnectionView {
public:
    explicit SettableConnection(pos::PosConnectionState state, QObject* parent = nullptr)
        : pos::PosConnectionView(parent)
        , m_state(state)
    {
    }
    void setState(pos::PosConnectionState state)
    {
        m_state = state;
        Q_EMIT changed();
    }
    pos::PosConnectionState state() const override { return m_state; }
    std::optional<QString> hubAddress() const override { return std::nullopt; }
    bool cloudOnline() const override { return true; }
    qint64 pendingOps() const override { return 0; }
    bool clockSuspect() const override { return false; }
    bool dayEndOverdue() const override { return false; }
    void retry() override { }
    QDateTime hubNow() const override { return {}; }

private:
    pos::PosConnectionState m_state;
};

} // namespace uitest
