/*
 * Writes one line per phase of a request to a log file private to the user, and masks secrets in
 * texts meant for logs. The constructor takes an id and a start time and marks "start"; later
 * marks repeat that id and give the milliseconds since then. Each mark asks settings() anew, stops
 * there while the trace is off, and otherwise hands the finished line to appendLine, which opens
 * and closes the file each time.
 */
#include "net/network_trace.h"

#include "base/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace net {

namespace {

std::atomic<quint64> g_sequence {0};
// While this is empty, settings() answers from the environment.
std::optional<NetworkTrace::Settings> g_override;

bool appendLine(const QString& path, const QByteArray& line)
{
    // Never follow a link someone put in our place, never touch another user's file, keep the
    // file private to the user.
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info { };
    // Checked on the open descriptor, not on the path, so the file judged is the very one written
    // to.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
    if (ok) {
        ::fchmod(fd, 0600);
        // The size is tested before the line goes in: a file of 1048576 bytes still grows, one of
        // 1048577 is emptied first. With O_APPEND the write then lands at the new end, offset 0.
        if (info.st_size > NetworkTrace::kMaxBytes)
            ok = ::ftruncate(fd, 0) == 0;
    }
    if (ok)
        ok = ::write(fd, line.constData(), static_cast<size_t>(line.size())) == line.size();
    ::close(fd);
    return ok;
}

} // namespace

QString redactSecrets(QString text)
{
    static const QRegularExpression bearer(QStringLiteral("(Bearer\\s+)[^\\s\"',;]+"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]*"));
    // No word boundary is asked for, so a longer name that ends in one of these words is masked
    // too: "session_key=abc" becomes "session_key=***".
    static const QRegularExpression params(
        QStringLiteral(
            "((?:access_?|refresh_?|id_?|push_?|device_?)?token|password|passwd|pass|code|api_?key|key|secret)(\"?\\s*[=:]\\s*\"?)([^&\\s\"',;]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // A quoted JSON value is masked up to its closing quote: a password may hold spaces,
    // commas or escaped quotes, and none of it may stay behind.
    static const QRegularExpression quoted(
        QStringLiteral(
            "((?:access_?|refresh_?|id_?|push_?|device_?)?token|password|passwd|pass|code|api_?key|key|secret)(\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\")"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("\\1***"));
    text.replace(jwt, QStringLiteral("***"));
    text.replace(quoted, QStringLiteral("\\1\\2***\\4"));
    text.replace(params, QStringLiteral("\\1\\2***"));
    return text;
}

QString NetworkTrace::pathPattern(const QString& path)
{
    static const QRegularExpression identifier(QStringLiteral("/[0-9A-Fa-f-]{20,}"));
    // The lookahead asks for exactly six digits and leaves the next slash in place:
    // "/join/123456/x" becomes "/join/:code/x", while "/join/1234567" stays.
    static const QRegularExpression sixDigits(QStringLiteral("/\\d{6}(?=/|$)"));
    QString pattern = path.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    pattern.replace(identifier, QStringLiteral("/:id"));
    pattern.replace(sixDigits, QStringLiteral("/:code"));
    return redactSecrets(pattern);
}

QString NetworkTrace::defaultFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.velmora");
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return folder + QStringLiteral("/velmora-network-") + (executable.isEmpty() ? QStringLiteral("app") : executable) + QStringLiteral(".log");
}

NetworkTrace::Settings NetworkTrace::settings()
{
    if (g_override)
        return *g_override;
    // Filled at the first call that finds no override; later changes of the variable have no
    // effect in this process.
    static const Settings fromEnvironment = [] {
        Settings s;
        s.enabled = qEnvironmentVariable("VELMORA_NETWORK_DIAGNOSTICS") == QLatin1String("1");
        if (s.enabled)
            s.filePath = defaultFilePath();
        return s;
    }();
    return fromEnvironment;
}

void NetworkTrace::overrideSettings(std::optional<Settings> settings)
{
    g_override = std::move(settings);
}

NetworkTrace::NetworkTrace(QString method, const QString& path)
    : m_id(++g_sequence)
    , m_startedMs(core::Clock::current().monotonicMs())
    , m_method(std::move(method))
    , m_path(path)
{
    mark(QStringLiteral("start"));
}

const QString& NetworkTrace::pattern() const
{
    if (!m_pattern)
        m_pattern = pathPattern(m_path);
    return *m_pattern;
}

void NetworkTrace::mark(const QString& phase, std::optional<int> status, const QString& reason)
{
    const Settings current = settings();
    if (!current.enabled || current.filePath.isEmpty())
        return;
    const QFileInfo file(current.filePath);
    QDir folder = file.absoluteDir();
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral(".")))
            return;
        // Only a folder made just now is narrowed to its owner; one that already existed keeps its
        // permissions.
        QFile::setPermissions(folder.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Gives, after the time, for example: id=1 GET /users/:id phase=start status=- ms=0. Line
    // feeds in the reason become spaces, so that a phase stays on one line.
    const QString line = core::Clock::current().now().toUTC().toString(Qt::ISODateWithMs) + QStringLiteral(" id=") + QString::number(m_id)
                         + QLatin1Char(' ') + m_method + QLatin1Char(' ') + pattern() + QStringLiteral(" phase=") + phase + QStringLiteral(" status=")
                         + (status ? QString::number(*status) : QStringLiteral("-")) + QStringLiteral(" ms=")
                         + QString::number(core::Clock::current().monotonicMs() - m_startedMs)
                         + (reason.isEmpty() ? QString() : QStringLiteral(" reason=\"") + QString(reason).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('"'))
                         + QLatin1Char('\n');
    (void)appendLine(current.filePath, line.toUtf8());
}

} // namespace net
