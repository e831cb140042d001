#include "runner/single_instance.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace runner {

namespace {
constexpr quint32 kMagic = 0x56454c4d; // "VELM"
constexpr int kMaxMessage = 64 * 1024;

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}
} // namespace

QString instanceNameFor(const QString& base, uint userId, const QString& home, const QString& configFolder)
{
    const auto canonical = [](const QString& folder) {
        const QString real = QDir(folder).canonicalPath();
        return real.isEmpty() ? QDir::cleanPath(folder) : real;
    };
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(canonical(home).toUtf8());
    digest.addData(QByteArrayView("\n"));
    digest.addData(canonical(configFolder).toUtf8());
    return base + QLatin1Char('-') + QString::number(userId) + QLatin1Char('-') + QString::fromLatin1(digest.result().toHex().left(16));
}

QString instanceNameOfThisUser(const QString& base)
{
    return instanceNameFor(base, uint(::getuid()), QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::socketPath() const
{
    return QDir(runtimeFolder()).filePath(m_name + QStringLiteral(".sock"));
}

QString SingleInstance::lockPath() const
{
    return QDir(runtimeFolder()).filePath(m_name + QStringLiteral(".lock"));
}

bool SingleInstance::acquire()
{
    // An advisory lock on the open file: the system lets go of it when the process ends, however
    // it ends, so a lock is never stale and nothing is written to claim it (a lock file with the
    // owner's details has to reach the disk first, which took milliseconds of every start).
    const QByteArray path = QFile::encodeName(lockPath());
    m_lockUnavailable = false;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_lockUnavailable = true;
        return false;
    }
    // An instance that is just ending may hold it a moment longer.
    const QDeadlineTimer patience(100);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || patience.hasExpired()) {
            m_lockUnavailable = errno != EWOULDBLOCK && errno != EINTR;
            ::close(fd);
            return false;
        }
        QThread::msleep(5);
    }
    m_lockFd = fd;
    // We hold the lock, so any socket file left behind belongs to a process that died.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    m_server->listen(socketPath());
    return true;
}

void SingleInstance::release()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lockFd >= 0) {
        // The file stays: removing it could let two starts lock two different files.
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

// The list is read entry by entry: the count comes from the other process, and reading the list
// whole would reserve that many entries first (gigabytes for a count near 2^32) although the
// frame can hold at most a few thousand.
std::optional<QStringList> readHandOverArguments(const QByteArray& payload)
{
    QDataStream in(payload);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    // Every entry takes at least its 4-byte length.
    if (in.status() != QDataStream::Ok || magic != kMagic || count > quint32(payload.size() / 4))
        return std::nullopt;
    QStringList arguments;
    arguments.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        arguments.append(argument);
    }
    return arguments;
}

QByteArray handOverPayload(const QStringList& arguments)
{
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kMagic << arguments;
    return message;
}

bool SingleInstance::forwardToRunning(const QStringList& arguments, int timeoutMs) const
{
    QLocalSocket socket;
    // The running instance takes the lock a moment before its socket listens: keep knocking
    // until the deadline rather than giving up on the first refusal.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    const QByteArray message = handOverPayload(arguments);
    QByteArray framed;
    QDataStream frame(&framed, QIODevice::WriteOnly);
    frame << quint32(message.size());
    framed.append(message);
    socket.write(framed);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the running instance to take it, so the message is not lost when we exit.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            if (guard->bytesAvailable() > kMaxMessage + 4) {
                guard->abort();
                return;
            }
            const QByteArray head = guard->peek(4);
            if (head.size() < 4)
                return;
            quint32 size = 0;
            QDataStream(head) >> size;
            if (size > quint32(kMaxMessage)) {
                guard->abort();
                return;
            }
            if (guard->bytesAvailable() < qint64(size) + 4)
                return;
            guard->read(4);
            const std::optional<QStringList> arguments = readHandOverArguments(guard->read(size));
            guard->write("ok");
            guard->flush();
            if (arguments)
                Q_EMIT forwardRequested(*arguments);
        });
    }
}

} // namespace runner
