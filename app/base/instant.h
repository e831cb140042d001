#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace core {

/// Reads an ISO-8601 instant as the cloud writes it ("2025-03-05T09:07:00Z",
/// "2025-03-05T12:07:00.250+03:00", "2025-03-05 09:07"): a date, optionally a time with
/// optional seconds and fraction, optionally a zone ("Z" or an offset). A text without a zone
/// is a time on this machine's local clock. Milliseconds since the epoch, or empty when the
/// text is no instant (also for days or times that do not exist, such as 2025-02-30).
[[nodiscard]] std::optional<qint64> parseInstantMs(QStringView text);
[[nodiscard]] std::optional<qint64> parseInstantMs(std::string_view text);
/// The value's text read as above; anything but a text is no instant.
[[nodiscard]] std::optional<qint64> parseInstantMs(const Json& value);

/// The same reading as a UTC date-time.
[[nodiscard]] std::optional<QDateTime> parseInstant(const QString& text);
[[nodiscard]] std::optional<QDateTime> parseInstant(const Json& value);

} // namespace core
