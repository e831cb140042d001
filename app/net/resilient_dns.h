#pragma once

#include "base/async.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace net {

class TlsTrust;
struct DnsState;

/// The addresses of a JSON DNS-over-HTTPS answer: every "Answer" entry of type 1 (A) whose
/// "data" is an address. Not an object or no "Answer" list: empty. Text that is not JSON throws.
[[nodiscard]] QList<QHostAddress> parseDohAnswer(const QByteArray& text);

/// IPv4 addresses first, then the others, each group in the order given.
[[nodiscard]] QList<QHostAddress> ipv4First(const QList<QHostAddress>& addresses);

/// Host-name resolution that survives a broken system resolver: a cache (fresh 5 minutes, usable
/// 24 hours), the system resolver with a 3 s limit (skipped for 10 minutes after it failed a
/// host), then DNS over HTTPS to two resolvers addressed by IP literal. Failures are `HttpError`s.
class ResilientDns final {
public:
    using SystemLookup = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;

    struct Settings {
        /// The system resolver; `QHostInfo` when empty.
        SystemLookup systemLookup;
        /// Full URLs of the DNS-over-HTTPS endpoints, tried in order.
        QStringList dohEndpoints;
        /// Roots for the DNS-over-HTTPS connections; the application's shared store when empty.
        std::shared_ptr<TlsTrust> trust;
    };

    static constexpr qint64 kSystemDeadlineMs = 3000;
    static constexpr qint64 kDohDeadlineMs = 5000;
    static constexpr qint64 kDohConnectTimeoutMs = 4000;
    static constexpr qint64 kFreshMs = 5 * 60 * 1000;
    static constexpr qint64 kUsableMs = 24 * 60 * 60 * 1000;
    static constexpr qint64 kSystemSkipMs = 10 * 60 * 1000;

    explicit ResilientDns(Settings settings);
    ~ResilientDns();

    /// The shared resolver of the application, with the build's DNS-over-HTTPS endpoints.
    static ResilientDns& instance();
    /// The endpoints the build was configured with.
    static QStringList defaultDohEndpoints();

    /// The host's addresses, IPv4 first. An IP literal is answered as itself.
    QCoro::Task<QList<QHostAddress>> resolve(QString host);

    /// Drops cached answers and failure marks (tests, or after the network changed).
    void forget();

private:
    std::shared_ptr<DnsState> m_state;
    core::SingleFlight<QString, QList<QHostAddress>> m_inFlight;
};

} // namespace net
