#pragma once

// The settings hub: the shell's "Ayarlar" page with its titled groups of rows, and the row,
// group and sub-page frame that other settings pages use too.

#include "ui/keyed_rows.h"
#include "widgets/shell_icons.h"

#include <QCoro/QCoroTask>

#include <QHash>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QFrame;
class QHBoxLayout;
class QVBoxLayout;

namespace core {
class Preferences;
} // namespace core

namespace pos::client {
class PosConnectionView;
} // namespace pos::client

namespace cloud {
class Workspace;
} // namespace cloud

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace ui {
class ElidedLabel;
class Route;
} // namespace ui

namespace features::settings {

struct SettingsRowOptions {
    std::optional<widgets::ShellGlyph> icon;
    QWidget* leading = nullptr;
    QString title;
    QString value;
    QWidget* help = nullptr;
    QWidget* trailing = nullptr;
    std::function<void()> onTap;
    bool danger = false;
    bool chevron = true;
    bool external = false;
};

class SettingsRow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsRow(SettingsRowOptions options, QWidget* parent = nullptr);
    [[nodiscard]] bool tappable() const { return static_cast<bool>(m_options.onTap); }
    [[nodiscard]] QString title() const { return m_options.title; }
    [[nodiscard]] QString value() const { return m_options.value; }
    void tap();
    /// What tells rows apart in their structure: a later draw with the same shape is taken in
    /// place by `refresh`, one with another shape needs a new row.
    [[nodiscard]] static QString shapeOf(const QString& key, const SettingsRowOptions& options);
    /// Takes a later draw of the same shape: texts, colours and tap, and the state of its controls
    /// (a switch's value, a button's action) into the widgets on screen, so focus stays on them.
    /// Other leading, help and trailing widgets are swapped unless they hold the focus.
    void refresh(SettingsRowOptions options);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTexts();
    void takeWidget(QPointer<QWidget>& kept, QWidget* incoming);
    void boundTitle();

    SettingsRowOptions m_options;
    QHBoxLayout* m_row = nullptr;
    ui::ElidedLabel* m_title = nullptr;
    ui::ElidedLabel* m_value = nullptr;
    QWidget* m_chevron = nullptr;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_help;
    QPointer<QWidget> m_trailing;
};

/// A titled card of rows kept by key.
class SettingsGroup final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroup(const QString& title, QWidget* parent = nullptr);
    /// Brings the card's rows to `keys` in this order: `make(i)` builds the row of a new key,
    /// `update(i, row)` runs for every row, new or kept.
    void syncRows(const QStringList& keys, const std::function<QWidget*(int)>& make, const std::function<void(int, QWidget&)>& update);

private:
    QFrame* m_card;
    std::optional<ui::KeyedRows<QWidget>> m_rows;
};

/// Pushes `page` as a full page titled `name` (key "settings-page-" + name), carrying the shell's
/// scopes along. Completes with the route's result.
QCoro::Task<std::optional<QVariant>> openSettingsPage(QWidget* context, QWidget* page, QString name);

/// The settings page of the shell.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    SettingsView(cloud::Workspace& workspace, core::Preferences& preferences, domain::DesktopUpdates* updates = nullptr, QWidget* parent = nullptr);

    /// The update panel of desktop hosts, kept in the "Uygulama" group (the view takes it).
    void setUpdatePanel(QWidget* panel);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString version() const { return m_version; }

    /// What the "Sipariş Sitesi" row opens (the shell hands in the order site page).
    void setOrderSiteOpener(std::function<void(QWidget* context)> opener);
    /// Opens "Bildirimler" (the notification preferences); the row is offered only when set.
    void setNotificationsOpener(std::function<void(QWidget* context)> opener);

    /// What the row with control key `rowKey` opens (completing when it is closed), and the line
    /// it shows under its title (may be empty; read again when the page closes). The shell hands
    /// in the pages of other subsystems this way; a row with no page says that the section is not
    /// available.
    struct SettingsPage {
        std::function<QCoro::Task<void>(QWidget* context)> open;
        std::function<QString()> summary;
    };
    void setPage(const QString& rowKey, SettingsPage page);

    void editRestaurant();
    void setUndeliverableReturn(bool value);
    void changePassword();
    void requestDeletion();

public Q_SLOTS:
    void redraw();

private:
    static QCoro::Task<> runUndeliverable(QPointer<SettingsView> self, bool value);
    static QCoro::Task<> runEditRestaurant(QPointer<SettingsView> self);
    static QCoro::Task<> runChangePassword(QPointer<SettingsView> self);
    static QCoro::Task<> runDeletion(QPointer<SettingsView> self);
    static QCoro::Task<> runPage(QPointer<SettingsView> self, std::function<QCoro::Task<void>(QWidget*)> open);
    /// The point-of-sale connection above the page, followed for its changes.
    pos::client::PosConnectionView* followConnection();

    cloud::Workspace& m_workspace;
    core::Preferences& m_preferences;
    QPointer<domain::DesktopUpdates> m_updates;
    QPointer<QWidget> m_updatePanel;
    bool m_busy = false;
    QString m_version;
    std::optional<ui::KeyedRows<SettingsGroup>> m_groups;
    std::function<void(QWidget*)> m_orderSiteOpener;
    std::map<QString, SettingsPage> m_pages;
    std::function<void(QWidget*)> m_notificationsOpener;
    /// The point-of-sale connection above the page, whose state the hub connection row shows.
    QPointer<QObject> m_connection;
    QMetaObject::Connection m_connectionChanges;
};

} // namespace features::settings
