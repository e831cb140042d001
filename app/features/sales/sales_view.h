#pragma once

// The sales tab of the account summary page: what the restaurant sold in a chosen period, by
// channel and payment group, with its days and delivery orders. The top bar chooses the period
// and the filters, refreshes and asks for the Excel file; the content below loads per reload key.

#include "base/json.h"
#include "domain/statements/sales_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace printing {
class ReceiptPrinting;
}

namespace ui {
class AppButton;
class ResourceView;
} // namespace ui

namespace widgets {
class StatementOverflowMenu;
class StatementPeriodChips;
} // namespace widgets

namespace features::sales {

class SalesContent;

class SalesView final : public QWidget {
    Q_OBJECT
public:
    /// Opens an order's detail over `context` (the shell passes the order dialog).
    using OrderOpener = std::function<void(QWidget* context, const Json& order)>;

    /// `receipts`: the session's receipt printing, none on a host that prints no receipts (no day-end print).
    SalesView(cloud::Workspace& workspace, printing::ReceiptPrinting* receipts, OrderOpener openOrder = {}, QWidget* parent = nullptr);
    ~SalesView() override;

    [[nodiscard]] domain::SalesModel& model() const { return *m_model; }
    [[nodiscard]] ui::ResourceView* resource() const { return m_resource; }
    /// The content of the loaded summary, when one is shown.
    [[nodiscard]] SalesContent* content() const;
    [[nodiscard]] bool compact() const { return m_compact; }
    [[nodiscard]] bool wide() const { return m_wide; }

    void pickCustom();
    void openDay(const Json& dayRow);
    void openOrder(const Json& orderRow);
    void printDayEnd(const Json& summary);
    void excel();
    /// The channel filter (`channels`) or the payment-group filter in the dialog.
    void pickFilter(bool channels);
    void openFilterSheet();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class ContentHost;

    static QCoro::Task<> runPickCustom(QPointer<SalesView> self, std::optional<domain::DayRange> current);
    static QCoro::Task<> runPrint(QPointer<SalesView> self, Json summary);
    static QCoro::Task<> runExcel(QPointer<SalesView> self, Json body);
    static QCoro::Task<> runFilter(QPointer<SalesView> self, bool channels);
    static QCoro::Task<> runSheet(QPointer<SalesView> self);

    void buildTopBar();
    void updateTopBar();
    void measure();
    [[nodiscard]] QString selectionKey() const;
    QWidget* buildContent(const Json& summary);

    cloud::Workspace& m_workspace;
    QPointer<printing::ReceiptPrinting> m_receipts;
    OrderOpener m_openOrder;
    domain::SalesModel* m_model;
    bool m_compact = false;
    bool m_wide = true;
    bool m_measured = false;

    QVBoxLayout* m_layout;
    QWidget* m_topBar = nullptr;
    QPointer<widgets::StatementPeriodChips> m_chips;
    QPointer<ui::AppButton> m_channelFilter;
    QPointer<ui::AppButton> m_paymentFilter;
    QPointer<ui::AppButton> m_filter;
    QPointer<ui::AppButton> m_excel;
    QPointer<widgets::StatementOverflowMenu> m_more;
    ui::ResourceView* m_resource = nullptr;
    QString m_chipsPeriod;
    std::optional<domain::DayRange> m_chipsRange;

    // Where the content was scrolled to, for the same selection after a reload.
    QString m_scrollSelection;
    int m_scrollValue = 0;
};

} // namespace features::sales
