/*
 * Keeps the folders that updates are downloaded into, starts a downloaded installer and ends the
 * program to make way for it. Making, deleting and sweeping folders start at `openDownloads`,
 * which checks the downloads folder and returns a descriptor; deletion then runs through
 * `removeEntry` relative to that descriptor. The noted attempt lives in a file beside the download
 * folders, so it outlasts the process and a later run can read or clear it. `launchInstaller`
 * passes on which program to reopen and which process to wait for, so `quitInOrder` belongs after
 * a successful launch.
 */
#include "platform/installer_host.h"

#include "base/current.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

core::CurrentSlot<InstallerHost> g_current;

// Deeper trees than this are not made by a download; the rest of such a tree is left alone.
constexpr int kMaxDepth = 64;

// Closes its descriptor at scope end, which covers the early returns and throws below. Copying is
// deleted because two owners would close the same number twice, possibly after it had been reused
// for another file.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

/// Opens the downloads folder itself (never a link to one), owned by this user, and keeps it
/// private; with `create` it is made first.
int openDownloads(const QString& root, bool create)
{
    if (root.isEmpty())
        return -1;
    if (create) {
        // `mkdir` makes one level only, so the parents must exist first; they get default
        // permissions, and only the last folder is made with 0700.
        QDir().mkpath(QFileInfo(root).absolutePath());
        // EEXIST is no failure here: the entry may be the folder from an earlier run, and the open
        // below rejects it if it is a file or a link.
        if (::mkdir(encoded(root).constData(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    const int fd = ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st { };
    // Asked of the open descriptor, not the path, so the answer is about the very folder the
    // caller goes on to use.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    // Any group or other bit triggers the reset: 0755 & 077 is 055, so such a folder is set to
    // 0700.
    if ((st.st_mode & 077) != 0)
        ::fchmod(fd, 0700);
    return fd;
}

/// Deletes the entry `name` of the folder `parent`: a folder with everything in it, anything
/// else (a file, a link) by itself. Works through descriptors, so a link is never followed.
void removeEntry(int parent, const QByteArray& name, int depth)
{
    struct stat st { };
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name.constData(), 0);
        return;
    }
    // Each level keeps one descriptor open while its children are deleted, so this also bounds how
    // many are held. The parents of a folder left here are not empty, so removing them fails and
    // they stay as well.
    if (depth >= kMaxDepth)
        return;
    const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    // On success the stream owns `fd` and `closedir` closes it; only on failure must it be closed
    // by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    // Names are gathered before anything is deleted, because changing a folder while `readdir`
    // walks it leaves open which entries are still reported.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names.push_back(child);
    }
    for (const QByteArray& child : names)
        removeEntry(::dirfd(dir), child, depth + 1);
    ::closedir(dir);
    ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

QString uniquePart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString part;
    // The array's size includes the terminating zero, hence the minus one: 62 characters, indexes
    // 0 to 61.
    for (int i = 0; i < 12; ++i)
        part += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof(kAlphabet) - 1))]);
    return part;
}

} // namespace

InstallerHost& InstallerHost::current()
{
    static LinuxInstallerHost computer;
    return g_current.get(computer);
}

InstallerHost* InstallerHost::setCurrent(InstallerHost* host)
{
    return g_current.install(host);
}

// ----- Linux ---------------------------------------------------------------------------------

LinuxInstallerHost::LinuxInstallerHost(QString downloadsFolder)
    : m_root(QDir::cleanPath(QFileInfo(downloadsFolder.isEmpty() ? defaultDownloadsFolder() : downloadsFolder).absoluteFilePath()))
{
}

QString LinuxInstallerHost::defaultDownloadsFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache/Velmora"));
    return QDir(cache).filePath(QStringLiteral("updates"));
}

QString LinuxInstallerHost::makeDownloadFolder()
{
    const Descriptor root(openDownloads(m_root, true));
    if (!root.valid())
        throw std::runtime_error("the downloads folder cannot be used: " + m_root.toStdString());
    // Only a name already taken is worth another try with a new random part; any other error, such
    // as a full disk, would repeat and ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QString::fromLatin1(kDownloadFolderPrefix) + uniquePart();
        // `mkdirat` fails on an existing entry, so success proves the folder is new and empty.
        if (::mkdirat(root.get(), encoded(name).constData(), 0700) == 0)
            return QDir(m_root).filePath(name);
        if (errno != EEXIST)
            break;
    }
    throw std::runtime_error("a download folder cannot be made in " + m_root.toStdString());
}

