/*
 * Reads receipt settings from JSON and printing choices from a key-value reader, and computes the
 * pixel geometry of a print. The preference getters turn stored text into enum values, with a
 * default for text they don't know. receiptLayoutFor takes such values together with the page a
 * printer reports: it settles the paper first, then the method, then the width, because raw
 * printing uses fixed dot counts while driver printing depends on resolution and reported width.
 * Nothing is cached, so each call reflects its inputs alone.
 */
#include "printing/receipt_layout.h"

#include "platform/spooler.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace printing {

ReceiptSettings ReceiptSettings::of(const Json& restaurant)
{
    const Json settings = core::objAt(restaurant, "receiptSettings");
    ReceiptSettings result;
    const qint64 copies = core::integerAt(settings, "copies", 0);
    // An out-of-range count becomes 1 instead of the nearest limit: 3 stays 3, but 4 gives 1, as
    // does a missing value through the fallback 0.
    result.copies = copies < 1 || copies > 3 ? 1 : int(copies);
    const Json& header = core::field(settings, "header");
    result.header = header.is_string() && core::textOf(header) == kPlatformName ? kPlatformName : kRestaurantName;
    // Only a real JSON boolean switches an option on; the text "true" or the number 1 leaves it
    // off.
    auto isTrue = [&](std::string_view key) {
        const Json& value = core::field(settings, key);
        return value.is_boolean() && value.get<bool>();
    };
    result.autoPrint = isTrue("autoPrint");
    result.showTiming = isTrue("showTiming");
    result.showDistance = isTrue("showDistance");
    return result;
}

QString enumText(ReceiptPaperMode value)
{
    switch (value) {
    case ReceiptPaperMode::automatic:
        return QStringLiteral("ReceiptPaperMode.auto");
    case ReceiptPaperMode::mm80:
        return QStringLiteral("ReceiptPaperMode.mm80");
    case ReceiptPaperMode::mm58:
        return QStringLiteral("ReceiptPaperMode.mm58");
    }
    return {};
}

QString enumText(ReceiptWidthMode value)
{
    return value == ReceiptWidthMode::narrow ? QStringLiteral("ReceiptWidthMode.narrow") : QStringLiteral("ReceiptWidthMode.normal");
}

QString enumText(ReceiptPageMode value)
{
    return value == ReceiptPageMode::driver ? QStringLiteral("ReceiptPageMode.driver") : QStringLiteral("ReceiptPageMode.receipt");
}

QString enumText(ReceiptMethod value)
{
    switch (value) {
    case ReceiptMethod::automatic:
        return QStringLiteral("ReceiptMethod.auto");
    case ReceiptMethod::driver:
        return QStringLiteral("ReceiptMethod.driver");
    case ReceiptMethod::raw:
        return QStringLiteral("ReceiptMethod.raw");
    }
    return {};
}

QString enumText(ReceiptPaper value)
{
    return value == ReceiptPaper::mm58 ? QStringLiteral("ReceiptPaper.mm58") : QStringLiteral("ReceiptPaper.mm80");
}

QString storedText(ReceiptPaperMode value)
{
    // Indexed by the enumerator's position, so this order must match the enum's declaration.
    // paperModeOfStored must recognise the same texts, or a saved choice would read back as
    // automatic.
    static const QString texts[] = {QStringLiteral("auto"), QStringLiteral("80"), QStringLiteral("58")};
    return texts[int(value)];
}

QString storedText(ReceiptWidthMode value)
{
    return value == ReceiptWidthMode::narrow ? QStringLiteral("narrow") : QStringLiteral("normal");
}

QString storedText(ReceiptPageMode value)
{
    return value == ReceiptPageMode::driver ? QStringLiteral("driver") : QStringLiteral("receipt");
}

QString storedText(ReceiptMethod value)
{
    static const QString texts[] = {QStringLiteral("auto"), QStringLiteral("driver"), QStringLiteral("raw")};
    return texts[int(value)];
}

ReceiptPaperMode paperModeOfStored(const QString& text)
{
    if (text == QLatin1String("80"))
        return ReceiptPaperMode::mm80;
    if (text == QLatin1String("58"))
        return ReceiptPaperMode::mm58;
    return ReceiptPaperMode::automatic;
}

