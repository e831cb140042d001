#pragma once

// The shell's statement destination: the account summary page with the tab views of the
// features it gathers (sales, service fees, balance) and the order detail the sales tab opens.

#include "base/json.h"
#include "widgets/shell_destination.h"

class QWidget;

namespace core {
class Preferences;
}

namespace cloud {
class Workspace;
}

namespace printing {
class ReceiptPrinting;
}

namespace shell {

/// `receipts`: the session's receipt printing (the day-end and order receipt prints); may be none.
[[nodiscard]] QWidget* buildStatementPage(cloud::Workspace& workspace, core::Preferences& preferences, printing::ReceiptPrinting* receipts);

[[nodiscard]] widgets::ShellDestinationEntry statementDestination();

/// The order detail as a dialog 520 wide and 85 % of the window high, closed by popping it.
void openOrderDetailDialog(QWidget* context, cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, const Json& order);

} // namespace shell
