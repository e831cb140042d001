#pragma once

// The service-fee statement ("Hizmet bedeli" tab of the account statement): what the delivery
// center charges for deliveries made with its couriers in a chosen period, with totals, tariff
// and terms, breakdowns by distance band, channel and day, the charged deliveries, and the same
// statement as an Excel file. Read-only.

#include "base/json.h"
#include "widgets/statement_period.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace cloud {
class Workspace;
}

namespace features::service_fees {

class ServiceFeesView final : public QWidget {
    Q_OBJECT
public:
    explicit ServiceFeesView(cloud::Workspace& workspace, QWidget* parent = nullptr);

    [[nodiscard]] const QString& period() const { return m_period; }
    [[nodiscard]] const std::optional<domain::DayRange>& range() const { return m_range; }
    [[nodiscard]] int rowsShown() const { return m_rowsShown; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    /// Restaurant id + "|" + query + "|" + reload counter: a change loads again.
    [[nodiscard]] QString contentKey() const;
    [[nodiscard]] QString query() const;

    void selectPeriod(const QString& code);
    void pickCustom();
    void reload();
    void excel();
    void showMore();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<> runLoad(QPointer<ServiceFeesView> self, quint64 generation, QString path);
    static QCoro::Task<> runPick(QPointer<ServiceFeesView> self);
    static QCoro::Task<> runExcel(QPointer<ServiceFeesView> self, Json body);
    void buildControls();
    void load();
    void buildContent();
    void fillOrders();
    [[nodiscard]] bool compact() const;
    [[nodiscard]] bool wideTable() const;

    cloud::Workspace& m_workspace;
    QString m_period = QStringLiteral("THIS_MONTH");
    std::optional<domain::DayRange> m_range;
    int m_reloadCounter = 0;
    bool m_exporting = false;
    int m_rowsShown = 200;
    QString m_shownKey;
    QString m_loadedKey;
    quint64 m_generation = 0;
    std::optional<Json> m_statement;
    bool m_builtCompact = false;
    bool m_controlsCompact = false;
    bool m_builtWide = false;

    QVBoxLayout* m_column;
    QWidget* m_controls = nullptr;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QPointer<QWidget> m_failed;
    QPointer<QScrollArea> m_content;
    QVBoxLayout* m_ordersColumn = nullptr;
    QWidget* m_ordersHost = nullptr;
    int m_ordersFilled = 0;
};

} // namespace features::service_fees
