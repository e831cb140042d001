#include "cloud/customer_facts.h"

#include "base/json.h"

namespace core {

bool isAnonymizedCustomer(const Json& customer)
{
    return textAt(customer, "phone").startsWith(QLatin1String("anonim:"));
}

} // namespace core
