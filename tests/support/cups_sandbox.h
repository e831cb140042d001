#pragma once

#include <QString>

namespace testing_support {

/// A private CUPS scheduler on a local socket with one raw queue whose device appends every job
/// to a file. Starting it points this process's CUPS clients at it (CUPS_SERVER).
///
/// One scheduler serves the whole process, started by the first `start()` and stopped at exit:
/// the CUPS client keeps the server it first found for the life of each thread, so a second
/// scheduler on another socket would never be asked. Each sandbox sees only what its queue
/// received after it started.
class CupsSandbox {
public:
    /// False (with `error()`) when no scheduler can run here, e.g. without cupsd or root.
    bool start();
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] QString rawQueue() const { return QStringLiteral("velmora-raw"); }
    /// Everything the raw queue's device received since this sandbox started.
    [[nodiscard]] QByteArray rawOutput() const;
    [[nodiscard]] QString socketPath() const;

private:
    QString m_error;
    qint64 m_outputStart = 0;
};

} // namespace testing_support
