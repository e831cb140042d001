#pragma once

// The "Gün sonu" tab of the cash screen: the open business day's summary as the hub computes it,
// what blocks the day end (open checks, an open shift), the fiscal Z total compared with the
// amount of issued fiscal receipts, and the day close. `PosDaySummaryView` is shared with the
// day history.

#include "pos/models/reports.h"
#include "ui/keyed_rows.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace core {
class Timer;
}

namespace ui {
class AppButton;
class AppIconButton;
class EmptyState;
class InlineBanner;
class SectionCard;
} // namespace ui

namespace pos::kit {
class PosAmountRow;
class PosFigure;
} // namespace pos::kit

namespace pos::client {
class PosConnectionView;
class PosStore;
} // namespace pos::client

namespace features::cash {

class CashDifference;

/// The display of a day summary: figures, payments, VAT, adjustments and the cash block.
class PosDaySummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit PosDaySummaryView(const pos::PosDaySummary& summary, QWidget* parent = nullptr);
    [[nodiscard]] const pos::PosDaySummary& summary() const { return m_summary; }
    /// Shows another summary in place: the fixed rows take the new amounts, the payment and VAT
    /// rows are kept by method and by rate.
    void setSummary(const pos::PosDaySummary& summary);

private:
    pos::PosDaySummary m_summary;
    pos::kit::PosFigure* m_total;
    pos::kit::PosFigure* m_checks;
    pos::kit::PosFigure* m_guests;
    QLabel* m_noPayments;
    std::optional<ui::KeyedRows<pos::kit::PosAmountRow>> m_payments;
    QLabel* m_noVat;
    std::optional<ui::KeyedRows<pos::kit::PosAmountRow>> m_vat;
    pos::kit::PosAmountRow* m_gross;
    pos::kit::PosAmountRow* m_complimentary;
    pos::kit::PosAmountRow* m_discount;
    pos::kit::PosAmountRow* m_void;
    pos::kit::PosAmountRow* m_voidedChecks;
    pos::kit::PosAmountRow* m_fiscal;
    pos::kit::PosAmountRow* m_notFiscal;
    pos::kit::PosAmountRow* m_opening;
    pos::kit::PosAmountRow* m_cashSales;
    pos::kit::PosAmountRow* m_payIn;
    pos::kit::PosAmountRow* m_payOut;
    pos::kit::PosAmountRow* m_expected;
    pos::kit::PosAmountRow* m_counted;
    CashDifference* m_difference;
    pos::kit::PosAmountRow* m_outsideShift;
};

class DayEndView final : public QWidget {
    Q_OBJECT
public:
    explicit DayEndView(pos::client::PosStore* store = nullptr, QWidget* parent = nullptr);
    ~DayEndView() override;

    /// Follows another store (and loads at once).
    void setStore(pos::client::PosStore* store);
    [[nodiscard]] pos::client::PosStore* store() const;
    /// The Z total read from the text; none when empty or not an amount.
    [[nodiscard]] std::optional<qint64> zTotal() const;
    [[nodiscard]] bool zInvalid() const;
    [[nodiscard]] const std::optional<pos::PosDaySummary>& summary() const { return m_summary; }
    [[nodiscard]] int loads() const { return m_loads; }
    QCoro::Task<> load();
    QCoro::Task<> closeDay();
    void redraw();

protected:
    bool event(QEvent* event) override;

private:
    void storeChanged();
    void attach();
    /// The day close button's state now (it exists once the write gate has built it).
    void updateClose();
    static QCoro::Task<> runLoad(QPointer<DayEndView> self, QPointer<pos::client::PosStore> store);
    static QCoro::Task<> runClose(QPointer<DayEndView> self, QPointer<pos::client::PosStore> store);

    QPointer<pos::client::PosStore> m_store;
    bool m_storeGiven = false;
    QPointer<pos::client::PosConnectionView> m_connection;
    std::optional<pos::PosDaySummary> m_summary;
    std::optional<QString> m_summaryDate;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_closing = false;
    std::optional<qint64> m_cursorSeq;
    core::Timer* m_reload;
    int m_loads = 0;

    ui::InlineBanner* m_overdue;
    ui::EmptyState* m_state = nullptr;
    QWidget* m_content;
    QLabel* m_date;
    ui::AppIconButton* m_refresh;
    QVBoxLayout* m_summaryArea;
    enum class SummaryShown { none, error, loading, summary };
    SummaryShown m_summaryShown = SummaryShown::none;
    std::optional<QString> m_summaryError;
    PosDaySummaryView* m_summaryView = nullptr;
    QWidget* m_closure;
    ui::InlineBanner* m_checksBanner;
    QWidget* m_chips;
    std::optional<ui::KeyedRows<ui::AppButton>> m_chipRows;
    ui::InlineBanner* m_shiftBanner;
    QLineEdit* m_z;
    pos::kit::PosAmountRow* m_zDifference;
    QPointer<ui::AppButton> m_close;
};

} // namespace features::cash
