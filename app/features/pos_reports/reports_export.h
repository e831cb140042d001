#pragma once

// The export of the point-of-sale sales report: the product lines as CSV and the whole report
// as a workbook of seven sheets, saved through the export flow.

#include "domain/export.h"
#include "domain/xlsx.h"
#include "pos/models/reports.h"

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QWidget;

namespace features::pos_reports {

/// "satis-raporu-" + from + "-" + to, with anything that could act as a folder separator or a
/// control character taken out of the outside dates.
[[nodiscard]] QString reportExportBaseName(const pos::PosSalesReport& report);

/// The product lines as semicolon-separated UTF-8 with a byte-order mark and CR LF line ends.
[[nodiscard]] QByteArray reportProductsCsv(const pos::PosSalesReport& report);

/// The seven sheets of the workbook, in tab order.
[[nodiscard]] std::vector<domain::XlsxSheet> reportSheets(const pos::PosSalesReport& report);

/// Saves the held report in `format`; does nothing while no report is held. The producers get
/// their own copy of the report, so the save finishes even if the page closes meanwhile.
QCoro::Task<std::optional<QString>> exportReport(QWidget* context, std::optional<pos::PosSalesReport> report, domain::ExportFormat format);

} // namespace features::pos_reports
