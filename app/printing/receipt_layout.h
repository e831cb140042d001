#pragma once

// What an order receipt shows (the restaurant's receipt settings, kept by the cloud) and how this
// computer prints it (local preferences), and the one decision that turns both and a printer's
// reported page into pixel geometry.

#include "base/json.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace printing {

/// The restaurant's receipt settings, the same on every computer of the restaurant.
struct ReceiptSettings {
    static inline const QString kPlatformName = QStringLiteral("PLATFORM_NAME");
    static inline const QString kRestaurantName = QStringLiteral("RESTAURANT_NAME");

    QString header = kRestaurantName;
    bool autoPrint = false;
    int copies = 1;
    bool showTiming = false;
    bool showDistance = false;

    /// Reads the "receiptSettings" object of a restaurant record; anything unreadable takes its default.
    [[nodiscard]] static ReceiptSettings of(const Json& restaurant);
    bool operator==(const ReceiptSettings&) const = default;
};

// The declaration order of ReceiptPaperMode and ReceiptMethod is the order the stored texts follow.
enum class ReceiptPaperMode { automatic, mm80, mm58 };
enum class ReceiptWidthMode { normal, narrow };
enum class ReceiptPageMode { receipt, driver };
enum class ReceiptMethod { automatic, driver, raw };
enum class ReceiptPaper { mm80, mm58 };

[[nodiscard]] QString enumText(ReceiptPaperMode value);
[[nodiscard]] QString enumText(ReceiptWidthMode value);
[[nodiscard]] QString enumText(ReceiptPageMode value);
[[nodiscard]] QString enumText(ReceiptMethod value);
[[nodiscard]] QString enumText(ReceiptPaper value);

/// The texts kept in the preferences store for each value.
[[nodiscard]] QString storedText(ReceiptPaperMode value);
[[nodiscard]] QString storedText(ReceiptWidthMode value);
[[nodiscard]] QString storedText(ReceiptPageMode value);
[[nodiscard]] QString storedText(ReceiptMethod value);
/// Readings of the stored texts; any unknown text reads as the default value.
[[nodiscard]] ReceiptPaperMode paperModeOfStored(const QString& text);
[[nodiscard]] ReceiptWidthMode widthModeOfStored(const QString& text);
[[nodiscard]] ReceiptPageMode pageModeOfStored(const QString& text);
[[nodiscard]] ReceiptMethod methodOfStored(const QString& text);

/// What a printer reports about its page.
struct ReceiptPrinterPaper {
    int widthPx = 0; ///< printable width in device dots
    double dpi = 0; ///< horizontal resolution
    std::optional<QString> driverName;
};

/// The print geometry of one print; computed afresh every time, never stored.
struct ReceiptLayout {
    ReceiptPaper paper = ReceiptPaper::mm80;
    int widthPx = 1;
    int marginPx = 0;
    double dpi = 203;
    std::optional<double> paperMm;
    bool raw = false;
    /// The printer's name looks like a receipt printer's but it reports a page wider than 90 mm.
    bool thermalWide = false;
    std::optional<QString> driver;
};

struct ReceiptLayoutOptions {
    ReceiptMethod method = ReceiptMethod::automatic;
    std::optional<QString> printerName;
    ReceiptWidthMode width = ReceiptWidthMode::normal;
};

[[nodiscard]] ReceiptLayout receiptLayoutFor(ReceiptPaperMode mode, const std::optional<ReceiptPrinterPaper>& paper,
                                             const ReceiptLayoutOptions& options = {});
/// Printable width of the receipt in millimetres.
[[nodiscard]] int receiptHeadMm(ReceiptPaper paper, ReceiptWidthMode width);
/// Raster width of raw printing in dots at 203 dpi.
[[nodiscard]] int receiptRawDots(ReceiptPaper paper, ReceiptWidthMode width);
[[nodiscard]] ReceiptMethod effectiveReceiptMethod(ReceiptMethod method, const std::optional<QString>& driverName);
/// Such a driver prints no images, so the automatic method sends raw ESC/POS to it.
[[nodiscard]] bool isGenericTextDriver(const std::optional<QString>& driverName);

/// The receipt preferences of this computer. Every getter reads the store on each call, so a
/// change made elsewhere takes effect at the next read.
class ReceiptPreferences {
public:
    static inline const QString kPrinter = QStringLiteral("receipt.printer");
    static inline const QString kPaper = QStringLiteral("receipt.paper");
    static inline const QString kWidth = QStringLiteral("receipt.width");
    static inline const QString kPageMode = QStringLiteral("receipt.pageMode");
    static inline const QString kMethod = QStringLiteral("receipt.method");
    static inline const QString kDark = QStringLiteral("receipt.dark");
    static inline const QString kExtend = QStringLiteral("receipt.extend");

    /// Returns the stored value of a key, or an invalid variant when it is absent.
    using Reader = std::function<QVariant(const QString& key)>;

    explicit ReceiptPreferences(Reader reader);

    [[nodiscard]] std::optional<QString> printer() const;
    [[nodiscard]] ReceiptPaperMode paperMode() const;
    [[nodiscard]] ReceiptWidthMode widthMode() const;
    [[nodiscard]] ReceiptPageMode pageMode() const;
    [[nodiscard]] ReceiptMethod method() const;
    [[nodiscard]] bool dark() const;
    [[nodiscard]] bool extend() const;

    /// Blank paper below the receipt, in millimetres.
    [[nodiscard]] double extraFeedMm() const { return extend() ? 6 : 0; }
    /// Blank paper above the receipt, in millimetres.
    [[nodiscard]] double topFeedMm() const { return extend() ? 25 : 0; }
    /// Any compatibility setting differs from its default.
    [[nodiscard]] bool compatChanged() const;
    /// A driver layout at 203 dpi that needs no printer (the preview without a chosen printer).
    [[nodiscard]] ReceiptLayout browserLayout() const;

private:
    [[nodiscard]] QString text(const QString& key) const;
    [[nodiscard]] bool flag(const QString& key, bool fallback) const;

    Reader m_reader;
};

} // namespace printing
