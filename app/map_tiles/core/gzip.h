#pragma once

#include <QByteArray>

#include <stdexcept>

namespace maps {

/// A damaged gzip stream, or one that unpacks to more than the allowed size.
class GzipError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The most bytes one tile or directory may unpack to. Real tiles unpack to a few megabytes; the
/// cap turns a decompression bomb into a failed load instead of exhausted memory.
inline constexpr qsizetype kMaxGunzipBytes = 64 * 1024 * 1024;

/// Unpacks a whole gzip buffer (RFC 1952; concatenated members are joined). Throws `GzipError`.
[[nodiscard]] QByteArray gunzip(const QByteArray& bytes, qsizetype maxOutput = kMaxGunzipBytes);

/// True when the bytes are at least 2 long and begin with the gzip magic 0x1F 0x8B.
[[nodiscard]] bool looksGzipped(const QByteArray& bytes);

/// The bytes themselves, or their gzip decompression when they look gzipped.
[[nodiscard]] QByteArray maybeGunzip(const QByteArray& bytes, qsizetype maxOutput = kMaxGunzipBytes);

} // namespace maps
