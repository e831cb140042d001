/*
 * Turns stored printers into card texts and form values, checks what was typed, and turns a valid
 * form back into a printer. PrinterDraft::of brings a stored printer into the form's choices,
 * printerDraftProblems checks the draft, and printerFromDraft runs that check itself before it
 * builds anything. The list helpers then place the result in the printer list or take a printer
 * out. The functions keep no state between calls; each returns a new value and leaves its caller's
 * data unchanged.
 */
#include "pos/models/printer_edits.h"

#include "pos/models/config_edits.h"
#include "pos/models/ids.h"
#include "pos/models/wire.h"

#include <algorithm>

namespace pos {

QString printerConnectionLabel(const PosPrinter& printer)
{
    const PosPrinterConnection& connection = printer.connection;
    switch (connection.kind) {
    case PosPrinterConnectionKind::network:
        // A network printer stored without a port is shown with 9100, the same fallback
        // PrinterDraft::of puts in the form, so card and form agree.
        return QStringLiteral("Ağ yazıcısı · ") + connection.host.value_or(QString()) + QLatin1Char(':')
               + QString::number(connection.port.value_or(9100));
    case PosPrinterConnectionKind::windows:
        return QStringLiteral("Ana bilgisayar · ") + connection.printerName.value_or(QString());
    case PosPrinterConnectionKind::unknown:
        break;
    }
    return QStringLiteral("Bilinmeyen bağlantı");
}

QString printerEncodingLabel(PosPrinterEncoding encoding)
{
    // The unknown value is answered here, before labelOf, so the card gets a readable text for it.
    if (encoding == PosPrinterEncoding::unknown)
        return QStringLiteral("Bilinmeyen karakter seti");
    return labelOf(encoding);
}

QString printerPaperLine(const PosPrinter& printer)
{
    return QString::number(printer.paperWidthMm) + QStringLiteral(" mm · ") + printerEncodingLabel(printer.encoding);
}

// A starting point for the form, not a savable printer: the host is empty, and
// printerDraftProblems asks for one. These values repeat the member defaults of PrinterDraft, so
// change both together.
PosPrinter newPrinter()
{
    PosPrinter printer;
    printer.id = newPosId();
    printer.connection = PosPrinterConnection::network(QString(), 9100);
    printer.paperWidthMm = 80;
    printer.encoding = PosPrinterEncoding::cp857;
    printer.codePageCommand = 13;
    printer.cut = true;
    printer.copies = 1;
    printer.cashDrawer = false;
    printer.active = true;
    return printer;
}

// Values outside the form's choices are replaced, not reported: a paper width of 72 becomes 80,
// copies 0 becomes 1 and 7 becomes 3, and an unknown connection kind becomes network. Saving such
// a draft therefore writes the replaced value, even if the user never touched that field.
PrinterDraft PrinterDraft::of(const PosPrinter& printer)
{
    PrinterDraft draft;
    draft.name = printer.name;
    draft.kind = printer.connection.kind == PosPrinterConnectionKind::windows ? PosPrinterConnectionKind::windows : PosPrinterConnectionKind::network;
    draft.host = printer.connection.host.value_or(QString());
    draft.port = QString::number(printer.connection.port.value_or(9100));
    draft.windowsName = printer.connection.printerName.value_or(QString());
    draft.paperWidthMm = printer.paperWidthMm == 58 ? 58 : 80;
    draft.encoding = printer.encoding == PosPrinterEncoding::raster ? PosPrinterEncoding::raster : PosPrinterEncoding::cp857;
    draft.codePage = QString::number(printer.codePageCommand);
    draft.cut = printer.cut;
    draft.copies = std::clamp<qint64>(printer.copies, 1, 3);
    draft.cashDrawer = printer.cashDrawer;
    draft.active = printer.active;
    return draft;
}

namespace {

const QString kHostMissing = QStringLiteral("Yazıcının IP adresini yazın.");
const QString kHostInvalid = QStringLiteral("IP adresi geçersiz. Örnek: 192.168.1.50");
const QString kPortRange = QStringLiteral("Port 1–65535 arasında olmalı.");

// Compares with '0' to '9' directly because QChar::isDigit also accepts digits of other scripts.
// The empty test is needed since all_of is true for an empty range.
bool allDigits(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool ipv4Valid(const QStringList& parts)
{
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        // The length test must come before toInt: a number too large for int converts to 0, which
        // would pass the 255 limit.
        if (!allDigits(part) || part.size() > 3 || part.toInt() > 255)
            return false;
    }
    return true;
}

bool ipv6Valid(QString text)
{
    // Accepts the bracketed form used in URLs; `text` is a by-value parameter, so the caller's
    // host keeps its brackets.
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    // QString::count includes overlapping matches, so ":::" counts as two and is refused.
    const qsizetype doubles = text.count(QStringLiteral("::"));
    if (doubles > 1 || text.count(QLatin1Char(':')) < 2)
        return false;
    const QStringList groups = text.split(QLatin1Char(':'));
    qsizetype filled = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const QString& group = groups[i];
        // Splitting around "::" leaves empty pieces, which are the gap and not written groups.
        if (group.isEmpty())
            continue;
        // An IPv4 tail ("::ffff:192.168.1.50") counts as two groups.
        if (i == groups.size() - 1 && group.contains(QLatin1Char('.'))) {
            if (!ipv4Valid(group.split(QLatin1Char('.'))))
                return false;
            filled += 2;
            continue;
        }
        if (group.size() > 4 || !std::all_of(group.cbegin(), group.cend(), [](QChar c) {
                const char16_t u = c.unicode();
                return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
            }))
            return false;
        ++filled;
    }
    return doubles == 1 ? filled < 8 : filled == 8;
}

// Applies the DNS label limits: 1 to 63 characters, no hyphen at either end, ASCII letters and
// digits only. A name with "ı" or an underscore is refused.
bool hostLabelValid(const QString& label)
{
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
        return false;
    return std::all_of(label.cbegin(), label.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
    });
}

} // namespace

