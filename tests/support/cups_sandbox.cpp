/*
 * Runs one private cupsd for the whole process and lets each sandbox read its own share of what
 * was printed. The first `CupsSandbox::start` builds a temporary server folder, launches the
 * daemon, waits for its socket and adds the raw queue; later calls reuse that result, good or bad.
 * Jobs go through a small shell backend that appends them to one output file. Each sandbox
 * remembers the file's length at its start and reads from there, so sandboxes used one after
 * another do not see earlier jobs.
 */
#include "support/cups_sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace testing_support {

namespace {

// Empty `permissions` leave the file with the mode it was created with; otherwise a failure to set
// them counts as a failed write.
bool writeFile(const QString& path, const QByteArray& text, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

/// The process's scheduler: its folder, and the pid to stop at exit.
struct Scheduler {
    QTemporaryDir dir;
    // Stays 0 until cupsd has been launched, which tells the destructor there is nothing to stop.
    qint64 pid = 0;
    bool tried = false;
    bool running = false;
    QString error;

    ~Scheduler()
    {
        if (pid <= 0)
            return;
        ::kill(pid_t(pid), SIGTERM);
        // The scheduler writes its state into the folder as it stops: the folder is removed only
        // once it has gone (it is no child of ours to wait for, so look whether it still runs).
        for (int tries = 0; tries < 500 && stillRunning(pid); ++tries)
            QThread::msleep(10);
    }

    // A process that has ended but not yet been reaped by whoever adopted it counts as gone.
    static bool stillRunning(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state letter follows the process name, which stands in parentheses and may itself
        // hold spaces or parentheses, so the last one is searched for. In "42 (cupsd) S 1" it is
        // at index 9 and the state at 11; 'Z' marks a zombie.
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() && line.at(end + 2) != 'Z';
    }

    [[nodiscard]] QString socketPath() const { return dir.filePath(QStringLiteral("cups.sock")); }
    [[nodiscard]] QString outputPath() const { return dir.filePath(QStringLiteral("out/raw.bin")); }

    bool run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // Waits at most 15 seconds; on failure the program's error output is kept in `error` for
        // the test to show.
        if (!process.waitForFinished(15000) || process.exitCode() != 0) {
            error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    bool start();
};

Scheduler& scheduler()
{
    // Built on first use and destroyed at normal process exit, which is what stops the daemon and
    // removes its folder.
    static Scheduler instance;
    return instance;
}

} // namespace

QString CupsSandbox::socketPath() const
{
    return scheduler().socketPath();
}

QByteArray CupsSandbox::rawOutput() const
{
    QFile file(scheduler().outputPath());
    // Reads what is in the file now and does not wait for jobs still printing. Before the first
    // job the file does not exist and the result is empty.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_outputStart))
        return {};
    return file.readAll();
}

bool CupsSandbox::start()
{
    Scheduler& shared = scheduler();
    // `tried` is set before the attempt, so a failed start is not repeated: each later sandbox
    // gets the same error at once.
    if (!shared.tried) {
        shared.tried = true;
        shared.running = shared.start();
    }
    if (!shared.running) {
        m_error = shared.error;
        return false;
    }
    // A file that does not exist yet has size 0. If earlier jobs left 120 bytes, this sandbox
    // reads from offset 120.
    m_outputStart = QFileInfo(shared.outputPath()).size();
    return true;
}

bool Scheduler::start()
{
    const QString cupsd = QStringLiteral("/usr/sbin/cupsd");
    if (!QFileInfo::exists(cupsd) || !QFileInfo::exists(QStringLiteral("/usr/sbin/lpadmin"))) {
        error = QStringLiteral("cupsd or lpadmin is not installed");
        return false;
    }
    if (::geteuid() != 0) {
        error = QStringLiteral("a private cupsd needs root here");
        return false;
    }
    QDir root(dir.path());
    // QTemporaryDir makes the folder accessible to its owner only. Others need to read and
    // traverse it, because CUPS runs filters and ordinary backends as an unprivileged user.
    QFile(dir.path())
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ReadGroup
                        | QFile::ReadOther);
    for (const char* sub : {"etc", "spool", "tmp", "cache", "state", "log", "out", "bin/backend"})
        root.mkpath(QString::fromLatin1(sub));
    QFile(root.filePath(QStringLiteral("tmp"))).setPermissions(QFile::Permissions(0x7777));
    QFile(root.filePath(QStringLiteral("out"))).setPermissions(QFile::Permissions(0x7777));

    // The system's filters and the like, plus our own backend that appends each job to a file.
    for (const QFileInfo& entry : QDir(QStringLiteral("/usr/lib/cups")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.fileName() != QLatin1String("backend"))
            QFile::link(entry.absoluteFilePath(), root.filePath(QStringLiteral("bin/") + entry.fileName()));
    }
    // Called without arguments, a backend lists its devices. For a job it gets the device URI in
    // DEVICE_URI and, as sixth argument, an optional file name; without one the data comes on
    // standard input. Stripping the "velmorafile:" scheme leaves the output path. The scheme must
    // equal the backend's file name, since CUPS finds the backend by it.
    const QByteArray backend = "#!/bin/sh\n"
                               "if [ $# -eq 0 ]; then echo 'direct velmorafile \"Unknown\" \"Test file\"'; exit 0; fi\n"
                               "out=\"${DEVICE_URI#velmorafile:}\"\n"
                               "if [ -n \"$6\" ]; then cat \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";
    // A backend that only root can run is run as root, so it may write where the test says.
    if (!writeFile(root.filePath(QStringLiteral("bin/backend/velmorafile")), backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;

    // No authentication is required, also not for /admin, so lpadmin can add the queue without a
    // password prompt.
    const QByteArray conf = "Listen " + socketPath().toUtf8()
                            + "\nLogLevel warn\nBrowsing Off\nDefaultAuthType None\n"
                              "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                              "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QByteArray path = dir.path().toUtf8();
    // Everything the scheduler writes is directed into the temporary folder; only the shared data
    // files come from the system.
    const QByteArray files = "ServerRoot " + path + "/etc\nRequestRoot " + path + "/spool\nTempDir " + path + "/tmp\nCacheDir " + path
                             + "/cache\nStateDir " + path + "/state\nErrorLog " + path + "/log/error_log\nAccessLog " + path
                             + "/log/access_log\nPageLog " + path + "/log/page_log\nServerBin " + path + "/bin\nDataDir /usr/share/cups\n";
    if (!writeFile(root.filePath(QStringLiteral("etc/cupsd.conf")), conf)
        || !writeFile(root.filePath(QStringLiteral("etc/cups-files.conf")), files)) {
        error = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }

    QProcess daemon;
    daemon.setProgram(cupsd);
    // With -f cupsd stays in the foreground, so `pid` remains the scheduler's own. If it forked
    // into the background, the destructor would signal a process that had already ended.
    daemon.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("etc/cupsd.conf")), QStringLiteral("-s"),
                         root.filePath(QStringLiteral("etc/cups-files.conf"))});
    if (!daemon.startDetached(&pid)) {
        error = QStringLiteral("cupsd did not start");
        return false;
    }
    // A successful launch does not mean cupsd is listening yet, so its socket is awaited for up to
    // 100 × 50 ms, 5 seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(socketPath()); ++i)
        QThread::msleep(50);
    if (!QFileInfo::exists(socketPath())) {
        error = QStringLiteral("cupsd did not open its socket");
        return false;
    }
    qputenv("CUPS_SERVER", socketPath().toUtf8());
    // Placed after -p, -E enables the queue and makes it accept jobs; before it, the same option
    // would ask for encryption.
    return run(QStringLiteral("/usr/sbin/lpadmin"),
               {QStringLiteral("-h"), socketPath(), QStringLiteral("-p"), QStringLiteral("velmora-raw"), QStringLiteral("-E"), QStringLiteral("-v"),
                QStringLiteral("velmorafile:") + root.filePath(QStringLiteral("out/raw.bin")), QStringLiteral("-m"), QStringLiteral("raw")});
}

} // namespace testing_support
