/*
 * Decides whether a start uses hardware or software rendering and stores a software choice in the
 * user registry. chooseGraphicsMode looks for an entry with the executable's name and, if there is
 * none, takes a feature level from the override or the probe and writes an entry when the level is
 * too low. That result asks the caller to restart, since enableSoftwareRendering has to come
 * before the application object, and settleAfterRestart stops this from repeating. The decision
 * reaches the outside only through GraphicsEnvironment, so it can run on substitutes.
 */
#include "runner/graphics_mode.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QStandardPaths>
#include <QSurfaceFormat>

namespace runner {

namespace {

QString entryPath(int number)
{
    return QString::fromLatin1(kDirect3DKey) + QStringLiteral("/Application") + QString::number(number);
}

// Pads to four hex digits: level 0 becomes "0x0000".
QString levelText(int level)
{
    return QStringLiteral("0x%1").arg(level, 4, 16, QLatin1Char('0'));
}

} // namespace

// Walks the slots upwards and stops at the first whose Name matches, ignoring case. With
// Application0 and Application2 taken by other programs, firstFree is 1; it stays empty when every
// slot is taken.
EntryLookup findDirect3DEntry(const UserRegistry& registry, const QString& fileName)
{
    EntryLookup lookup;
    if (!registry.keyExists(QString::fromLatin1(kDirect3DKey))) {
        lookup.firstFree = 0;
        return lookup;
    }
    const QString wanted = fileName.toLower();
    for (int n = 0; n < kEntrySlots; ++n) {
        const QString path = entryPath(n);
        if (!registry.keyExists(path)) {
            if (!lookup.firstFree)
                lookup.firstFree = n;
            // A gap does not end the scan, because the matching entry may sit in a higher slot.
            continue;
        }
        const auto name = registry.value(path, QStringLiteral("Name"));
        if (!name || name->typeId() != QMetaType::QString || name->toString().toLower() != wanted)
            continue;
        const auto marker = registry.value(path, QString::fromLatin1(kSoftwareMarker));
        bool ok = false;
        // The INI store hands the marker back as text and the memory store as a number; toUInt
        // reads both. A missing, unreadable or different marker makes the entry foreign.
        const uint value = marker ? marker->toUInt(&ok) : 0;
        lookup.entry = ok && value == 1 ? Direct3DEntry::ownEntry : Direct3DEntry::foreignEntry;
        return lookup;
    }
    return lookup;
}

// The marker goes last and a failed write skips the rest, so an entry that got its Name but no
// marker counts as foreign, not as our own.
bool writeSoftwareRenderingEntry(UserRegistry& registry, const QString& fileName, int number)
{
    const QString path = entryPath(number);
    return registry.setValue(path, QStringLiteral("Name"), fileName)
           && registry.setValue(path, QStringLiteral("D3DBehaviors"), QStringLiteral("ForceWARP=1"))
           && registry.setValue(path, QString::fromLatin1(kSoftwareMarker), 1);
}

// Both "0xA100" and "a100" give 41216, while "a1 00" stops at the space and gives 161.
int parseAssumedLevel(const QString& text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    qint64 value = 0;
    for (QChar c : digits) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (d < 0)
            break;
        value = value * 16 + d;
        // Checking after each digit keeps the value under 2^36, so text of any length cannot
        // overflow the 64-bit sum.
        if (value > 0xffffffffLL) // wider than the level type: saturate as the C reader does
            return int(0x7fffffff);
    }
    // Values from 0x80000000 to 0xffffffff are capped here; a plain cast would turn them negative
    // and so below every level.
    return int(std::min<qint64>(value, 0x7fffffff));
}

GraphicsMode chooseGraphicsMode(const QString& fileName, const GraphicsEnvironment& env)
{
    if (fileName.isEmpty() || !env.registry)
        return GraphicsMode::hardware;
    const EntryLookup lookup = findDirect3DEntry(*env.registry, fileName);
    if (lookup.entry == Direct3DEntry::ownEntry)
        return GraphicsMode::software;
    // Somebody else's entry is respected: it is neither overwritten nor followed by a probe.
    if (lookup.entry == Direct3DEntry::foreignEntry)
        return GraphicsMode::hardware;

    int level = 0;
    // A set override replaces the probe even when its text is unreadable; that counts as level 0
    // and leads to the software branch.
    const auto assumed = env.assumedLevel ? env.assumedLevel() : std::nullopt;
    if (assumed)
        level = parseAssumedLevel(*assumed);
    else if (env.probeFeatureLevel)
        level = env.probeFeatureLevel();
    if (level >= kLowestHardwareLevel)
        return GraphicsMode::hardware;

    // With no free slot or a refused write the start stays on hardware, since a restart would find
    // no entry of ours.
    if (lookup.firstFree && writeSoftwareRenderingEntry(*env.registry, fileName, *lookup.firstFree)) {
        if (env.log)
            env.log(QStringLiteral("feature level %1: software rendering set (Application%2)").arg(levelText(level)).arg(*lookup.firstFree));
        return GraphicsMode::softwareJustSet;
    }
    if (env.log)
        env.log(QStringLiteral("feature level %1: software rendering could not be set").arg(levelText(level)));
    return GraphicsMode::hardware;
}

