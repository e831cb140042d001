/*
 * Hands workbook and CSV bytes to outside programs and returns what those programs read. Each
 * reader call writes its input into a temporary folder of its own, runs Python or LibreOffice on
 * it through one shared process helper, and turns the output into JSON or strings before the
 * folder is deleted on return. Failures at any of these steps surface as std::runtime_error. The
 * two probes report whether the outside programs are there, so they should be asked before a
 * reader is called.
 */
#include "support/workbook_reader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <stdexcept>

namespace testing_support {

namespace {

// Debian's interpreter, where the python3-openpyxl package installs; a python3 earlier on the
// PATH (a version manager's, say) does not see Debian's modules.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Takes the workbook path and a "1" or "0" for the worksheet parts, and prints one JSON object. It
// expects a shared strings part whose items each hold a direct text element, and package entries
// that decode as UTF-8; otherwise Python raises, exits with a non-zero code, and run() throws with
// the traceback. A part that is not well-formed XML only clears the flag in the first loop. Cells
// without a value are left out, even when they carry a style, and "kind" is "n" for whatever is
// not a string.
constexpr const char* kReaderScript = R"PY(
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
import openpyxl

path, with_sheets = sys.argv[1], sys.argv[2] == "1"
out = {}
with zipfile.ZipFile(path) as z:
    out["entries"] = [i.filename for i in z.infolist()]
    parts, well = {}, True
    for i in z.infolist():
        text = z.read(i.filename).decode("utf-8")
        try:
            ET.fromstring(text.encode("utf-8"))
        except ET.ParseError:
            well = False
        if with_sheets or not i.filename.startswith("xl/worksheets/"):
            parts[i.filename] = text
    out["parts"], out["wellFormed"] = parts, well
    sst = ET.fromstring(z.read("xl/sharedStrings.xml"))
    ns = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    space = "{http://www.w3.org/XML/1998/namespace}space"
    items = []
    for si in sst.findall(ns + "si"):
        t = si.find(ns + "t")
        items.append({"text": t.text or "", "preserve": t.get(space) == "preserve"})
    out["sst"] = {"count": int(sst.get("count")), "uniqueCount": int(sst.get("uniqueCount")), "items": items}

wb = openpyxl.load_workbook(path)
out["sheetNames"] = wb.sheetnames
sheets = []
for ws in wb.worksheets:
    view = ws.sheet_view
    sheet = {"name": ws.title, "freeze": ws.freeze_panes, "selected": bool(view.tabSelected),
             "dimension": ws.calculate_dimension() if ws.max_row else "",
             "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
             "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height is not None},
             "cells": []}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            fill = c.fill.fgColor.rgb if c.fill is not None and c.fill.fill_type == "solid" else None
            sheet["cells"].append({
                "ref": c.coordinate, "row": c.row, "col": c.column, "value": c.value,
                "kind": "s" if isinstance(c.value, str) else "n",
                "format": c.number_format, "bold": bool(c.font.b), "size": c.font.sz,
                "fill": fill, "top": c.border.top.style, "bottom": c.border.bottom.style,
                "halign": c.alignment.horizontal})
    sheets.append(sheet)
out["sheets"] = sheets
json.dump(out, sys.stdout, ensure_ascii=False)
)PY";

// Returns a path that is valid only while `dir` lives, so callers keep the folder in a local
// variable until the outside program is done. The QFile closes as the function returns, which
// flushes the bytes before another process opens the file.
QString writeTemp(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too, so a reader is not given a truncated workbook.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the workbook for the reader");
    return path;
}

// Blocks until the program ends and returns its standard output. A program that does not start,
// runs past `timeoutMs`, crashes or exits with a non-zero code throws; in the last two cases the
// message carries its standard error.
QByteArray run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        throw std::runtime_error(("cannot start " + program).toStdString());
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end before throwing, since the caller's temporary folder
        // is removed as the exception unwinds.
        process.waitForFinished(5000);
        throw std::runtime_error(("timed out: " + program).toStdString());
    }
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + " failed: " + QString::fromUtf8(process.readAllStandardError())).toStdString());
    }
    return process.readAllStandardOutput();
}

// LibreOffice builds a fresh profile on every start: a few seconds alone, minutes on a machine
// that runs several suites at once. The limit only ends a conversion that hangs.
constexpr int kOfficeTimeoutMs = 240000;

// Searches the PATH and returns an empty string when nothing is found; hasLibreOffice() relies on
// that.
QString soffice()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

} // namespace

bool hasOpenpyxl()
{
    // Starting an interpreter and importing a package is slow, so the result is worked out once
    // per process and kept. A package installed while the tests run is not noticed.
    static const bool present = [] {
        QProcess process;
        process.start(kPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
        // waitForFinished also returns false when the interpreter could not be started, so a
        // missing python3 gives false here, not an exception.
        return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }();
    return present;
}

bool hasLibreOffice()
{
    return !soffice().isEmpty();
}

Json readWorkbook(const QByteArray& xlsx, bool withSheetParts)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString path = writeTemp(dir, xlsx, QStringLiteral("book.xlsx"));
    // With -c, Python puts the arguments after the script into sys.argv from index 1: the path is
    // argv[1] and the worksheet switch argv[2].
    const QByteArray output = run(
        kPython, {QStringLiteral("-c"), QString::fromUtf8(kReaderScript), path, withSheetParts ? QStringLiteral("1") : QStringLiteral("0")}, 60000);
    Json parsed = core::parseJson(output.toStdString());
    if (!parsed.is_object())
        throw std::runtime_error("reader gave no JSON");
    return parsed;
}

