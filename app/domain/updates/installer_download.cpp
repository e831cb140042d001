/*
 * Fetches an update installer over HTTP and gives it its final name only after its size and
 * Ed25519 signature match the release. downloadVerifiedRelease streams the answer into a ".part"
 * file, counts the bytes against the announced length, then lets verifyInstallerFile read that
 * file back on a worker before the rename. The request and its time limits share one cancellation
 * token, so an expired timer surfaces as an exception from the pending open or read. A failure
 * removes the partial file and leaves as UpdateException or UpdateCancelled; other exception types
 * are turned into a network failure.
 */
#include "domain/updates/installer_download.h"

#include "base/clock.h"
#include "base/dropped_failure.h"
#include "base/timer.h"
#include "net/http_client.h"
#include "net/openssl_calls.h"
#include "platform/mapped_file.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#ifndef VELMORA_UPDATE_PUBLIC_KEY
#define VELMORA_UPDATE_PUBLIC_KEY ""
#endif

namespace domain {

namespace {

/// A time limit on the clock that cancels an exchange when it passes, and remembers that it did.
class ExchangeLimit final {
public:
    // Nothing runs until restart() is called. The token has to be the one the request carries, or
    // expiry would leave the exchange waiting.
    ExchangeLimit(core::CancellationTokenPtr cancel, core::Clock* clock)
        : m_timer(std::make_unique<core::Timer>(nullptr, clock))
        , m_expired(std::make_shared<bool>(false))
    {
        // The lambda holds its own shares of the token and the flag instead of `this`; with the
        // timer as context, the connection ends when the timer does.
        QObject::connect(m_timer.get(), &core::Timer::timeout, m_timer.get(), [cancel, expired = m_expired] {
            *expired = true;
            // The flag is set before this call, so code woken by the cancellation already finds
            // expired() true and can report a timeout.
            cancel->cancel();
        });
    }
    void restart(qint64 ms) { m_timer->startOnce(ms); }
    void stop() { m_timer->stop(); }
    [[nodiscard]] bool expired() const { return *m_expired; }

private:
    std::unique_ptr<core::Timer> m_timer;
    std::shared_ptr<bool> m_expired;
};

QString textOf(const std::exception& error)
{
    if (const auto* http = dynamic_cast<const net::HttpError*>(&error))
        return http->detail();
    return QString::fromUtf8(error.what());
}

// Rethrows the failure to sort it by type: the two update exceptions pass unchanged, so a size or
// signature failure keeps its kind, and the rest become network failures. The pointer must not be
// null; callers test it first.
[[noreturn]] void raiseAsNetwork(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException&) {
        throw;
    } catch (const UpdateCancelled&) {
        throw;
    } catch (const std::exception& error) {
        throw UpdateException(UpdateFailure::network, textOf(error));
    } catch (...) {
        throw UpdateException(UpdateFailure::network, QStringLiteral("unknown error"));
    }
}

QByteArray decodeBase64(const QString& text, bool* ok)
{
    const QString trimmed = text.trimmed();
    for (const QChar c : trimmed) {
        // Checked before toLatin1(), which would replace characters it cannot represent instead of
        // reporting them.
        if (c.unicode() > 127) {
            *ok = false;
            return {};
        }
    }
    // Standard base64 only, as OpenSSL and strict decoders read it: padded to whole groups of four,
    // with nothing that encodes differently (Qt alone would also take the text without its padding).
    const QByteArray encoded = trimmed.toLatin1();
    // The decoded bytes are encoded again and compared with the input. "QR==" carries stray bits
    // after the byte "A", and "A" encodes as "QQ==", so that spelling is refused.
    const auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    *ok = static_cast<bool>(result) && encoded.size() % 4 == 0 && result.decoded.toBase64() == encoded;
    return *ok ? result.decoded : QByteArray();
}

} // namespace

