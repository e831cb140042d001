#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>

#include <memory>

namespace net {

/// The built-in root certificates as one text of PEM blocks, each after a comment line.
[[nodiscard]] const char* builtinRootsPem();

/// Every shortest stretch from "-----BEGIN CERTIFICATE-----" to "-----END CERTIFICATE-----".
[[nodiscard]] QList<QByteArray> pemBlocks(const QByteArray& text);
/// The built-in certificates, one PEM text each.
[[nodiscard]] QList<QByteArray> pemBlocks();

/// A set of trusted roots for TLS: the platform's store plus the built-in roots (plus, for tests
/// and special hosts, extra PEM roots). Built once and shared: parsing a bundle for every new
/// connection costs tens of milliseconds on the UI thread, installing a ready store costs little.
class TlsTrust final {
public:
    ~TlsTrust();
    TlsTrust(const TlsTrust&) = delete;
    TlsTrust& operator=(const TlsTrust&) = delete;

    /// Number of built-in or extra certificates that were accepted (rejected blocks are skipped).
    [[nodiscard]] int addedCertificates() const { return m_added; }
    /// The OpenSSL `X509_STORE*` (kept as void* so OpenSSL stays out of this header).
    [[nodiscard]] void* nativeStore() const { return m_store; }

    /// The same roots for Qt's own TLS sockets (the hub's WebSockets): the platform's when this
    /// store has them, then every built-in and extra block that loads. Nothing when no store could
    /// be made, so such a socket trusts nothing either. The platform's roots are read once per
    /// application object; the rest is parsed per call, so keep the list.
    [[nodiscard]] QList<QSslCertificate> qtCertificates() const;

private:
    friend std::shared_ptr<TlsTrust> tlsContextWithBundledRoots(const QByteArray& extraPem, bool platformRoots);
    TlsTrust() = default;

    void* m_store = nullptr;
    int m_added = 0;
    QByteArray m_extraPem;
    bool m_platformRoots = true;
};

/// A trust store with the platform's roots (unless `platformRoots` is false) and every PEM block
/// of the built-in text followed by `extraPem`; a block that does not load is skipped.
[[nodiscard]] std::shared_ptr<TlsTrust> tlsContextWithBundledRoots(const QByteArray& extraPem = {}, bool platformRoots = true);

/// The application's one shared trust store, made at the first request (reading the platform's
/// bundle takes tens of milliseconds; the update check, the first request of a start, waits for
/// the first frame).
[[nodiscard]] std::shared_ptr<TlsTrust> appTlsContext();

} // namespace net
