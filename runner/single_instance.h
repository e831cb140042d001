#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace runner {

/// The payload of one hand-over frame (without its length): the magic and the argument list.
[[nodiscard]] QByteArray handOverPayload(const QStringList& arguments);
/// The arguments of a hand-over payload from another process; none when it is malformed.
[[nodiscard]] std::optional<QStringList> readHandOverArguments(const QByteArray& payload);

/// The instance name for one user and one home: `base`, the user id and a short digest of the
/// home and configuration folders. Two programs that share a runtime folder (or fall back to a
/// shared temporary folder) but belong to different users or homes keep their preferences and
/// sessions apart, so they must not hand their starts to each other.
[[nodiscard]] QString instanceNameFor(const QString& base, uint userId, const QString& home, const QString& configFolder);
/// `instanceNameFor` of this process: its real user id, its home and its configuration folder.
[[nodiscard]] QString instanceNameOfThisUser(const QString& base);

/// One running instance per user and home: a lock file and a local socket in the user's runtime
/// folder. A second start hands its arguments to the first, which comes forward, and then ends.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// True when this process is now the running instance and listens for later starts.
    bool acquire();
    /// After a failed `acquire`: the lock file could not be opened at all (not held by another
    /// instance), so start-up goes on without single-instance protection.
    [[nodiscard]] bool lockUnavailable() const { return m_lockUnavailable; }
    /// Hands `arguments` to the running instance; false when it could not be reached.
    bool forwardToRunning(const QStringList& arguments, int timeoutMs = 2000) const;
    /// Gives up being the running instance (before a restart, so the new process is not turned away).
    void release();

    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString lockPath() const;

Q_SIGNALS:
    /// A later start asked this instance to come forward, with its arguments.
    void forwardRequested(const QStringList& arguments);

private:
    void onConnection();

    QString m_name;
    int m_lockFd = -1;
    bool m_lockUnavailable = false;
    QLocalServer* m_server = nullptr;
};

} // namespace runner
