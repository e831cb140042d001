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
    if (encoding == PosPrinterEncoding::unknown)
        return QStringLiteral("Bilinmeyen karakter seti");
    return labelOf(encoding);
}

QString printerPaperLine(const PosPrinter& printer)
{
    return QString::number(printer.paperWidthMm) + QStringLiteral(" mm · ") + printerEncodingLabel(printer.encoding);
}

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

PrinterDraft PrinterDraft::of(const PosPrinter& printer)
{
    PrinterDraft draft;
    draft.name = printer.name;
    draft.kind = printer.connection.kind == PosPrinterConnectionKind::windows ? PosPrinterConnectionKind::windows
                                                                              : PosPrinterConnectionKind::network;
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

std::variant<PosPrinter, PrinterProblem> printerFromDraft(const QString& id, const PrinterDraft& draft)
{
    const QString name = jsTrim(draft.name);
    if (!fitsPosText(name, 40, 1))
        return PrinterProblem{QStringLiteral("Yazıcı adı 1–40 karakter olmalı.")};
    PosPrinterConnection connection;
    if (draft.kind == PosPrinterConnectionKind::windows) {
        const QString windowsName = jsTrim(draft.windowsName);
        if (!fitsPosText(windowsName, 220, 1))
            return PrinterProblem{QStringLiteral("Ana bilgisayardaki yazıcıyı seçin.")};
        connection = PosPrinterConnection::windows(windowsName);
    } else {
        const QString host = jsTrim(draft.host);
        if (!fitsPosText(host, 253, 1) || std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isSpace(); }))
            return PrinterProblem{QStringLiteral("Yazıcının IP adresini yazın.")};
        const auto port = parseBoundedInt(draft.port, 1, 65535);
        if (!port)
            return PrinterProblem{QStringLiteral("Port 1–65535 arasında olmalı.")};
        connection = PosPrinterConnection::network(host, *port);
    }
    const auto codePage = parseBoundedInt(draft.codePage, 0, 255);
    if (!codePage)
        return PrinterProblem{QStringLiteral("Kod sayfası komutu 0–255 arasında olmalı."), true};
    PosPrinter printer;
    printer.id = id;
    printer.name = name;
    printer.connection = connection;
    printer.paperWidthMm = draft.paperWidthMm == 58 ? 58 : 80;
    printer.encoding = draft.encoding == PosPrinterEncoding::raster ? PosPrinterEncoding::raster : PosPrinterEncoding::cp857;
    printer.codePageCommand = *codePage;
    printer.cut = draft.cut;
    printer.copies = std::clamp<qint64>(draft.copies, 1, 3);
    printer.cashDrawer = draft.cashDrawer;
    printer.active = draft.active;
    return printer;
}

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
