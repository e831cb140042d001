#include "base/dropped_failure.h"

#include "base/async.h"
#include "base/reported_failure.h"

#include <QDebug>

namespace core {

void logDroppedFailure(QStringView what, std::exception_ptr failure)
{
    if (!failure)
        return;
    // An outside failure dropped on purpose is routine; a fault dropped with it is not, and is
    // written as a warning so that it is not lost among them.
    const bool fault = !isOutsideFailure(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        if (fault)
            qCWarning(lcAsync).noquote() << what << "failed:" << e.what();
        else
            qCInfo(lcAsync).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcAsync).noquote() << what << "failed with an unknown error";
    }
}

} // namespace core
