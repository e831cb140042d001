#pragma once

#include "base/json_fwd.h"

namespace cloud {

/// Whether the cloud has anonymised this saved customer: its "phone", read as text, begins with
/// "anonim:". Such customers are kept out of every customer list the app shows.
[[nodiscard]] bool isAnonymizedCustomer(const Json& customer);

} // namespace cloud
