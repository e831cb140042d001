/*
 * Pure functions that build texts and option lists from their arguments, with no state kept
 * between calls. A preview layout is the shared input: it completes the automatic paper label and
 * is the first source of the driver name. That driver name then goes, with the printing method,
 * into the warnings. An unset optional has a defined answer throughout, so callers can ask before
 * a printer is chosen or a preview is ready.
 */
#include "features/receipt_settings/receipt_settings_model.h"

#include "base/json.h"
#include "domain/order_facts.h"
#include "platform/spooler.h"

namespace features::receipt_settings {

using printing::ReceiptLayout;
using printing::ReceiptPaper;
using printing::ReceiptPaperMode;

QStringList receiptPlatformNames(const Json& connections)
{
    QStringList lines;
    for (const Json& connection : core::rows(connections)) {
        // Connections in another status get no line at all, so the result can be empty.
        if (core::textAt(connection, "status") != QStringLiteral("ACTIVE"))
            continue;
        const QString platform = domain::providerName(core::field(connection, "provider"));
        const QString store = core::textAt(connection, "externalStoreName").trimmed();
        if (!store.isEmpty()) {
            lines.append(platform + QStringLiteral(": ") + store);
            continue;
        }
        // Without a store name the line carries a notice instead. Platform "P" with display name
        // "D" gives "P · D: şube adı henüz alınamadı…", and without a display name "P: şube adı…".
        QString line = platform;
        const QString display = domain::connectionDisplayName(connection);
        if (!display.isEmpty())
            line += QStringLiteral(" · ") + display;
        lines.append(line + QStringLiteral(": şube adı henüz alınamadı, uygulamadaki ad yazar."));
    }
    return lines;
}

QString receiptPaperLabel(ReceiptPaperMode mode, const std::optional<ReceiptLayout>& previewLayout)
{
    // The two fixed modes answer without looking at the preview.
    switch (mode) {
    case ReceiptPaperMode::mm58:
        return QStringLiteral("58 mm");
    case ReceiptPaperMode::mm80:
        return QStringLiteral("80 mm");
    case ReceiptPaperMode::automatic:
        break;
    }
    if (!previewLayout || !previewLayout->paperMm)
        return QStringLiteral("Otomatik · 80 mm");
    // A reported width up to 76 counts as a roll, and the label then shows the layout's paper, not
    // the reported width: 72 with an mm80 layout reads "yazıcıdan 80 mm", while 77 falls through
    // to "rulo değil, 80 mm".
    if (*previewLayout->paperMm <= 76) {
        return QStringLiteral("Otomatik · yazıcıdan ") + (previewLayout->paper == ReceiptPaper::mm58 ? QStringLiteral("58") : QStringLiteral("80"))
               + QStringLiteral(" mm");
    }
    return QStringLiteral("Otomatik · rulo değil, 80 mm");
}

std::vector<ReceiptPrinterChoice> receiptPrinterChoices(const std::optional<QList<printing::ReceiptPrinterInfo>>& printers,
                                                        const std::optional<QString>& chosen)
{
    // The empty value in front stands for no printer.
    std::vector<ReceiptPrinterChoice> choices {{QString(), QStringLiteral("Yazıcı seçilmedi")}};
    bool listed = false;
    for (const auto& printer : printers.value_or(QList<printing::ReceiptPrinterInfo> {})) {
        choices.push_back({printer.name, printer.isDefault ? printer.name + QStringLiteral(" (varsayılan)") : printer.name});
        listed = listed || (chosen && printer.name == *chosen);
    }
    // Absence can be judged once the list is there. While `printers` is unset, a chosen name gets
    // no entry.
    if (chosen && printers && !listed)
        choices.push_back({*chosen, *chosen + QStringLiteral(" (bulunamadı)")});
    return choices;
}

std::optional<QString> receiptDriverOf(const std::optional<ReceiptLayout>& previewLayout,
                                       const std::optional<QList<printing::ReceiptPrinterInfo>>& printers, const std::optional<QString>& chosen)
{
    // The layout wins even when the list names another driver. The list is searched by exact
    // printer name.
    if (previewLayout && previewLayout->driver)
        return previewLayout->driver;
    if (printers && chosen) {
        for (const auto& printer : *printers) {
            if (printer.name == *chosen)
                return printer.driverName;
        }
    }
    return std::nullopt;
}

bool receiptQueueIsRaw(const std::optional<QString>& driver)
{
    return platform::isRawQueueModel(driver);
}

QStringList receiptPrinterWarnings(bool local, const std::optional<QString>& chosen, const std::optional<ReceiptLayout>& previewLayout,
                                   const std::optional<QString>& driver, printing::ReceiptMethod method)
{
    QStringList warnings;
    if (!local || !chosen)
        return warnings;
    if (previewLayout && previewLayout->thermalWide)
        warnings.append(QStringLiteral("Bu yazıcı A4 kağıt bildiriyor. Yazdırma Tercihleri'nde rulo kağıt (80 × 3276 mm) seçin."));
    // This check and the next one are independent, so one driver can bring both lines. Both apply
    // when the method is set to the driver.
    if (printing::isGenericTextDriver(driver) && method == printing::ReceiptMethod::driver)
        warnings.append(QStringLiteral("Bu sürücü resim basmaz, fiş boş çıkar. Yöntemi Otomatik ya da Doğrudan yapın."));
    if (receiptQueueIsRaw(driver) && method == printing::ReceiptMethod::driver)
        warnings.append(kRawQueueWarning);
    return warnings;
}

} // namespace features::receipt_settings
