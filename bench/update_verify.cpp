// Verifying a downloaded 100 MB installer as the update does it (the file read back, its size
// checked, the Ed25519 signature over all of it checked on a background worker), against
// `sha256sum` of the same file in the same run. Target: a ratio (ours / sha256sum) of at most 1.2.

#include "domain/updates/installer_download.h"

#include "support/ratio_reporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace {

// Measures how long the application's installer check takes on a generated file, next to the
// sha256sum program reading the same file. package() writes the file once, signs it with a fresh
// Ed25519 key and keeps path, signature and public key for both benchmarks. verifyOnce() turns the
// asynchronous check into a blocking call by running the event loop, which is why main() creates
// the QCoreApplication first.
constexpr qint64 kSize = 100LL * 1000 * 1000;

struct Package {
    QTemporaryDir dir;
    QString path;
    QString signature;
    QString publicKey;
};

const Package& package()
{
    // The static owner keeps the temporary directory alive until exit; destroying it earlier would
    // delete the file under the benchmarks.
    static const auto made = [] {
        auto p = std::make_unique<Package>();
        p->path = p->dir.filePath(QStringLiteral("velmora-setup.exe"));
        QByteArray bytes(kSize, Qt::Uninitialized);
        // A xorshift generator with a fixed start gives the same bytes on each run. The start must
        // not be zero, or the state would stay zero.
        quint64 state = 0x9E3779B97F4A7C15ULL;
        // kSize is a multiple of 8, so 12,500,000 steps fill the uninitialized buffer to its last
        // byte.
        for (qint64 i = 0; i + 8 <= kSize; i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(bytes.data() + i, &state, 8);
        }
        QFile file(p->path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        // Closing flushes the data, so the later readers, one of them another process, find the
        // whole file.
        file.close();
        EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        unsigned char raw[32];
        size_t rawLength = sizeof(raw);
        EVP_PKEY_get_raw_public_key(key, raw, &rawLength);
        p->publicKey = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), 32).toBase64());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t signatureLength = sizeof(signature);
        // Ed25519 does its own hashing, so the digest argument stays null and the message is
        // signed in a single call, not in updates.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, signature, &signatureLength, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<size_t>(bytes.size()));
        EVP_MD_CTX_free(context);
        EVP_PKEY_free(key);
        p->signature = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature), 64).toBase64());
        return p;
    }();
    return *made;
}

/// Runs the verification on the event loop until it ends; false when it refused the file.
bool verifyOnce(const Package& p)
{
    bool done = false;
    bool verified = false;
    // State is passed as parameters, which the coroutine keeps in its own frame. An exception from
    // the check counts as a refusal, and finished is set on both paths, or the loop below would
    // never end.
    auto run = [](const Package& pkg, bool* finished, bool* ok) -> QCoro::Task<> {
        try {
            auto checking = domain::verifyInstallerFile(pkg.path, kSize, pkg.signature, pkg.publicKey);
            co_await std::move(checking);
            *ok = true;
        } catch (...) {
            *ok = false;
        }
        *finished = true;
    };
    auto task = run(p, &done, &verified);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return verified;
}

void BM_VerifyInstaller100MB(benchmark::State& state)
{
    const Package& p = package();
    for (auto _ : state) {
        if (!verifyOnce(p))
            state.SkipWithError("the package did not verify");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
// Real time is needed because the work happens on a background worker; the CPU time of this thread
// would miss it.
BENCHMARK(BM_VerifyInstaller100MB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Sha256sum100MB(benchmark::State& state)
{
    const Package& p = package();
    for (auto _ : state) {
        QProcess process;
        // Starting the process is part of the measured time, as is waiting for it to exit.
        process.start(QStringLiteral("sha256sum"), {p.path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            state.SkipWithError("sha256sum failed");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_Sha256sum100MB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    (void)package();
    return bench::runAndReportRatio(argc, argv, "verifying a 100 MB installer / sha256sum", "BM_VerifyInstaller100MB", "BM_Sha256sum100MB", 1.2);
}