bool printerHostValid(const QString& host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    if (host.contains(QLatin1Char(':')))
        return ipv6Valid(host);
    const QStringList labels = host.split(QLatin1Char('.'));
    if (std::all_of(labels.cbegin(), labels.cend(), [](const QString& label) { return allDigits(label); }))
        return ipv4Valid(labels);
    // "999.1.2.abc" or "192.168.1.x" is an address typed wrong, not a computer's name.
    if (allDigits(labels.first()) || allDigits(labels.last()))
        return false;
    return std::all_of(labels.cbegin(), labels.cend(), hostLabelValid);
}

// Problems are appended in form order, which matters because printerFromDraft reports only the
// first. Texts are trimmed before the check, just as they are before saving, so the checked value
// is the written one.
QList<PrinterProblem> printerDraftProblems(const PrinterDraft& draft)
{
    QList<PrinterProblem> problems;
    if (!fitsPosText(jsTrim(draft.name), 40, 1))
        problems.append({QStringLiteral("Yazıcı adı 1–40 karakter olmalı."), false, PrinterField::name});
    if (draft.kind == PosPrinterConnectionKind::windows) {
        if (!fitsPosText(jsTrim(draft.windowsName), 220, 1))
            problems.append({QStringLiteral("Ana bilgisayardaki yazıcıyı seçin."), false, PrinterField::windowsName});
    } else {
        const QString host = jsTrim(draft.host);
        // A space inside the host gets the same message as an empty host; outer spaces are already
        // trimmed away.
        if (!fitsPosText(host, 253, 1) || std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isSpace(); }))
            problems.append({kHostMissing, false, PrinterField::host});
        else if (!printerHostValid(host))
            problems.append({kHostInvalid, false, PrinterField::host});
        if (!parseBoundedInt(draft.port, 1, 65535))
            problems.append({kPortRange, false, PrinterField::port});
    }
    // Checked for both connection kinds. The `true` marks the field as lying in the closed
    // section, so the form can open it to show the problem.
    if (!parseBoundedInt(draft.codePage, 0, 255))
        problems.append({QStringLiteral("Kod sayfası komutu 0–255 arasında olmalı."), true, PrinterField::codePage});
    return problems;
}

// The check comes first because the parsed numbers below are dereferenced without a test. The
// bounds there must stay equal to those in printerDraftProblems, or a draft could pass the check
// and still yield no number.
std::variant<PosPrinter, PrinterProblem> printerFromDraft(const QString& id, const PrinterDraft& draft)
{
    const QList<PrinterProblem> problems = printerDraftProblems(draft);
    if (!problems.isEmpty())
        return problems.first();
    const QString name = jsTrim(draft.name);
    PosPrinterConnection connection;
    // Only the chosen kind is written. The port is parsed in the network branch alone, since a
    // windows draft may hold an unchecked port text.
    if (draft.kind == PosPrinterConnectionKind::windows)
        connection = PosPrinterConnection::windows(jsTrim(draft.windowsName));
    else
        connection = PosPrinterConnection::network(jsTrim(draft.host), *parseBoundedInt(draft.port, 1, 65535));
    const qint64 codePage = *parseBoundedInt(draft.codePage, 0, 255);
    PosPrinter printer;
    printer.id = id;
    printer.name = name;
    printer.connection = connection;
    // Width, encoding and copies are forced into range again, because the draft's members are
    // public and these three have no entry among the problems.
    printer.paperWidthMm = draft.paperWidthMm == 58 ? 58 : 80;
    printer.encoding = draft.encoding == PosPrinterEncoding::raster ? PosPrinterEncoding::raster : PosPrinterEncoding::cp857;
    printer.codePageCommand = codePage;
    printer.cut = draft.cut;
    printer.copies = std::clamp<qint64>(draft.copies, 1, 3);
    printer.cashDrawer = draft.cashDrawer;
    printer.active = draft.active;
    return printer;
}

// Works on its own by-value copy. Replacing in place keeps the printer's position; an id not found
// means a new printer, which goes last.
QList<PosPrinter> withPrinter(QList<PosPrinter> printers, const PosPrinter& printer)
{
    for (PosPrinter& existing : printers) {
        if (existing.id == printer.id) {
            existing = printer;
            return printers;
        }
    }
    printers.append(printer);
    return printers;
}

// An id that is not in the list gives back an equal list, so removing twice does no harm.
QList<PosPrinter> withoutPrinter(const QList<PosPrinter>& printers, const QString& id)
{
    QList<PosPrinter> kept;
    for (const PosPrinter& printer : printers) {
        if (printer.id != id)
            kept.append(printer);
    }
    return kept;
}

} // namespace pos
