#pragma once

// An answer larger than anything this program reads: for the failure "answer too large".

#include "support/fake_http_server.h"

#include <cstddef>
#include <string>

namespace testing_support {

/// 65 MiB of blanks, more than any read of the cloud or the hub takes in (the hub client's 64 MiB
/// is the largest limit), with its length announced as a server that knows its answer does: the
/// client refuses it on the announcement, so a test of what the failure means does not hang on how
/// fast the machine reads 64 MiB. (An answer of unannounced length cut off at the limit is the HTTP
/// client's own test.)
inline FakeResponse beyondEveryLimit()
{
    return FakeResponse::sized(std::size_t(65) << 20, [](std::size_t) { return std::string(1 << 20, ' '); });
}

} // namespace testing_support
