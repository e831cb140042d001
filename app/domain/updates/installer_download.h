#pragma once

// Installing a release from the feed: the installer downloaded into a download folder, proved to
// be exactly the announced file (size and Ed25519 signature), and the errors that carry the
// outcome back to the update controller.

#include "domain/updates/update_feed.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <stdexcept>

namespace core {
class Clock;
} // namespace core

namespace net {
class HttpClient;
} // namespace net

namespace domain {

/// Why an update attempt failed.
enum class UpdateFailure {
    check, ///< asking the feed (or the platform's updater) failed
    network, ///< fetching the installer failed
    size, ///< the installer's size differs from the feed's
    signature, ///< the installer's signature does not verify
    install, ///< starting the installer failed
};

[[nodiscard]] QString updateFailureName(UpdateFailure failure);

/// A failed download, check or launch; `detail` is for logs only, never shown to users.
class UpdateException final : public std::runtime_error {
public:
    UpdateException(UpdateFailure failure, const QString& detail);
    [[nodiscard]] UpdateFailure failure() const { return m_failure; }
    [[nodiscard]] QString detail() const { return m_detail; }
    /// "UpdateException(network, HTTP 404)".
    [[nodiscard]] QString text() const;

private:
    UpdateFailure m_failure;
    QString m_detail;
};

/// The user stopped the download.
class UpdateCancelled final : public std::runtime_error {
public:
    UpdateCancelled();
};

/// What kind of installer a feed hands out, which decides its file name.
enum class InstallerKind {
    windowsSetup, ///< a Windows setup program: "setup.exe" by default, ".exe" always at the end
    linuxPackage, ///< this platform's installer package: the name as published, "setup.run" by default
};

/// The installer's file name from its address: the last non-empty path segment (percent-decoded)
/// with every character outside A-Z, a-z, 0-9, ".", "_" and "-" made "_".
[[nodiscard]] QString installerFileName(const QString& address, InstallerKind kind);

struct DownloadCallbacks {
    /// True once the user asked to stop; asked at every chunk.
    std::function<bool()> isCancelled;
    /// Bytes received so far and the expected total.
    std::function<void(qint64 received, qint64 total)> progress;
    /// Once, when the download is complete and the check begins.
    std::function<void()> verifying;
};

struct DownloadSettings {
    InstallerKind kind = InstallerKind::windowsSetup;
    /// The update-signing key as base64; empty: the key built into the program.
    QString publicKey;
    /// The clock of the time limits; none: `Clock::current()`.
    core::Clock* clock = nullptr;
};

inline constexpr qint64 kInstallerAnswerMs = 30000;
inline constexpr qint64 kInstallerIdleMs = 60000;

/// Downloads the release's installer into `folder` and answers the finished file once its size
/// and signature check out. Raises `UpdateException` or `UpdateCancelled`; a partial file never
/// outlives a failure.
QCoro::Task<QString> downloadVerifiedRelease(std::shared_ptr<net::HttpClient> client, QString folder, DownloadCallbacks callbacks,
                                             UpdateRelease release, DownloadSettings settings = {});

/// The update-signing public key built into the program (base64 of 32 bytes; a build setting).
[[nodiscard]] QString builtinUpdateKey();

/// Whether `signature` (base64 of 64 bytes) is the Ed25519 signature of `bytes` under `publicKey`
/// (base64 of 32 bytes). Never raises.
[[nodiscard]] bool verifyUpdateSignature(const QByteArray& bytes, const QString& signature, const QString& publicKey = builtinUpdateKey());

/// The same check on a background worker, which gets the bytes and texts and answers only yes or no.
QCoro::Task<bool> verifyUpdateSignatureOnWorker(QByteArray bytes, QString signature, QString publicKey);

/// Reads the finished download back (mapped, not copied) and checks it on a background worker:
/// raises `UpdateException` size ("Written " and the size read) or signature ("Ed25519").
QCoro::Task<> verifyInstallerFile(QString path, qint64 length, QString signature, QString publicKey);
} // namespace domain
