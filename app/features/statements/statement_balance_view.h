#pragma once

// The balance tab of the account summary page: the restaurant's running account with its
// center for a chosen period, as the settlement from the opening to the closing balance with a
// sentence of who owes whom, the money movements between the two sides and the finished orders
// with their effect on the balance; the same statement as an Excel file prepared by the cloud.

#include "base/json.h"
#include "domain/statements/sales_query.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <any>
#include <optional>

class QVBoxLayout;

namespace cloud {
struct Center;
class Workspace;
} // namespace cloud

namespace ui {
class AppButton;
class ResourceView;
} // namespace ui

namespace widgets {
class StatementOverflowMenu;
class StatementPeriodChips;
} // namespace widgets

namespace features::statements {

/// The settlement card of a statement: sentence, due date, the seven lines and the counts.
[[nodiscard]] QWidget* settlementCard(const Json& statement, const cloud::Center& center);

class StatementBalanceView final : public QWidget {
    Q_OBJECT
public:
    explicit StatementBalanceView(cloud::Workspace& workspace, QWidget* parent = nullptr);
    ~StatementBalanceView() override;

    [[nodiscard]] const QString& period() const { return m_period; }
    [[nodiscard]] const QString& section() const { return m_section; }
    [[nodiscard]] const std::optional<domain::DayRange>& customRange() const { return m_customRange; }
    [[nodiscard]] bool exporting() const { return m_exporting; }
    [[nodiscard]] ui::ResourceView* resource() const { return m_resource; }
    /// restaurant id | statement query | reload counter.
    [[nodiscard]] QString identity() const;
    [[nodiscard]] bool compact() const { return m_compact; }

    void setPeriod(const QString& code);
    void pickCustom();
    void refresh();
    void excel();
    void setSection(const QString& section);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Content;

    static QCoro::Task<> runPickCustom(QPointer<StatementBalanceView> self, std::optional<domain::DayRange> current);
    static QCoro::Task<> runExcel(QPointer<StatementBalanceView> self, Json body);
    static QCoro::Task<Json> loadStatement(cloud::Workspace* workspace, QString path);
    static QCoro::Task<std::any> erasedStatement(QCoro::Task<Json> load);

    void buildToolbar();
    void updateToolbar();
    void reload();
    void measure();
    [[nodiscard]] QString query() const;

    cloud::Workspace& m_workspace;
    QString m_period = QStringLiteral("THIS_MONTH");
    QString m_section = QStringLiteral("movements");
    std::optional<domain::DayRange> m_customRange;
    int m_reloadCounter = 0;
    bool m_exporting = false;
    bool m_compact = false;
    bool m_measured = false;

    QVBoxLayout* m_layout;
    QWidget* m_toolbar = nullptr;
    QPointer<widgets::StatementPeriodChips> m_chips;
    QPointer<ui::AppButton> m_excel;
    QPointer<widgets::StatementOverflowMenu> m_more;
    ui::ResourceView* m_resource = nullptr;
};

} // namespace features::statements
