#pragma once

// The account summary page ("Hesap Özeti"): the sales tab, the service-fee tab and the balance
// tab, by the member's rights, with the last chosen tab remembered per user.

#include "domain/statements/statement_tabs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace core {
class Preferences;
}

namespace cloud {
class Workspace;
}

namespace ui {
class StaffAccessScope;
}

namespace features::statements {

/// The views of the tabs that live in other features, made by the shell. A tab without a maker
/// is not offered.
struct StatementTabViews {
    std::function<QWidget*()> sales;
    std::function<QWidget*()> fees;
};

/// The tab bar of narrow pages: one equal-width button per tab.
class StatementPhoneTabs final : public QWidget {
    Q_OBJECT
public:
    StatementPhoneTabs(std::vector<domain::StatementTab> tabs, domain::StatementTab current, std::function<void(domain::StatementTab)> onSelect,
                       QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class StatementView final : public QWidget {
    Q_OBJECT
public:
    StatementView(cloud::Workspace& workspace, core::Preferences& preferences, StatementTabViews views, QWidget* parent = nullptr);
    ~StatementView() override;

    /// Makes `tab` current, redraws and remembers it for the signed-in user.
    void select(domain::StatementTab tab);
    [[nodiscard]] domain::StatementTab current() const { return m_current; }
    /// The tab on screen: the current one when visible, else the first visible one.
    [[nodiscard]] domain::StatementTab shown() const;
    [[nodiscard]] std::vector<domain::StatementTab> visibleTabs() const;
    [[nodiscard]] bool phoneTabs() const { return m_phoneTabs; }
    [[nodiscard]] QWidget* tabView() const { return m_tabView; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followAccess();
    void relayout(bool force = false);
    QWidget* makeTabView(domain::StatementTab tab);

    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    StatementTabViews m_views;
    domain::StatementTab m_current = domain::StatementTab::sales;
    QString m_userId;

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_tabView;
    std::optional<domain::StatementTab> m_tabViewTab;
    QPointer<ui::StaffAccessScope> m_scope;
    bool m_phoneTabs = false;
    bool m_started = false;
    QString m_layoutKey;
};

} // namespace features::statements
