#pragma once

#include "base/json_fwd.h"

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace core {

/// The one error type of cloud and hub calls: a Turkish message that can be shown unchanged, the
/// HTTP status (0 when no answer arrived or a local check failed), the server's or a local code
/// ("TIMEOUT", "NETWORK", "TLS", "API_BASE_MISSING"; "" when none) and the error answer's object.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, int statusCode = 0, QString code = {});
    ApiException(QString message, int statusCode, QString code, Json details);

    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] int statusCode() const { return m_statusCode; }
    [[nodiscard]] const QString& code() const { return m_code; }
    [[nodiscard]] const Json& details() const;
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    int m_statusCode;
    QString m_code;
    // Shared and never changed after construction: copies of the exception (every rethrow makes
    // one) share it, and this header, included nearly everywhere, needs only the value's name.
    std::shared_ptr<const Json> m_details;
    std::string m_what;
};

/// Local failure texts of the cloud client.
namespace apiText {
inline const QString baseMissing = QStringLiteral("Sunucu adresi ayarlanmamış (VELMORA_API_BASE).");
inline const QString timeout = QStringLiteral("Sunucu geç yanıt verdi. İşlem durumunu kontrol edin.");
inline const QString network = QStringLiteral("Bağlantı kurulamadı.");
inline const QString tls = QStringLiteral("Güvenli bağlantı kurulamadı. Bilgisayarın tarih ve saatini kontrol edin.");
inline const QString sessionClosed = QStringLiteral("Oturumunuz kapandı. Yeniden giriş yapın.");
inline const QString signInNeeded = QStringLiteral("Oturum açmanız gerekiyor.");
inline const QString sessionChanged = QStringLiteral("Oturum değişti.");
inline const QString somethingWrong = QStringLiteral("Bir sorun oluştu.");
} // namespace apiText

/// The fixed text for an HTTP status, used wherever the server gives no plain text.
[[nodiscard]] QString statusText(int status);

/// The server text when it may be shown to a user: a text of 4 to 300 characters after trimming,
/// without control characters and without anything that looks technical (markup, paths, error
/// names, English error words). Absent otherwise.
[[nodiscard]] std::optional<QString> plainServerText(const Json& value);

} // namespace core
