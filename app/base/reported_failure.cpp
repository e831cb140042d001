/*
 * Sorts a caught exception into outside failures and program faults, logs only the faults, and
 * returns the text to show in both cases.
 */
#include "base/reported_failure.h"

#include "base/api_exception.h"
#include "base/user_message.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFailure, "velmora.failure")

namespace core {

bool isOutsideFailure(const std::exception_ptr& failure)
{
    // Rethrowing a null exception_ptr is undefined, so it is answered first.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException&) {
        return true;
    } catch (const UserFacingError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString reportFailure(QStringView what, std::exception_ptr failure)
{
    // A null failure is not logged but still goes to userMessage().
    if (failure && !isOutsideFailure(failure)) {
        try {
            // Rethrowing is the way to reach the exception's type and its what() text.
            std::rethrow_exception(failure);
        } catch (const std::exception& fault) {
            qCWarning(lcFailure).noquote() << what << "failed:" << fault.what();
        } catch (...) {
            qCWarning(lcFailure).noquote() << what << "failed with an unknown error";
        }
    }
    return userMessage(failure);
}

} // namespace core
