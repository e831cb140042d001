#pragma once

// The printers page's plain values: the one-line texts of a printer card, a new printer's
// defaults, the printer form's working copy and its check, and the printer list a save or a
// removal writes. No widget and no request.

#include "pos/models/config.h"

#include <QList>
#include <QString>

#include <variant>

namespace pos {

/// "Ağ yazıcısı · <host>:<port>", "Ana bilgisayar · <name>" or "Bilinmeyen bağlantı".
[[nodiscard]] QString printerConnectionLabel(const PosPrinter& printer);
/// The shown name of a character set; a stored value this program does not know reads
/// "Bilinmeyen karakter seti".
[[nodiscard]] QString printerEncodingLabel(PosPrinterEncoding encoding);
/// "<paper> mm · <character set>" of a card.
[[nodiscard]] QString printerPaperLine(const PosPrinter& printer);

/// A printer that is not yet in the configuration: network at no host on 9100, 80 mm, CP857,
/// command 13, cut, one copy, no drawer, active, and a fresh id.
[[nodiscard]] PosPrinter newPrinter();

/// What the printer form edits, as typed. Both kinds keep their texts, so switching back and
/// forth loses nothing; only the chosen kind is checked and written.
struct PrinterDraft {
    QString name;
    PosPrinterConnectionKind kind = PosPrinterConnectionKind::network; // network or windows only
    QString host;
    QString port = QStringLiteral("9100");
    QString windowsName;
    qint64 paperWidthMm = 80; // 58 or 80
    PosPrinterEncoding encoding = PosPrinterEncoding::cp857; // cp857 or raster
    QString codePage = QStringLiteral("13");
    bool cut = true;
    qint64 copies = 1; // 1 to 3
    bool cashDrawer = false;
    bool active = true;

    /// The form's start values for a stored printer (unknown kinds and encodings, odd paper
    /// widths and copies are brought into the form's choices).
    static PrinterDraft of(const PosPrinter& printer);
};

/// The printer form's field a problem belongs to.
enum class PrinterField { name, host, port, windowsName, codePage };

/// Why a draft cannot be saved; `openAdvanced` when the field at fault is in the closed section.
struct PrinterProblem {
    QString message;
    bool openAdvanced = false;
    PrinterField field = PrinterField::name;
};

/// Whether a typed printer host can name a printer on the network: a dotted IPv4 address with
/// four parts of 0–255, an IPv6 address, or a host name of letters, digits and hyphens whose
/// first and last labels are not plain numbers (those read as a mistyped IPv4 address).
[[nodiscard]] bool printerHostValid(const QString& host);

/// Every problem of the draft, at most one per field, in the form's order (empty when it can be saved).
[[nodiscard]] QList<PrinterProblem> printerDraftProblems(const PrinterDraft& draft);
/// The printer the draft describes (id `id`), or the first problem in the form's order.
[[nodiscard]] std::variant<PosPrinter, PrinterProblem> printerFromDraft(const QString& id, const PrinterDraft& draft);

/// `printers` with the one of `printer`'s id replaced in place, or `printer` appended.
[[nodiscard]] QList<PosPrinter> withPrinter(QList<PosPrinter> printers, const PosPrinter& printer);
/// `printers` without the one of that id, the rest in order.
[[nodiscard]] QList<PosPrinter> withoutPrinter(const QList<PosPrinter>& printers, const QString& id);

} // namespace pos
