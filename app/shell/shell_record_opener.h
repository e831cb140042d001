#pragma once

// Opens one record on its page: an order on the orders page, a conversation or the announcements
// in the messages (panel or page), a marketplace connection's settings on the integrations page,
// and the courier call with a customer filled in. It moves the shell to the page through the
// shell's own navigation, then hands the page the record through a one-shot request value the
// page reads (`widgets::ShellPages`). It owns those request values, so the shell keeps only its pages
// and the moves between them.

#include "base/json.h"
#include "widgets/shell_pages.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <optional>

namespace shell {

class DesktopShell;

class ShellRecordOpener final : public QObject {
    Q_OBJECT
public:
    explicit ShellRecordOpener(DesktopShell& shell);

    /// Goes to the orders page, acknowledges the order's alert and asks the page to open it.
    QCoro::Task<> openOrder(Json order);
    /// The messages panel (wide layouts) or page (compact), on a conversation or a tab.
    void openMessagesTab(std::optional<QString> orderId, std::optional<int> tab);
    void openMarketplaceSettings(const QString& connectionId);
    /// The courier page, prefilled with the saved customer of `customerId` when given (the shown
    /// page is asked first).
    void callCourier(std::optional<QString> customerId);
    /// After a manual order: the courier prefill goes and the delivery side shows the orders.
    void afterManualOrder();
    /// Drops every pending request (a move to another page, the shell's end).
    void clear();
    /// The request values and the courier prefill, into what the pages take from the shell.
    void fill(widgets::ShellPages::Values& values) const;

private:
    static QCoro::Task<> runOpenOrder(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, Json order);
    // The page is asked for only once the move to it is done: a page that gives way first asks
    // the user (unsent input), and the request must outlast that question.
    static QCoro::Task<> runMessagesPage(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, std::optional<QString> orderId,
                                         std::optional<int> tab);
    static QCoro::Task<> runMarketplaceSettings(QPointer<DesktopShell> shell, QPointer<ShellRecordOpener> self, QString connectionId);
    void prefillCourier(std::optional<QString> customerId);

    QPointer<DesktopShell> m_shell;
    widgets::RequestValue* m_orderToOpen;
    widgets::RequestValue* m_connectionToOpen;
    widgets::RequestValue* m_messagesTabRequest;
    widgets::RequestValue* m_messagesOrderRequest;
    std::optional<QString> m_courierCustomerId;
    int m_courierRequests = 0;
};

} // namespace shell
