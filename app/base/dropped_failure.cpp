#include "base/dropped_failure.h"

#include "base/api_exception.h"
#include "base/async.h"

#include <QDebug>

namespace core {

void logDroppedFailure(QStringView what, std::exception_ptr failure)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        // A read whose session ended meanwhile served no one: nothing was lost.
        if (e.message() != apiText::sessionChanged)
            qCInfo(lcAsync).noquote() << what << "failed:" << e.what();
    } catch (const std::exception& e) {
        qCInfo(lcAsync).noquote() << what << "failed:" << e.what();
    } catch (...) {
        qCInfo(lcAsync).noquote() << what << "failed with an unknown error";
    }
}

} // namespace core
