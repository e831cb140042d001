/*
 * Logs the failure of a detached task as one warning; `error` must not be null, because it is
 * rethrown to find its type and text.
 */
#include "base/async.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcAsync, "velmora.async")

namespace core::detail {

void logDetachedFailure(const QString& what, std::exception_ptr error)
{
    const QString label = what.isEmpty() ? QStringLiteral("background task") : what;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCWarning(lcAsync).noquote() << label << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcAsync).noquote() << label << "failed with an unknown error";
    }
}

} // namespace core::detail