QString updateFailureName(UpdateFailure failure)
{
    switch (failure) {
    case UpdateFailure::check:
        return QStringLiteral("check");
    case UpdateFailure::network:
        return QStringLiteral("network");
    case UpdateFailure::size:
        return QStringLiteral("size");
    case UpdateFailure::signature:
        return QStringLiteral("signature");
    case UpdateFailure::install:
        return QStringLiteral("install");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// The two-argument arg() fills both places in one pass, so a "%1" inside the detail text stays as
// it is.
UpdateException::UpdateException(UpdateFailure failure, const QString& detail)
    : std::runtime_error(QStringLiteral("UpdateException(%1, %2)").arg(updateFailureName(failure), detail).toStdString())
    , m_failure(failure)
    , m_detail(detail)
{
}

QString UpdateException::text() const
{
    // what() was stored as UTF-8 by toStdString(), so reading it as UTF-8 keeps non-ASCII details
    // intact.
    return QString::fromUtf8(what());
}

UpdateCancelled::UpdateCancelled()
    : std::runtime_error("UpdateCancelled")
{
}

QString installerFileName(const QString& address, InstallerKind kind)
{
    const QUrl url(address);
    QString segment;
    // Split while still percent-encoded, so an encoded slash does not count as a separator.
    // "/dl/App%20Setup%2F2" gives the segment "App%20Setup%2F2", then "App Setup/2", then
    // "App_Setup_2", and for Windows "App_Setup_2.exe".
    for (const QString& piece : url.path(QUrl::FullyEncoded).split(QLatin1Char('/'))) {
        if (!piece.isEmpty())
            segment = piece;
    }
    QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    // Runs after the decoding, so slashes, backslashes or colons that were hidden by
    // percent-encoding also become "_" and the result stays a single file name.
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    if (kind == InstallerKind::windowsSetup) {
        if (name.isEmpty())
            name = QStringLiteral("setup.exe");
        // The added suffix also turns "." and ".." into ordinary names here, which is why only the
        // other kind tests for them below.
        if (!name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            name += QStringLiteral(".exe");
        return name;
    }
    // "." and ".." would name the folder itself or the one above it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("setup.run");
    return name;
}

QString builtinUpdateKey()
{
    return QStringLiteral(VELMORA_UPDATE_PUBLIC_KEY);
}

bool verifyUpdateSignature(const QByteArray& bytes, const QString& signature, const QString& publicKey)
{
    bool signatureOk = false;
    bool keyOk = false;
    const QByteArray sig = decodeBase64(signature, &signatureOk);
    const QByteArray key = decodeBase64(publicKey, &keyOk);
    // The raw pointers go to OpenSSL next, so the Ed25519 sizes are settled first: 64 bytes of
    // signature, 32 of key.
    if (!signatureOk || !keyOk || sig.size() != 64 || key.size() != 32)
        return false;
    const net::CryptoCalls* crypto = net::cryptoCalls();
    if (!crypto)
        return false; // nothing can be verified, so nothing is trusted
    EVP_PKEY* pkey = crypto->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                                                         static_cast<size_t>(key.size()));
    if (!pkey)
        return false;
    EVP_MD_CTX* context = crypto->EVP_MD_CTX_new();
    bool verified = false;
    // Ed25519 as RFC 8032 defines it: the whole message, no pre-hashing, no context.
    if (context && crypto->EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1) {
        // Only 1 means verified; OpenSSL answers 0 or a negative number for a mismatch or an
        // error, so a plain truth test would accept errors.
        verified = crypto->EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(sig.constData()), static_cast<size_t>(sig.size()),
                                            reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()))
                   == 1;
    }
    // Both objects are freed on every path that gets here, including a failed context allocation:
    // freeing a null context does nothing.
    crypto->EVP_MD_CTX_free(context);
    crypto->EVP_PKEY_free(pkey);
    return verified;
}

// The parameters are taken by value because the coroutine and its worker may outlive the caller's
// own strings and bytes.
QCoro::Task<bool> verifyUpdateSignatureOnWorker(QByteArray bytes, QString signature, QString publicKey)
{
    try {
        QFuture<bool> future = QtConcurrent::run([bytes = std::move(bytes), signature = std::move(signature), publicKey = std::move(publicKey)] {
            return verifyUpdateSignature(bytes, signature, publicKey);
        });
        co_return co_await future;
    } catch (...) {
        core::logDroppedFailure(u"signature check");
        co_return false; // a failing worker proves nothing
    }
}

QCoro::Task<> verifyInstallerFile(QString path, qint64 length, QString signature, QString publicKey)
{
    // The worker reads the file back itself, as one read-only mapping rather than a heap copy,
    // so neither the reading nor the check holds up the event loop; it answers only the size it
    // found and whether the signature verified.
    struct Checked {
        // These defaults describe a file that failed: size 0 and not verified, until the worker's
        // answer replaces them.
        qint64 size = 0;
        bool verified = false;
    };
    Checked checked;
    try {
        QFuture<Checked> future = QtConcurrent::run([path, length, signature = std::move(signature), publicKey = std::move(publicKey)] {
            const platform::MappedFile file(path);
            Checked result;
            // A file that cannot be mapped counts as size 0, so for a non-zero length it is
            // reported as a size failure.
            result.size = file.isValid() ? file.size() : 0;
            // The signature is checked only at the right size. fromRawData() does not copy, so
            // `file` must stay mapped until the verification returns.
            if (file.isValid() && file.size() == length)
                result.verified = verifyUpdateSignature(QByteArray::fromRawData(file.data(), file.size()), signature, publicKey);
            return result;
        });
        checked = co_await future;
    } catch (...) {
        core::logDroppedFailure(u"installer check");
        // A negative size skips the size test below and ends as a signature failure. With length
        // 1000, a 990-byte file raises "Written 990", while a failed worker raises "Ed25519".
        checked.size = -1; // a failing worker proves nothing
    }
    if (checked.size >= 0 && checked.size != length)
        throw UpdateException(UpdateFailure::size, QStringLiteral("Written %1").arg(checked.size));
    if (!checked.verified)
        throw UpdateException(UpdateFailure::signature, QStringLiteral("Ed25519"));
}

