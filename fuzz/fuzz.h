#pragma once

// One fuzz driver: a function that takes any bytes and must neither crash, hang nor break an
// invariant it checks (a broken invariant calls `fuzzFail`, which aborts). The harness in
// fuzz_main.cpp feeds it seed files and mutations of them.

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

/// Inputs the driver builds itself (binary formats no text editor writes well); may be empty.
/// Each driver defines it.
std::vector<QByteArray> builtinSeeds();

/// Reports a broken invariant and aborts, so the harness keeps the input.
[[noreturn]] void fail(const char* what);

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace fuzz
