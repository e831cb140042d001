#pragma once

// The "Kasa" page of the point-of-sale side: the cash shift, the day end and (for staff who hold
// day end or reports) the history of closed days, as three tabs under one heading.

#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace ui {
class PageHeading;
class SegmentedToggle;
} // namespace ui

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace features::cash {

class CashScreen final : public QWidget {
    Q_OBJECT
public:
    explicit CashScreen(QWidget* parent = nullptr);

    /// "cash", "day" or "history" (history only when offered).
    [[nodiscard]] QString tab() const;
    void selectTab(const QString& tab);
    [[nodiscard]] bool historyOffered() const;

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();

    QString m_tab = QStringLiteral("cash");
    QString m_builtTab;
    bool m_builtOffered = false;
    bool m_builtCompact = false;
    QPointer<pos::client::PosStore> m_builtStore;
    QVBoxLayout* m_column;
    QWidget* m_top = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace features::cash
