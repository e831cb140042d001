#pragma once

// Which failed calls say the server may be away. A status-0 failure usually means no answer
// came, but one local code is an answer: the server sent more than its reader takes in.

#include "base/api_exception.h"

#include <QString>

namespace core {

/// The code of an answer larger than its reader takes in (status 0, though the server answered).
inline const QString kTooLargeCode = QStringLiteral("TOO_LARGE");

/// Whether a call failed without the server answering (not reached, no answer in time, no secure
/// connection): the only failures that say the server may be away. An answer too large to read
/// came from the server, so asking again, or taking the server for gone, would be wrong.
[[nodiscard]] inline bool isNotReached(const ApiException& error)
{
    return error.statusCode() == 0 && error.code() != kTooLargeCode;
}

} // namespace core
