#include "cloud/answer_reading.h"

#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <mutex>
#include <optional>
#include <string_view>

namespace cloud {

namespace {

std::mutex& observerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QByteArray&)>& observerSlot()
{
    static std::function<void(const QByteArray&)> observer;
    return observer;
}

QByteArray charsetOf(const QByteArray& contentType)
{
    // Read in place: nearly every answer names its type, and most no character set at all.
    QByteArrayView rest(contentType);
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(';');
        const QByteArrayView part = (end < 0 ? rest : rest.first(end)).trimmed();
        if (part.size() >= 8 && qstrnicmp(part.data(), 8, "charset=", 8) == 0)
            return part.sliced(8).trimmed().toByteArray().replace('"', "");
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
    }
    return {};
}

/// The answer's text in another character set than UTF-8, as UTF-8 for the JSON reader; nothing
/// when the answer is UTF-8 already (or names a set we cannot read), and is read as it came.
std::optional<std::string> recodedText(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty() || charset.compare("utf-8", Qt::CaseInsensitive) == 0 || charset.compare("utf8", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return std::nullopt;
    const QString text = decoder.decode(body);
    return text.toStdString();
}

Json decode(const QByteArray& body, const QByteArray& contentType)
{
    std::function<void(const QByteArray&)> observer;
    {
        std::lock_guard lock(observerMutex());
        observer = observerSlot();
    }
    if (observer)
        observer(body);
    const std::optional<std::string> recoded = recodedText(body, contentType);
    const std::string_view text = recoded ? std::string_view(*recoded) : std::string_view(body.constData(), static_cast<std::size_t>(body.size()));
    return text.empty() ? Json() : core::parseJson(text);
}

} // namespace

Json readAnswerJsonNow(const QByteArray& body, const QByteArray& contentType)
{
    return decode(body, contentType);
}

QCoro::Task<Json> readAnswerJson(QByteArray body, QByteArray contentType)
{
    if (body.size() <= kInlineAnswerBytes)
        co_return decode(body, contentType);
    QFuture<Json> parsing = QtConcurrent::run([body = std::move(body), contentType = std::move(contentType)] { return decode(body, contentType); });
    co_return co_await parsing;
}

void setAnswerParseObserver(std::function<void(const QByteArray& body)> observer)
{
    std::lock_guard lock(observerMutex());
    observerSlot() = std::move(observer);
}

} // namespace cloud