GraphicsMode settleAfterRestart(GraphicsMode mode, bool restartedForSoftware, const GraphicsEnvironment& env)
{
    if (mode != GraphicsMode::softwareJustSet || !restartedForSoftware)
        return mode;
    if (env.log)
        env.log(QStringLiteral("software rendering did not take effect after a restart: not restarting again"));
    return GraphicsMode::hardware;
}

QString graphicsLogLine(const QDateTime& localTime, const QString& exe, const QString& message)
{
    return localTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + exe + QStringLiteral(": ") + message;
}

QString graphicsLogPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QDir(base).filePath(QStringLiteral("Velmora/graphics.log"));
}

void appendGraphicsLog(const QString& message)
{
    const QString path = graphicsLogPath();
    if (path.isEmpty())
        return;
    // Opening a file for appending creates the file but not its folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    file.write((graphicsLogLine(QDateTime::currentDateTime(), executableFileName(), message) + u'\n').toLocal8Bit());
}

QString executableFileName()
{
    // Before the application object exists Qt cannot tell the program's path, so the process link
    // is read instead.
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(path).fileName();
}

// Takes the highest threshold the version reaches, with 4.6 counted as 46. Desktop 3.3 gives
// 0xa100, the lowest level that keeps hardware, while 3.2 gives 0xa000 and leads to software;
// OpenGL ES needs 3.0 for 0xa100.
int featureLevelForOpenGl(int major, int minor, bool gles)
{
    const int version = major * 10 + minor;
    if (gles) {
        if (version >= 31)
            return 0xb000;
        if (version >= 30)
            return 0xa100;
        if (version >= 20)
            return 0x9300;
        return version > 0 ? 0x9100 : 0;
    }
    if (version >= 45)
        return 0xb100;
    if (version >= 41)
        return 0xb000;
    if (version >= 33)
        return 0xa100;
    if (version >= 30)
        return 0xa000;
    if (version >= 21)
        return 0x9300;
    if (version >= 20)
        return 0x9200;
    return version > 0 ? 0x9100 : 0;
}

int probeOpenGlFeatureLevel()
{
    // Ask for the newest core profile the driver offers; it answers with what it really has.
    QSurfaceFormat format;
    format.setVersion(4, 6);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create()) {
        // If the core profile request is refused, the default format gets a second try before the
        // answer is 0.
        context.setFormat(QSurfaceFormat());
        if (!context.create())
            return 0;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return 0;
    // After creation the context reports the format it really got, which may differ from the 4.6
    // asked for.
    const QSurfaceFormat actual = context.format();
    const int level = featureLevelForOpenGl(actual.majorVersion(), actual.minorVersion(), context.isOpenGLES());
    // The surface is destroyed before the context, being declared later, so the context must let
    // go of it first.
    context.doneCurrent();
    return level;
}

// Keeps a pointer to the registry, which must outlive the returned environment.
GraphicsEnvironment systemGraphicsEnvironment(UserRegistry& registry)
{
    GraphicsEnvironment env;
    env.registry = &registry;
    env.log = appendGraphicsLog;
    env.probeFeatureLevel = probeOpenGlFeatureLevel;
    env.assumedLevel = []() -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet("VELMORA_GRAPHICS_ASSUME_LEVEL"))
            return std::nullopt;
        return qEnvironmentVariable("VELMORA_GRAPHICS_ASSUME_LEVEL");
    };
    return env;
}

void enableSoftwareRendering()
{
    // Mesa picks its software rasterizer from this variable; Qt prefers software OpenGL too.
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
}

bool softwareRendererLoaded()
{
    // A restarted process inherits the variable but not the attribute, so both are needed to show
    // that enableSoftwareRendering ran in this process.
    return qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1") && QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL);
}

} // namespace runner
