#pragma once

// Order-site pictures (logo, cover, product photo): any photo the user picks becomes an upright
// JPEG inside the kind's limits before anything is sent. The work is pure and runs on a
// background worker; the page only waits for its answer.

#include "base/json.h"
#include "base/user_message.h"
#include "domain/order_site.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace domain {

/// The prepared JPEG and its size in pixels.
struct PreparedSiteImage {
    QByteArray bytes;
    int width = 0;
    int height = 0;
};

/// A refusal of the picked picture; `message` is shown to the user unchanged.
class SiteImageException final : public core::UserFacingError {
public:
    using core::UserFacingError::UserFacingError;
};

namespace siteImageText {
inline const QString tooLarge = QStringLiteral("Fotoğraf çok büyük. En fazla 25 MB.");
inline const QString unreadable = QStringLiteral("Fotoğraf açılamadı. JPEG ya da PNG seçin.");
inline const QString cannotShrink = QStringLiteral("Fotoğraf küçültülemedi. Daha sade bir fotoğraf seçin.");
/// A file that declares more pixels than any camera photo has (a decompression bomb).
inline const QString tooManyPixels = QStringLiteral("Fotoğraf çok büyük. Daha küçük bir fotoğraf seçin.");
} // namespace siteImageText

/// Inputs above this many bytes are refused before decoding (25 MiB).
inline constexpr qint64 kSiteImageMaxInputBytes = 26214400;
/// Pictures declaring more pixels than this are refused from their header, before decoding.
inline constexpr qint64 kSiteImageMaxPixels = 64'000'000;
/// The qualities tried in each pass, best first.
inline constexpr int kSiteImageQualities[] = {82, 74, 66, 58, 50, 42};
inline constexpr int kSiteImagePasses = 6;

/// One JPEG encoding tried while preparing (for tests and diagnostics).
struct SiteImageAttempt {
    int width = 0;
    int height = 0;
    int quality = 0;
    qint64 bytes = 0;
};

/// 1.0 for "LOGO"; otherwise `aspect` clamped to [minAspect + 0.01, maxAspect − 0.01].
[[nodiscard]] double siteImageTargetAspect(const OrderSiteImageLimits& limits, const QString& kind, double aspect);
[[nodiscard]] double siteImageTargetAspect(const QString& kind, double aspect);
/// The centred crop of a w × h picture to the kind's aspect range.
[[nodiscard]] QRect siteImageCrop(const OrderSiteImageLimits& limits, const QString& kind, int width, int height);
[[nodiscard]] QRect siteImageCrop(const QString& kind, int width, int height);
/// The first output size: scaled down into the maximums, up to the minimums (minimums win).
[[nodiscard]] QSize siteImageSize(const OrderSiteImageLimits& limits, int width, int height);
[[nodiscard]] QSize siteImageSize(const QString& kind, int width, int height);

/// Decodes (JPEG, PNG or WebP by content), stands the picture upright by its EXIF orientation,
/// crops, scales with area averaging, flattens onto white and encodes a baseline JPEG that fits
/// the kind's byte limit. Raises `SiteImageException`. `trace`, when given, receives every
/// encoding tried.
[[nodiscard]] PreparedSiteImage prepareSiteImage(const QByteArray& bytes, const QString& kind, std::vector<SiteImageAttempt>* trace = nullptr);
[[nodiscard]] PreparedSiteImage prepareSiteImage(const QByteArray& bytes, const QString& kind, const OrderSiteImageLimits& limits,
                                                 std::vector<SiteImageAttempt>* trace = nullptr);

/// `prepareSiteImage` on a background worker. The worker gets a request map {"bytes", "kind"}
/// (plus the kind's limits, read here, so that it reads no shared state) and answers {"bytes",
/// "w", "h"}; a refusal reaches the caller as the same `SiteImageException`, any other failure
/// as a plain `std::runtime_error`.
QCoro::Task<PreparedSiteImage> prepareSiteImageAsync(QByteArray bytes, QString kind);

/// "Logo", "Kapak fotoğrafı", "Ürün fotoğrafı"; any other kind "Fotoğraf".
[[nodiscard]] QString siteImageKindName(const QString& kind);
/// {"kind", "productId" (product photos only), "contentType": "image/jpeg", "base64"}.
[[nodiscard]] Json siteImageUploadBody(const QString& kind, const std::optional<QString>& productId, const QByteArray& jpeg);
/// {"kind", "productId" (product photos only), "remove": true}.
[[nodiscard]] Json siteImageRemovalBody(const QString& kind, const std::optional<QString>& productId);
/// The confirmation caption: "800×229 · 96 KB" (kilobytes rounded up).
[[nodiscard]] QString siteImageCaption(const PreparedSiteImage& image);

} // namespace domain
