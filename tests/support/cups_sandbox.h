#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace testing_support {

/// A private CUPS scheduler on a local socket with one raw queue whose device appends every job
/// to a file. Starting it points this process's CUPS clients at it (CUPS_SERVER).
class CupsSandbox {
public:
    CupsSandbox();
    ~CupsSandbox();

    /// False (with `error()`) when no scheduler can run here, e.g. without cupsd or root.
    bool start();
    [[nodiscard]] const QString& error() const { return m_error; }
    [[nodiscard]] QString rawQueue() const { return QStringLiteral("velmora-raw"); }
    /// Everything the raw queue's device received so far.
    [[nodiscard]] QByteArray rawOutput() const;
    [[nodiscard]] QString socketPath() const;

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_error;
    qint64 m_pid = 0;
};

} // namespace testing_support
