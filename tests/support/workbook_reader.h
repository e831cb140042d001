#pragma once

// Reads written workbooks back with readers a user would open them with: Python's openpyxl
// (with zipfile and ElementTree for the raw parts) and LibreOffice headless. Tests compare what
// these independent readers see with what was meant to be written.

#include "base/json.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace testing_support {

/// True when python3 with openpyxl is installed (the setup script installs it).
[[nodiscard]] bool hasOpenpyxl();
/// True when LibreOffice's headless converter is installed (the setup script installs it).
[[nodiscard]] bool hasLibreOffice();

/// What openpyxl and the raw package show of the workbook `xlsx`:
///  "entries": the zip entry names in order;
///  "parts": every XML part by name as text (worksheets only when `withSheetParts`);
///  "wellFormed": every part parsed as XML;
///  "sheetNames": the tab names;
///  "sheets": per sheet {"name", "freeze", "selected", "dimension", "widths" {letter: width},
///             "heights" {row: height}, "cells" [{"ref", "row", "col", "value", "kind" ("s"|"n"),
///             "format", "bold", "size", "fill", "top", "bottom", "halign"}]};
///  "sst": {"count", "uniqueCount", "items" [{"text", "preserve"}]}.
/// Throws std::runtime_error when the reader fails (a workbook it cannot open included).
[[nodiscard]] Json readWorkbook(const QByteArray& xlsx, bool withSheetParts = true);

/// Every sheet of the workbook as LibreOffice converts it to CSV (comma, UTF-8, US English), by
/// sheet name: the raw values, or with `asShown` the texts as the cells' number formats show
/// them. Throws std::runtime_error when the conversion fails.
[[nodiscard]] QMap<QString, QString> libreOfficeCsv(const QByteArray& xlsx, bool asShown);

/// The cells LibreOffice makes of CSV bytes when a user opens them with `separators` (a list of
/// ASCII codes joined by "/", as its import dialog takes them: "44" comma, "59" semicolon, "9"
/// tab), quotes recognised and formulas evaluated: per row a list of {"value": text, "formula":
/// bool}, read back with openpyxl. Throws std::runtime_error when the conversion fails.
[[nodiscard]] Json libreOfficeCsvCells(const QByteArray& csv, const QString& separators);

/// The rows of CSV bytes as Python's csv module reads them (UTF-8 with an optional byte-order
/// mark, `delimiter` between fields): a JSON list of lists of texts.
[[nodiscard]] Json readCsvRows(const QByteArray& csv, char delimiter);

} // namespace testing_support
