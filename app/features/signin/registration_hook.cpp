/*
 * Holds the one shared sign-up view maker in a function-local static, built on first use and empty
 * until set.
 */
#include "features/signin/registration_hook.h"

namespace features::signin {

namespace {
RegistrationViewMaker& maker()
{
    static RegistrationViewMaker instance;
    return instance;
}
} // namespace

void setRegistrationViewMaker(RegistrationViewMaker value)
{
    maker() = std::move(value);
}

const RegistrationViewMaker& registrationViewMaker()
{
    return maker();
}

} // namespace features::signin
