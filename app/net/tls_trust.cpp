#include "net/tls_trust.h"

#include "net/openssl_calls.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QtGlobal>

#include <mutex>
#include <optional>

namespace net {

namespace {

std::mutex platformRootsLock;
// Never destroyed at the process's end: an application object that is never deleted leaves the
// list to the process, not to a static destructor running after the plug-in.
auto* const platformRootsRead = new std::optional<QList<QSslCertificate>>;

/// The platform's roots as Qt reads them, once per application: reading them (about 140 files)
/// takes tens of milliseconds, which every hub socket client would otherwise pay again inside
/// its first socket's open deadline. The certificates belong to Qt's TLS plug-in, so the copy is
/// dropped with the application object, before the plug-in may go; without an application
/// object nothing is kept.
QList<QSslCertificate> platformRootsOnce()
{
    std::lock_guard guard(platformRootsLock);
    if (*platformRootsRead)
        return **platformRootsRead;
    QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    if (QCoreApplication::instance()) {
        *platformRootsRead = roots;
        qAddPostRoutine([] {
            std::lock_guard dropGuard(platformRootsLock);
            platformRootsRead->reset();
        });
    }
    return roots;
}

} // namespace

QList<QByteArray> pemBlocks(const QByteArray& text)
{
    static const QByteArray begin = QByteArrayLiteral("-----BEGIN CERTIFICATE-----");
    static const QByteArray end = QByteArrayLiteral("-----END CERTIFICATE-----");
    QList<QByteArray> blocks;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(begin, from);
        if (start < 0)
            break;
        const qsizetype stop = text.indexOf(end, start + begin.size());
        if (stop < 0)
            break;
        blocks.append(text.mid(start, stop + end.size() - start));
        from = stop + end.size();
    }
    return blocks;
}

QList<QByteArray> pemBlocks()
{
    return pemBlocks(QByteArray(builtinRootsPem()));
}

TlsTrust::~TlsTrust()
{
    if (m_store) // a store was made: libcrypto is open
        libcrypto().X509_STORE_free(static_cast<X509_STORE*>(m_store));
}

std::shared_ptr<TlsTrust> tlsContextWithBundledRoots(const QByteArray& extraPem, bool platformRoots)
{
    std::shared_ptr<TlsTrust> trust(new TlsTrust);
    trust->m_extraPem = extraPem;
    trust->m_platformRoots = platformRoots;
    // Without libcrypto there is no store: no root is trusted and every TLS connection fails.
    const CryptoCalls* crypto = cryptoCalls();
    if (!crypto) {
        qWarning("No root is trusted: %s", qPrintable(openSslLoadError()));
        return trust;
    }
    X509_STORE* store = crypto->X509_STORE_new();
    trust->m_store = store;
    if (platformRoots)
        crypto->X509_STORE_set_default_paths(store); // reads the platform bundle file now, its hashed directory per lookup
    QList<QByteArray> blocks = pemBlocks();
    blocks += pemBlocks(extraPem);
    for (const QByteArray& block : blocks) {
        BIO* bio = crypto->BIO_new_mem_buf(block.constData(), static_cast<int>(block.size()));
        X509* cert = bio ? crypto->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        if (cert && crypto->X509_STORE_add_cert(store, cert) == 1)
            ++trust->m_added;
        crypto->X509_free(cert);
        crypto->BIO_free(bio);
    }
    return trust;
}

QList<QSslCertificate> TlsTrust::qtCertificates() const
{
    if (!m_store)
        return {};
    QList<QSslCertificate> certificates;
    if (m_platformRoots)
        certificates = platformRootsOnce();
    QList<QByteArray> blocks = pemBlocks();
    blocks += pemBlocks(m_extraPem);
    for (const QByteArray& block : blocks) {
        const QSslCertificate certificate(block, QSsl::Pem);
        if (!certificate.isNull())
            certificates.append(certificate);
    }
    return certificates;
}

std::shared_ptr<TlsTrust> appTlsContext()
{
    static std::once_flag once;
    static std::shared_ptr<TlsTrust> shared;
    std::call_once(once, [] { shared = tlsContextWithBundledRoots(); });
    return shared;
}

} // namespace net
