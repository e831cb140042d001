#pragma once

// The Excel files of the statements: their cells say in the sandbox's own words what the
// statement's figures hold, so a test comparing a downloaded file with the program's screen
// compares two independent renderings. The workbook writer is the application's (a file format,
// not a figure); LibreOffice reads the files back in the tests.

#include "statement_figures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace sandbox {

/// One line of a balance statement's settlement: opening, the movements, closing.
struct SettlementLine {
    QString label;
    qint64 amountKurus = 0;
};

/// The seven lines of a balance statement's totals; the correction closes any gap between the
/// opening plus the movements and the closing balance.
[[nodiscard]] std::vector<SettlementLine> settlementLinesOf(const Json& totals);
/// "Kanal: …, … · Ödeme tipi: …, …"; empty without filters.
[[nodiscard]] QString salesFilterWords(const QStringList& sources, const QStringList& groups);

[[nodiscard]] QByteArray salesWorkbook(const SalesResult& result, const StatementRange& range, const QString& filterWords);
[[nodiscard]] QByteArray balanceWorkbook(const Json& statement, const StatementRange& range);
[[nodiscard]] QByteArray serviceFeeWorkbook(const Json& statement, const StatementRange& range);

/// How the files write an instant: its business day ("dd.MM.yyyy") and its Istanbul clock time
/// ("HH:mm"), each in a column of its own; "—" when it cannot be read.
[[nodiscard]] QString workbookDay(const Json& instant);
[[nodiscard]] QString workbookClock(const Json& instant);

} // namespace sandbox