QCoro::Task<QString> downloadVerifiedRelease(std::shared_ptr<net::HttpClient> client, QString folder, DownloadCallbacks callbacks,
                                             UpdateRelease release, DownloadSettings settings)
{
    const QString installer = QDir(folder).filePath(installerFileName(release.url, settings.kind));
    // The partial file lies in the same folder as the final one, so finishing takes just a rename.
    const QString partialPath = installer + QStringLiteral(".part");
    const QString key = settings.publicKey.isEmpty() ? builtinUpdateKey() : settings.publicKey;
    const qint64 length = release.length;

    auto cancel = core::CancellationToken::create();
    net::HttpRequest request;
    request.method = "GET";
    request.url = QUrl(release.url);
    request.cancel = cancel;

    // Steps 2 to 4: the answer has 30 s to begin.
    std::unique_ptr<net::HttpStream> stream;
    {
        ExchangeLimit answerLimit(cancel, settings.clock);
        answerLimit.restart(kInstallerAnswerMs);
        std::exception_ptr failure;
        try {
            auto opening = client->open(request);
            stream = co_await std::move(opening);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The limit's cancellation arrives as an ordinary exception from open(); the flag is
            // what tells a timeout from a connection failure.
            if (answerLimit.expired())
                throw UpdateException(UpdateFailure::network, QStringLiteral("no answer within 30 s"));
            raiseAsNetwork(failure);
        }
        answerLimit.stop();
    }
    if (stream->status() != 200) {
        const int status = stream->status();
        stream.reset(); // the rest of the answer is dropped with the connection
        throw UpdateException(UpdateFailure::network, QStringLiteral("HTTP %1").arg(status));
    }
    // An early exit before any file is created. A missing or unreadable header is let through,
    // because the byte count in the loop enforces the length anyway.
    const QByteArray declared = stream->header("Content-Length");
    if (!declared.isEmpty()) {
        bool ok = false;
        const qint64 declaredLength = declared.trimmed().toLongLong(&ok);
        if (ok && declaredLength != length) {
            stream.reset();
            throw UpdateException(UpdateFailure::size, QStringLiteral("Content-Length %1").arg(declaredLength));
        }
    }

    // Steps 5 to 10; any failure removes the partial file.
    QFile partial(partialPath);
    std::exception_ptr failure;
    try {
        // Truncate discards whatever an earlier interrupted run left under this name.
        if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw UpdateException(UpdateFailure::network, partial.errorString());
        if (callbacks.progress)
            callbacks.progress(0, length);
        ExchangeLimit idleLimit(cancel, settings.clock);
        qint64 received = 0;
        while (true) {
            // Restarted before each read, so the limit measures silence between chunks and a slow
            // but steady download can take longer in total.
            idleLimit.restart(kInstallerIdleMs);
            std::optional<QByteArray> chunk;
            std::exception_ptr readFailure;
            try {
                auto reading = stream->next();
                chunk = co_await std::move(reading);
            } catch (...) {
                readFailure = std::current_exception();
            }
            if (readFailure) {
                if (idleLimit.expired())
                    throw UpdateException(UpdateFailure::network, QStringLiteral("no data for 60 s"));
                raiseAsNetwork(readFailure);
            }
            // An empty optional marks the end of the body, which can also come too early; the
            // count after the loop catches that.
            if (!chunk)
                break;
            if (callbacks.isCancelled && callbacks.isCancelled())
                throw UpdateCancelled();
            received += chunk->size();
            // Tested before the write, so the file never grows past the announced length: at 990
            // of 1000 bytes, a 20-byte chunk makes 1010 and is refused unwritten.
            if (received > length)
                throw UpdateException(UpdateFailure::size, QStringLiteral("Too many bytes"));
            if (partial.write(*chunk) != chunk->size())
                throw UpdateException(UpdateFailure::network, partial.errorString());
            if (callbacks.progress)
                callbacks.progress(received, length);
        }
        idleLimit.stop();
        stream.reset();
        // QFile buffers its writes, so a full disk may show only here, after each write() had
        // reported success.
        if (!partial.flush())
            throw UpdateException(UpdateFailure::network, partial.errorString());
        partial.close();
        if (received != length)
            throw UpdateException(UpdateFailure::size, QStringLiteral("%1/%2").arg(received).arg(length));

        if (callbacks.verifying)
            callbacks.verifying();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            auto verifying = verifyInstallerFile(partialPath, length, release.signature, key);
            co_await std::move(verifying);
            // QFile::rename() does not overwrite an existing file, so an older installer of the
            // same name has to go first. This happens only after the new one has verified.
            if (QFile::exists(installer) && !QFile::remove(installer))
                throw UpdateException(UpdateFailure::network, QStringLiteral("an older installer cannot be replaced"));
            if (!QFile::rename(partialPath, installer))
                throw UpdateException(UpdateFailure::network, QStringLiteral("the download cannot be renamed"));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Both stages, download and verification, end up here on failure. The file is closed before it
    // is removed because Windows does not delete a file that is still open this way.
    if (failure) {
        stream.reset();
        partial.close();
        QFile::remove(partialPath);
        raiseAsNetwork(failure);
    }
    co_return installer;
}

} // namespace domain
