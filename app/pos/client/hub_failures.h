#pragma once

// How the hub client's failures are told apart where it matters whether the hub is away.

#include "base/api_exception.h"

#include <QString>

namespace pos {

/// The code of a hub answer larger than the client reads: status 0 and the text the cloud's
/// client shows for the same failure, "Sunucunun yanıtı çok büyük.".
inline const QString kHubTooLargeCode = QStringLiteral("TOO_LARGE");

/// Whether a hub request failed without the hub answering (not reached, no answer in time): the
/// only failures that say the hub may be away. An answer too large to read came from the hub.
[[nodiscard]] inline bool isHubNotReached(const core::ApiException& error)
{
    return error.statusCode() == 0 && error.code() != kHubTooLargeCode;
}

} // namespace pos
