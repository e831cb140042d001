#pragma once

#include <QString>

#include <optional>

namespace net {

/// Masks secrets in a text meant for a log or a trace: bearer tokens, JSON web tokens and the
/// values of token, password, code, key and secret parameters.
[[nodiscard]] QString redactSecrets(QString text);

/// The opt-in trace of cloud requests (environment variable "VELMORA_NETWORK_DIAGNOSTICS" = "1"):
/// one line per phase of a request, with the path's identifiers and query left out.
class NetworkTrace final {
public:
    struct Settings {
        bool enabled = false;
        QString filePath;
    };

    NetworkTrace(QString method, const QString& path);

    /// Appends one line for the phase (with the failure's reason when given); every failure of
    /// the trace is ignored.
    void mark(const QString& phase, std::optional<int> status = std::nullopt, const QString& reason = {});

    [[nodiscard]] quint64 id() const { return m_id; }
    /// The path's pattern, worked out when the first line is written (or when asked for): the
    /// trace is off unless asked for, and masking the path costs more than the rest of a request.
    [[nodiscard]] const QString& pattern() const;

    /// The path up to "?", identifiers (20+ hex digits or hyphens, six-digit codes) as ":id"/":code".
    [[nodiscard]] static QString pathPattern(const QString& path);
    /// Where and whether the trace is written (from the environment, read once).
    [[nodiscard]] static Settings settings();
    /// Replaces the settings (tests); nullopt returns to the environment's.
    static void overrideSettings(std::optional<Settings> settings);
    /// The default file: a per-user folder, named after the executable's file name.
    [[nodiscard]] static QString defaultFilePath();

    static constexpr qint64 kMaxBytes = 1024 * 1024;

private:
    quint64 m_id;
    qint64 m_startedMs;
    QString m_method;
    QString m_path;
    mutable std::optional<QString> m_pattern;
};

} // namespace net
