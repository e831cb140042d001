#pragma once

// Small readers shared by the order logic files; not for screens.

#include "core/json.h"

#include <string_view>

namespace core::order_detail {

/// The value is the text `code` (a code compared as it is written on the wire).
[[nodiscard]] inline bool codeIs(const Json& value, std::string_view code)
{
    return value.is_string() && value.get_ref<const std::string&>() == code;
}

/// The field is the boolean `expected` (a text "true" is no boolean).
[[nodiscard]] inline bool flagIs(const Json& object, std::string_view key, bool expected)
{
    const Json& value = field(object, key);
    return value.is_boolean() && value.get<bool>() == expected;
}

/// The marketplace's courier or the customer collects the order, so no restaurant courier comes.
[[nodiscard]] bool marketplaceFulfilled(const Json& order);

[[nodiscard]] bool automaticallyReadyAt(const Json& order, qint64 nowMs);
[[nodiscard]] bool readyForPickupAt(const Json& order, qint64 nowMs);

} // namespace core::order_detail
