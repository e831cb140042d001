/*
 * Builds the exception that carries a failed call's message and answer, and chooses the sentence a
 * user reads for it. Both constructors leave a real object behind details(), so the caller gets a
 * reference and needs no null check. statusText() gives a fixed sentence for a status, while
 * plainServerText() passes on the server's own sentence once its type, length, characters and
 * wording have been checked.
 */
#include "base/api_exception.h"

#include "base/json.h"

#include <QRegularExpression>

namespace core {

namespace {

// Most failures carry no answer object: they all share one empty object.
std::shared_ptr<const Json> noDetails()
{
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

} // namespace

// m_what is made from the member because the parameter has already been moved, so m_message must
// stay declared before it.
ApiException::ApiException(QString message, int statusCode, QString code)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_code(std::move(code))
    , m_details(noDetails())
    , m_what(m_message.toStdString())
{
}

// Details that are not a JSON object, such as null or an array, are replaced by the shared empty
// object.
ApiException::ApiException(QString message, int statusCode, QString code, Json details)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_code(std::move(code))
    , m_details(details.is_object() ? std::make_shared<const Json>(std::move(details)) : noDetails())
    , m_what(m_message.toStdString())
{
}

const Json& ApiException::details() const
{
    // A moved-from exception still answers an empty object.
    return m_details ? *m_details : *noDetails();
}

QString statusText(int status)
{
    switch (status) {
    case 400:
    case 422:
        return QStringLiteral("Bilgileri kontrol edin.");
    case 401:
        return QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın.");
    case 403:
        return QStringLiteral("Bu işlem için yetkiniz yok.");
    case 404:
        return QStringLiteral("Aradığınız kayıt bulunamadı.");
    case 409:
        return QStringLiteral("Bilgiler başka bir yerde değişti. Yenileyin.");
    case 413:
        return QStringLiteral("Gönderilen bilgi çok büyük.");
    case 429:
        return QStringLiteral("Çok fazla deneme yapıldı. Biraz bekleyin.");
    default:
        // 503 gets the server sentence; 418, or 0 for no answer, gets the general one.
        return status >= 500 ? QStringLiteral("Sunucu şu an yanıt veremiyor.") : QStringLiteral("İşlem tamamlanamadı.");
    }
}

std::optional<QString> plainServerText(const Json& value)
{
    // Ignoring case makes the code pattern catch order_id as well as ORDER_ID.
    static const QRegularExpression technical(
        QStringLiteral(
            "[{}<>\\[\\]`\\\\|]|=>|::|https?://|/v\\d+/|\\b[A-Z0-9]{2,}_[A-Z0-9_]+\\b|\\b(?:error|exception|undefined|null|nan|stack|bearer|jwt|"
            "idempotency|http|sql|zod|json|fetch|failed|invalid|cannot|expected|received|required|internal|unauthori[sz]ed|forbidden|not "
            "found|bad request|too many|conflict|unavailable|gateway|timeout|econn\\w*)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.size() < 4 || text.size() > 300)
        return std::nullopt;
    for (const QChar c : text)
        if (c.unicode() <= 0x1F || c.unicode() == 0x7F)
            return std::nullopt;
    if (technical.match(text).hasMatch())
        return std::nullopt;
    return text;
}

} // namespace core