ReceiptWidthMode widthModeOfStored(const QString& text)
{
    return text == QLatin1String("narrow") ? ReceiptWidthMode::narrow : ReceiptWidthMode::normal;
}

ReceiptPageMode pageModeOfStored(const QString& text)
{
    return text == QLatin1String("driver") ? ReceiptPageMode::driver : ReceiptPageMode::receipt;
}

ReceiptMethod methodOfStored(const QString& text)
{
    if (text == QLatin1String("driver"))
        return ReceiptMethod::driver;
    if (text == QLatin1String("raw"))
        return ReceiptMethod::raw;
    return ReceiptMethod::automatic;
}

int receiptHeadMm(ReceiptPaper paper, ReceiptWidthMode width)
{
    const bool narrow = width == ReceiptWidthMode::narrow;
    if (paper == ReceiptPaper::mm58)
        return narrow ? 45 : 48;
    return narrow ? 64 : 72;
}

int receiptRawDots(ReceiptPaper paper, ReceiptWidthMode width)
{
    // The counts are 8 dots per millimetre of receiptHeadMm: 72 mm gives 576 and 45 mm gives 360.
    // All are multiples of 8, so a one-bit row fills whole bytes.
    const bool narrow = width == ReceiptWidthMode::narrow;
    if (paper == ReceiptPaper::mm58)
        return narrow ? 360 : 384;
    return narrow ? 512 : 576;
}

bool isGenericTextDriver(const std::optional<QString>& driverName)
{
    return driverName.value_or(QString()).toLower().contains(QLatin1String("generic / text only"));
}

ReceiptMethod effectiveReceiptMethod(ReceiptMethod method, const std::optional<QString>& driverName)
{
    // An explicit choice wins over what the driver name suggests; only automatic looks at the
    // driver.
    if (method != ReceiptMethod::automatic)
        return method;
    // A queue that passes bytes on untouched has nothing to draw pages with: it takes ESC/POS.
    return isGenericTextDriver(driverName) || platform::isRawQueueModel(driverName) ? ReceiptMethod::raw : ReceiptMethod::driver;
}

namespace {

bool looksLikeThermalPrinter(const std::optional<QString>& printerName)
{
    // The parts match anywhere in the name and in any case. The result only feeds thermalWide, so
    // a chance match doesn't alter the geometry.
    static const QRegularExpression pattern(QStringLiteral("TM-|POS|XP-|RP|Receipt|Thermal|58|80"), QRegularExpression::CaseInsensitiveOption);
    return printerName && pattern.match(*printerName).hasMatch();
}

// A double that may be huge or not finite, brought into int range before the cast.
int clampToInt(double value)
{
    // NaN has to be caught first: std::clamp would pass it through, and converting it to int is
    // undefined.
    if (std::isnan(value))
        return 0;
    return int(std::clamp(value, -2147483647.0, 2147483647.0));
}

} // namespace