void LinuxInstallerHost::deleteDownloadFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // A path ending in a slash has an empty file name, fails the prefix test below and deletes
    // nothing.
    const QString name = info.fileName();
    // Only a download folder directly inside the downloads folder.
    if (QDir::cleanPath(info.absolutePath()) != m_root || !name.startsWith(QLatin1String(kDownloadFolderPrefix)))
        return;
    const Descriptor root(openDownloads(m_root, false));
    if (!root.valid())
        return;
    struct stat st { };
    if (::fstatat(root.get(), encoded(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
        return;
    removeEntry(root.get(), encoded(name), 0);
}

void LinuxInstallerHost::removeOldDownloadFolders()
{
    const Descriptor root(openDownloads(m_root, false));
    if (!root.valid())
        return;
    // `fdopendir` takes over the descriptor it is given, so it gets a duplicate; `root` must stay
    // open for the checks and for the deletions after `closedir`.
    const int listing = ::dup(root.get());
    if (listing < 0)
        return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    std::vector<QByteArray> folders;
    const QByteArray prefix(kDownloadFolderPrefix);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        struct stat st { };
        if (::fstatat(root.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(name);
    }
    ::closedir(dir);
    for (const QByteArray& name : folders)
        removeEntry(root.get(), name, 0);
}

void LinuxInstallerHost::launchInstaller(const QString& file, const QStringList& arguments)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw std::runtime_error("the installer is missing: " + file.toStdString());
    // The package came as data; it runs for this user only.
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw std::runtime_error("the installer cannot be made executable: " + file.toStdString());
    QProcess process;
    process.setProgram(info.absoluteFilePath());
    process.setArguments(arguments);
    process.setWorkingDirectory(info.absolutePath());
    // The installer reopens the program once this process has ended and the program is replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without a target set beforehand, this program's own file and process id are used. The values
    // go into the child's environment only and replace inherited ones of the same name.
    const RestartTarget target = m_restart.value_or(RestartTarget {QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid()});
    environment.insert(QString::fromLatin1(kRestartProgramVariable), target.program);
    environment.insert(QString::fromLatin1(kRestartPidVariable), QString::number(target.pid));
    process.setProcessEnvironment(environment);
    if (!process.startDetached())
        throw std::runtime_error("the installer cannot be started: " + file.toStdString());
}

std::optional<QString> LinuxInstallerHost::attemptedVersion()
{
    QFile note(QDir(m_root).filePath(QString::fromLatin1(kAttemptFileName)));
    if (!note.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A version is one short line; anything longer is not a note of ours.
    const QByteArray bytes = note.read(65);
    // Trimming comes before the newline test, so the newline written by `noteAttempt` does not
    // count: "1.4.0\n" yields "1.4.0". The 65th byte is read only to notice an overlong note; with
    // its newline, a version may take up to 63 bytes.
    const QString version = QString::fromUtf8(bytes).trimmed();
    if (bytes.size() > 64 || version.isEmpty() || version.contains(QLatin1Char('\n')))
        return std::nullopt;
    return version;
}

void LinuxInstallerHost::noteAttempt(const QString& version)
{
    const Descriptor root(openDownloads(m_root, true));
    if (!root.valid())
        return;
    // Written to a temporary file and renamed on commit, so a crash midway leaves the earlier note
    // instead of half a new one.
    QSaveFile note(QDir(m_root).filePath(QString::fromLatin1(kAttemptFileName)));
    if (note.open(QIODevice::WriteOnly)) {
        note.write(version.trimmed().toUtf8() + '\n');
        note.commit();
    }
}

void LinuxInstallerHost::clearAttempt()
{
    const Descriptor root(openDownloads(m_root, false));
    if (root.valid())
        ::unlinkat(root.get(), kAttemptFileName, 0);
}

// ----- quitting ----------------------------------------------------------------------------------

void quitInOrder()
{
    // Returns before any window has closed; the queued call needs a running event loop.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // On the next turn, outside whatever called: close the windows, then leave the event loop.
    QMetaObject::invokeMethod(
        app,
        [] {
            // Without widgets there are no windows to close, and the exit alone follows. A window
            // that refuses to close does not stop the exit either.
            if (qobject_cast<QApplication*>(QCoreApplication::instance()))
                QApplication::closeAllWindows();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

} // namespace platform
