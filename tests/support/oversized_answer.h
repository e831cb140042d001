#pragma once

// An answer larger than anything this program reads: for the failure "answer too large".

#include "support/fake_http_server.h"

#include <cstddef>
#include <string>

namespace testing_support {

/// 65 MiB of blanks in pieces of unannounced length: more than any read of the cloud or the hub
/// takes in (the hub client's 64 MiB is the largest limit).
inline FakeResponse beyondEveryLimit()
{
    return FakeResponse::chunked([](std::size_t offset) { return offset < (std::size_t(65) << 20) ? std::string(1 << 20, ' ') : std::string(); });
}

} // namespace testing_support