ReceiptLayout receiptLayoutFor(ReceiptPaperMode mode, const std::optional<ReceiptPrinterPaper>& paper, const ReceiptLayoutOptions& options)
{
    ReceiptLayout layout;
    // paperMm stays empty without a usable width, and later code relies on this: a set paperMm
    // means that paper is set too.
    if (paper && paper->widthPx > 0)
        layout.paperMm = paper->widthPx * 25.4 / paper->dpi; // a dpi of 0 gives an infinite width
    layout.driver = paper ? paper->driverName : std::nullopt;

    switch (mode) {
    case ReceiptPaperMode::mm80:
        layout.paper = ReceiptPaper::mm80;
        break;
    case ReceiptPaperMode::mm58:
        layout.paper = ReceiptPaper::mm58;
        break;
    case ReceiptPaperMode::automatic:
        // Under automatic, 384 dots at 203 dpi are about 48 mm and choose the 58 mm roll; 576 dots
        // are about 72 mm and choose 80 mm. An unknown width counts as 80 mm.
        layout.paper = layout.paperMm && *layout.paperMm < 62 ? ReceiptPaper::mm58 : ReceiptPaper::mm80;
        break;
    }
    // Only a hint for the caller; it is set before the raw branch so that both methods report it.
    layout.thermalWide = layout.paperMm && *layout.paperMm > 90 && looksLikeThermalPrinter(options.printerName);

    if (effectiveReceiptMethod(options.method, layout.driver) == ReceiptMethod::raw) {
        layout.widthPx = receiptRawDots(layout.paper, options.width);
        layout.marginPx = 8; // 1 mm at 203 dpi
        layout.dpi = 203;
        layout.raw = true;
        return layout;
    }

    // From here on the driver draws the page, so sizes scale with its resolution; 203 dpi stands
    // in when none is reported.
    layout.dpi = paper && paper->dpi > 0 ? paper->dpi : 203;
    const double head = receiptHeadMm(layout.paper, options.width);
    const int margin = clampToInt(std::round(layout.dpi / 25.4));
    // Head width plus 1 mm on either side. For 80 mm paper at 203 dpi this is 74 / 25.4 * 203,
    // rounded to 591 dots.
    const int full = clampToInt(std::round((head + 2) / 25.4 * layout.dpi));

    int w = full;
    // A missing width, or a page over 90 mm, says nothing about the roll, so the receipt takes its
    // nominal width. This test must come first, since the other branches dereference paperMm and
    // paper.
    if (!layout.paperMm || *layout.paperMm > 90) {
        // A 58 mm receipt on a wider page keeps its nominal 400 dots at 203 dpi, unless the page
        // offers fewer.
        w = full;
    } else if (layout.paper == ReceiptPaper::mm58 && *layout.paperMm > 62) {
        w = std::min(full, paper->widthPx);
    } else {
        // On a matching page the reported width is used unless it exceeds head plus one margin. At
        // 203 dpi with a 72 mm head the limit is 8 + 576 = 584: 580 stays 580, but 640 is cut to
        // 576. The sum is 64-bit because headDots may already sit at the int limit.
        const int headDots = clampToInt(std::ceil(head / 25.4 * layout.dpi));
        w = qint64(paper->widthPx) > qint64(margin) + headDots ? headDots : paper->widthPx;
    }
    layout.widthPx = std::max(1, w);
    // Capping the margin at a third of the width leaves room for content on a very narrow page.
    layout.marginPx = std::min(margin, w / 3);
    layout.raw = false;
    return layout;
}

ReceiptPreferences::ReceiptPreferences(Reader reader)
    : m_reader(std::move(reader))
{
}

QString ReceiptPreferences::text(const QString& key) const
{
    // An empty reader behaves like a store without entries. The empty text returned then makes
    // each parser choose its default.
    const QVariant value = m_reader ? m_reader(key) : QVariant();
    return value.isValid() ? value.toString() : QString();
}

bool ReceiptPreferences::flag(const QString& key, bool fallback) const
{
    const QVariant value = m_reader ? m_reader(key) : QVariant();
    // A null value counts as absent, so it yields the fallback and not the false that toBool would
    // give.
    return value.isValid() && !value.isNull() ? value.toBool() : fallback;
}

std::optional<QString> ReceiptPreferences::printer() const
{
    const QString name = text(kPrinter);
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

ReceiptPaperMode ReceiptPreferences::paperMode() const
{
    return paperModeOfStored(text(kPaper));
}

ReceiptWidthMode ReceiptPreferences::widthMode() const
{
    return widthModeOfStored(text(kWidth));
}

ReceiptPageMode ReceiptPreferences::pageMode() const
{
    return pageModeOfStored(text(kPageMode));
}

ReceiptMethod ReceiptPreferences::method() const
{
    return methodOfStored(text(kMethod));
}

bool ReceiptPreferences::dark() const
{
    return flag(kDark, false);
}

bool ReceiptPreferences::extend() const
{
    // On unless stored otherwise; extraFeedMm and topFeedMm both depend on it.
    return flag(kExtend, true);
}

bool ReceiptPreferences::compatChanged() const
{
    // Printer, paper and extend are left out, so changing only those doesn't count.
    return widthMode() != ReceiptWidthMode::normal || dark() || pageMode() != ReceiptPageMode::receipt || method() != ReceiptMethod::automatic;
}

ReceiptLayout ReceiptPreferences::browserLayout() const
{
    // With no page reported, the width is always nominal: 591 dots for 80 mm paper at normal
    // width.
    return receiptLayoutFor(paperMode(), std::nullopt, {.width = widthMode()});
}

} // namespace printing
