#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace cloud {

/// How many bytes a cloud answer may hold, by what the read carries. A larger answer is cut off
/// where it passes the limit and fails as too large (see answer_limits.cpp for the sizes).
namespace answerLimit {
inline constexpr qint64 kOrdinary = 4ll << 20;
inline constexpr qint64 kOrderList = 32ll << 20;
inline constexpr qint64 kStatement = 32ll << 20;
inline constexpr qint64 kMenu = 16ll << 20;
inline constexpr qint64 kReport = 16ll << 20;
} // namespace answerLimit

/// The limit of the answer to `path` (below the API base; its query is not looked at).
[[nodiscard]] qint64 answerLimitFor(QStringView path);

namespace apiText {
/// What the user reads when an answer passed its limit (status 0, code "TOO_LARGE"); the other
/// local failure texts of the cloud client are in base/api_exception.h.
inline const QString tooLarge = QStringLiteral("Sunucunun yanıtı çok büyük.");
} // namespace apiText

} // namespace cloud
