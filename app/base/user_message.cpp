/*
 * Picks the text shown for a captured exception by rethrowing it and matching its type.
 */
#include "base/user_message.h"

#include "base/api_exception.h"

namespace core {

UserFacingError::UserFacingError(QString message)
    : m_message(std::move(message))
    , m_what(m_message.toStdString())
{
}

QString userMessage(std::exception_ptr failure)
{
    // Checked first because rethrowing a null exception_ptr is undefined behaviour.
    if (!failure)
        return apiText::somethingWrong;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        return error.message();
    } catch (const UserFacingError& error) {
        return error.message();
    } catch (...) {
        return apiText::somethingWrong;
    }
}

} // namespace core
