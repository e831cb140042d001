// What every driver needs under libFuzzer (the engine build, scripts/fuzz): the application
// object the drivers' Qt classes expect, and the driver's built-in seeds written out for the
// engine, which reads seeds only from folders.
//
// With VELMORA_FUZZ_BUILTIN_SEEDS=<folder> in the environment, the built-in seeds are written
// there (as builtin-<sha1>) before the engine starts reading its corpus.

#include "fuzz.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Lives for the whole process, as the engine calls the driver until it exits.
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    (void)application;
    const QString folder = qEnvironmentVariable("VELMORA_FUZZ_BUILTIN_SEEDS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const QByteArray& seed : fuzz::builtinSeeds()) {
            const QString hash = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
            QFile file(QDir(folder).filePath(QStringLiteral("builtin-") + hash));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
                std::fprintf(stderr, "fuzz: cannot write a built-in seed to %s\n", qPrintable(folder));
                std::exit(2);
            }
        }
    }
    return 0;
}

namespace fuzz {

void fail(const char* what)
{
    std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
    std::abort(); // the engine keeps the input as a crash
}

} // namespace fuzz
