#pragma once

// The connection's cloud fallback: while the hub cannot be reached but the cloud answers, the
// cloud's read-only copy of the restaurant's point-of-sale data is polled into the store on a
// timer. When every read fails on the network the poll stops and the owner hears the cloud is
// gone too (the device is then offline).

#include "base/staff_access.h"
#include "pos/client/pos_cloud_api.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace core {
class Timer;
}

namespace pos::client {

class PosStore;

class PosCloudFallback final : public QObject {
    Q_OBJECT
public:
    struct Context {
        PosCloudApi cloud;
        PosStore* store = nullptr;
        std::function<core::StaffAccess()> access;
        /// The signed-in user (a waiter who sees only their own tables sees only those).
        QString userId;
        qint64 pollIntervalMs = 15000;
        /// Whether the cloud's copy is what the connection shows now; a poll does nothing otherwise.
        std::function<bool()> shown;
        /// Every read failed on the network; the poll has already stopped.
        std::function<void()> cloudLost;
    };

    explicit PosCloudFallback(Context context, QObject* parent = nullptr);

    /// Starts the periodic poll (unless it runs) and polls once at once.
    void begin();
    void stop();
    [[nodiscard]] bool polling() const;
    /// One poll: reads what the user may see and puts it into the store.
    QCoro::Task<void> poll();

private:
    Context m_ctx;
    core::Timer* m_timer;
};

} // namespace pos::client
