/*
 * Applies the prefix test of Customer::anonymized() to raw JSON; change both together.
 */
#include "cloud/customer_facts.h"

#include "base/json.h"

namespace cloud {

bool isAnonymizedCustomer(const Json& customer)
{
    return core::textAt(customer, "phone").startsWith(QLatin1String("anonim:"));
}

} // namespace cloud
