#pragma once

// Shared pieces of the update tests: an Ed25519 key pair made for the test, feeds built around a
// signed package, and a scripted HTTP server whose answer the test writes piece by piece.

#include "domain/updates/update_feed.h"
#include "support/run_task.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

namespace updates_test {

/// A task started now whose outcome the test looks at later.
template <typename T>
struct Started {
    std::shared_ptr<testing_support::detail::Outcome<T>> outcome = std::make_shared<testing_support::detail::Outcome<T>>();
    explicit Started(QCoro::Task<T> task) { (void)testing_support::detail::capture(std::move(task), outcome); }
    [[nodiscard]] bool done() const { return outcome->done; }
    /// The failure as `E`, when it is one.
    template <typename E>
    [[nodiscard]] std::optional<E> failure() const
    {
        if (!outcome->error)
            return std::nullopt;
        try {
            std::rethrow_exception(outcome->error);
        } catch (const E& error) {
            return error;
        } catch (...) {
            return std::nullopt;
        }
    }
};

/// A fresh Ed25519 key pair.
class SigningKey {
public:
    SigningKey()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free)
    {
    }

    /// The public key as base64 of its 32 bytes.
    [[nodiscard]] QString publicKey() const
    {
        unsigned char raw[32];
        size_t length = sizeof(raw);
        EVP_PKEY_get_raw_public_key(m_key.get(), raw, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(length)).toBase64());
    }

    /// The signature of `bytes` as raw bytes.
    [[nodiscard]] QByteArray signRaw(const QByteArray& bytes) const
    {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        unsigned char signature[64];
        size_t length = sizeof(signature);
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key.get());
        EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        EVP_MD_CTX_free(context);
        return QByteArray(reinterpret_cast<const char*>(signature), static_cast<qsizetype>(length));
    }

    [[nodiscard]] QString sign(const QByteArray& bytes) const { return QString::fromLatin1(signRaw(bytes).toBase64()); }

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key;
};

/// Installer bytes of a size, with a recognisable pattern.
inline QByteArray packageBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return bytes;
}

struct FeedItem {
    QString version;
    QString url;
    qint64 length = 0;
    QString signature;
    QString os;
    QString arguments;
    QString notes;
};

/// An appcast with the items in the given order.
inline QString appcast(const std::vector<FeedItem>& items)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                                  "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>\n");
    for (const FeedItem& item : items) {
        text += QStringLiteral("<item><title>Sürüm %1</title><sparkle:version>%1</sparkle:version>").arg(item.version);
        if (!item.os.isEmpty())
            text += QStringLiteral("<sparkle:os>%1</sparkle:os>").arg(item.os);
        if (!item.notes.isEmpty())
            text += QStringLiteral("<description>%1</description>").arg(item.notes);
        text += QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"application/octet-stream\" sparkle:edSignature=\"%3\"")
                    .arg(item.url)
                    .arg(item.length)
                    .arg(item.signature);
        if (!item.arguments.isEmpty())
            text += QStringLiteral(" sparkle:installerArguments=\"%1\"").arg(item.arguments);
        text += QStringLiteral("/></item>\n");
    }
    return text + QStringLiteral("</channel></rss>\n");
}

/// An HTTP server on 127.0.0.1 driven by the test on the event loop: each connection's request
/// is read, then the test writes the head and the body in pieces and may close the connection.
class ScriptedServer final : public QObject {
public:
    ScriptedServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_sockets.push_back(socket);
                m_requests.push_back(QByteArray());
                const std::size_t index = m_requests.size() - 1;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] { m_requests[index] += socket->readAll(); });
            }
        });
    }

    [[nodiscard]] QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    /// Requests whose head has fully arrived.
    [[nodiscard]] int requestCount() const
    {
        int count = 0;
        for (const QByteArray& request : m_requests)
            count += request.contains("\r\n\r\n") ? 1 : 0;
        return count;
    }
    [[nodiscard]] QByteArray request(int index) const { return m_requests.at(static_cast<std::size_t>(index)); }

    /// The answer's head on the latest connection; a negative length leaves Content-Length out.
    void head(qint64 contentLength, int status = 200)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/octet-stream\r\n";
        if (contentLength >= 0)
            text += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
        text += "Connection: close\r\n\r\n";
        write(text);
    }
    void write(const QByteArray& bytes)
    {
        if (QTcpSocket* socket = latest()) {
            socket->write(bytes);
            socket->flush();
        }
    }
    void close()
    {
        if (QTcpSocket* socket = latest())
            socket->disconnectFromHost();
    }

private:
    QTcpSocket* latest() const { return m_sockets.empty() ? nullptr : m_sockets.back().data(); }

    QTcpServer m_server;
    std::vector<QPointer<QTcpSocket>> m_sockets;
    std::vector<QByteArray> m_requests;
};

} // namespace updates_test