// Empty input gives an empty array, which is a valid result and does not throw.
Json readCsvRows(const QByteArray& csv, char delimiter)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString path = writeTemp(dir, csv, QStringLiteral("rows.csv"));
    // The utf-8-sig codec drops a leading byte-order mark if there is one, so it does not stick to
    // the first field. newline='' leaves line breaks to the csv module, which keeps those inside
    // quoted fields as they were written.
    const QString script = QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                          "    json.dump(list(csv.reader(f, delimiter=sys.argv[2])), sys.stdout, ensure_ascii=False)\n");
    const QByteArray output = run(kPython, {QStringLiteral("-c"), script, path, QString(QChar::fromLatin1(delimiter))}, 30000);
    Json parsed = core::parseJson(output.toStdString());
    if (!parsed.is_array())
        throw std::runtime_error("csv reader gave no rows");
    return parsed;
}

// When LibreOffice is not installed the program name is empty, and run() throws because the
// process cannot start.
QMap<QString, QString> libreOfficeCsv(const QByteArray& xlsx, bool asShown)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    // The file name matters: the converter names its output after it, one "book-<sheet>.csv" per
    // sheet, and the prefix removed further down must match.
    const QString path = writeTemp(dir, xlsx, QStringLiteral("book.xlsx"));
    const QString outDir = dir.filePath(QStringLiteral("out"));
    // A profile of its own, so that parallel test runs and a user's LibreOffice never meet.
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    // Comma, double quote, UTF-8, from line 1, US English, every sheet (-1) to its own file.
    const QString filter = QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,%1,false,false,-1")
                               .arg(asShown ? QStringLiteral("true") : QStringLiteral("false"));
    run(soffice(),
        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"), filter,
         QStringLiteral("--outdir"), outDir, path},
        kOfficeTimeoutMs);
    QMap<QString, QString> sheets;
    const QString prefix = QStringLiteral("book-");
    QDirIterator it(outDir, {QStringLiteral("*.csv")}, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            continue;
        // completeBaseName cuts at the last dot only, so a sheet name with a dot survives:
        // "book-A.B.csv" becomes "book-A.B", and then the key "A.B".
        const QString base = QFileInfo(file).completeBaseName();
        sheets.insert(base.startsWith(prefix) ? base.mid(prefix.size()) : base, QString::fromUtf8(in.readAll()));
    }
    // A zero exit code is not enough to count as success: if the output folder is missing or holds
    // no readable CSV, the map is empty and the call fails here.
    if (sheets.isEmpty())
        throw std::runtime_error("LibreOffice wrote no CSV");
    return sheets;
}

// Works in two steps: LibreOffice imports the CSV and saves it as a workbook, then openpyxl reads
// the cells of that workbook. The separators go into the filter as given, so "44/59" makes it
// begin with "CSV:44/59,34,76" and both comma and semicolon split fields.
Json libreOfficeCsvCells(const QByteArray& csv, const QString& separators)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    const QString path = writeTemp(dir, csv, QStringLiteral("rows.csv"));
    const QString outDir = dir.filePath(QStringLiteral("out"));
    const QString profile = QUrl::fromLocalFile(dir.filePath(QStringLiteral("profile"))).toString();
    // The separators, double quote, UTF-8, from line 1, US English, quoted fields not forced to
    // text, special numbers detected, every sheet, and (the thirteenth option) formulas evaluated.
    const QString filter = QStringLiteral("CSV:%1,34,76,1,,1033,false,true,false,false,false,-1,true").arg(separators);
    run(soffice(),
        {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"), QStringLiteral("--infilter=") + filter,
         QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), outDir, path},
        kOfficeTimeoutMs);
    // openpyxl loads formulas as their text here, not as results: a field that LibreOffice took as
    // a formula comes back with a value such as "=1+1" and "formula" true, while plain text has it
    // false. Empty cells become empty strings, so the rows keep their columns.
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "rows = [[{'value': '' if c.value is None else str(c.value), 'formula': c.data_type == 'f'} for c in r] for r in ws.iter_rows()]\n"
        "json.dump(rows, sys.stdout, ensure_ascii=False)\n");
    // The converter keeps the base name, so rows.csv becomes rows.xlsx. If it wrote nothing,
    // openpyxl fails to open the path and run() throws.
    const QByteArray output = run(kPython, {QStringLiteral("-c"), script, QDir(outDir).filePath(QStringLiteral("rows.xlsx"))}, 60000);
    Json parsed = core::parseJson(output.toStdString());
    if (!parsed.is_array())
        throw std::runtime_error("reader gave no rows");
    return parsed;
}

} // namespace testing_support
