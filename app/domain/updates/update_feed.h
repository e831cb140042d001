#pragma once

// The update feed (an RSS "appcast" per platform) read into releases, the choice of the newest
// release for this platform, version texts compared and shown, and the installed version. Pure
// logic: no input or output.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace domain {

/// One usable item of the feed.
struct UpdateRelease {
    QString version; ///< machine version, compared with the installed version
    QString shortVersion; ///< version shown to users
    QString url; ///< address of the installer
    QString signature; ///< base64 Ed25519 signature of the installer
    QString installerArguments; ///< "" when the feed gives none
    qint64 length = 0; ///< exact size of the installer in bytes, above 0
    std::optional<QString> notes; ///< plain text, at most 1200 characters plus "…"
    std::optional<QString> os; ///< the operating system the item is meant for

    /// `installerArguments` split at white space, empty pieces dropped, in order.
    [[nodiscard]] QStringList arguments() const;

    friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

/// The running program's version.
struct InstalledVersion {
    QString version; ///< for example 2.0.5
    QString buildNumber; ///< for example 105; may be empty

    /// The comparable version text: `installedVersionKey` of the two fields.
    [[nodiscard]] QString key() const;
    /// The text shown to users: 2.0.5 (105).
    [[nodiscard]] QString label() const;

    friend bool operator==(const InstalledVersion&, const InstalledVersion&) = default;
};

/// Every usable release of the feed text, in document order; unusable items are skipped.
[[nodiscard]] std::vector<UpdateRelease> parseAppcast(const QString& feed);
/// The release to offer on the platform whose feed word is `os` ("windows", "linux"): the
/// greatest version among the items for that platform or for none; the first of equal ones.
[[nodiscard]] std::optional<UpdateRelease> newestRelease(const QString& feed, const QString& os = QStringLiteral("windows"));
/// -1 when a is older than b, 0 when they are equal, 1 when a is newer.
[[nodiscard]] int compareVersions(const QString& a, const QString& b);
/// The short form of a version shown to users: the first three parts of 2.0.5.105.
[[nodiscard]] QString displayVersion(const QString& version);
/// The installed version with its build number as one comparable text: 2.0.5.105.
[[nodiscard]] QString installedVersionKey(const QString& version, const QString& buildNumber);

/// Whether an update address may be used: https, or plain http to this computer's loopback
/// address (the local sandbox; the installer's signature is checked either way).
[[nodiscard]] bool isUpdateAddress(const QString& address);

/// The decoding of feed values: CDATA sections, or else the five named and the numeric
/// character references (exposed for tests).
[[nodiscard]] QString decodeFeedText(const QString& text);
/// Release notes markup to plain text (exposed for tests).
[[nodiscard]] std::optional<QString> releaseNotesText(const QString& decoded);

} // namespace domain
