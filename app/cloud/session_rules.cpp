#include "cloud/session_rules.h"

#include "base/api_exception.h"
#include "base/dropped_failure.h"
#include "base/reported_failure.h"

namespace cloud {

QString loginErrorMessage(QStringView what, std::exception_ptr failure)
{
    if (const auto error = core::failureAs<core::ApiException>(failure)) {
        if (error->code() == QLatin1String("MEMBERSHIP_REJECTED")
            && (error->message().isEmpty() || error->message() == core::statusText(error->statusCode())))
            return QStringLiteral("Divavuda başvurunuz takip merkezi tarafından onaylanmadı. Ayrıntı için merkezinizle görüşün.");
        return error->message();
    }
    return core::reportFailure(what, failure);
}

std::optional<QString> newPasswordProblem(const QString& password, const QString& repeated)
{
    if (password.size() < 8)
        return QStringLiteral("Yeni şifre en az 8 karakter olmalı.");
    if (password.size() > 128)
        return QStringLiteral("Yeni şifre en fazla 128 karakter olabilir.");
    if (password != repeated)
        return QStringLiteral("Yeni şifreler aynı değil.");
    return std::nullopt;
}

std::optional<QString> resetCode(const QString& typed)
{
    QString code;
    for (const QChar c : typed)
        if (!c.isSpace())
            code.append(c);
    if (code.size() != 6)
        return std::nullopt;
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return code;
}

} // namespace cloud
