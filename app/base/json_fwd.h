#pragma once

// The JSON value's name for headers that only pass it along (by reference, in a declaration):
// nlohmann's forward header leaves out the parser, serializer and conversions (about 2 MB of
// preprocessed text per source), and every source that reads or builds a value includes
// base/json.h. The alias must stay the one base/json.h declares; base/json.cpp includes both, so
// a difference fails to compile there.

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
