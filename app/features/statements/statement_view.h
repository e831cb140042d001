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
class Workspace;
}

namespace ui {
class StaffAccessScope;
}

namespace features {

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
    StatementPhoneTabs(std::vector<core::StatementTab> tabs, core::StatementTab current,
                       std::function<void(core::StatementTab)> onSelect, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class StatementView final : public QWidget {
    Q_OBJECT
public:
    StatementView(core::Workspace& workspace, core::Preferences& preferences, StatementTabViews views,
                  QWidget* parent = nullptr);
    ~StatementView() override;

    /// Makes `tab` current, redraws and remembers it for the signed-in user.
    void select(core::StatementTab tab);
    [[nodiscard]] core::StatementTab current() const { return m_current; }
    /// The tab on screen: the current one when visible, else the first visible one.
    [[nodiscard]] core::StatementTab shown() const;
    [[nodiscard]] std::vector<core::StatementTab> visibleTabs() const;
    [[nodiscard]] bool phoneTabs() const { return m_phoneTabs; }
    [[nodiscard]] QWidget* tabView() const { return m_tabView; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followAccess();
    void relayout(bool force = false);
    QWidget* makeTabView(core::StatementTab tab);

    core::Workspace& m_workspace;
    core::Preferences& m_preferences;
    StatementTabViews m_views;
    core::StatementTab m_current = core::StatementTab::sales;
    QString m_userId;

    QVBoxLayout* m_layout;
    QPointer<QWidget> m_header;
    QPointer<QWidget> m_tabView;
    std::optional<core::StatementTab> m_tabViewTab;
    QPointer<ui::StaffAccessScope> m_scope;
    bool m_phoneTabs = false;
    bool m_started = false;
    QString m_layoutKey;
};

} // namespace features
