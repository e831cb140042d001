#pragma once

// The frame views of the desktop shell: the side switch, the navigation rail, the top bar of the
// wide layouts and the compact top bar. The shell builds them with its current values and
// callbacks when the frame's structure changes (side, rights, layout class, page), and updates
// their facts in place otherwise (names, the cloud light, counts, badges, enabled states).

#include "base/json.h"
#include "domain/home_status.h"
#include "domain/shell_destinations.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace pos {
class PosConnectionView;
}

namespace ui {

class AppButton;
class CountBadge;
class KeyHint;

/// The two segments salon and paket.
class SideSwitch final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        core::ShellSide side = core::ShellSide::salon;
        std::function<void(core::ShellSide)> onSelect;
        int paketCount = 0;
        bool ringing = false;
        bool dense = false;
    };
    explicit SideSwitch(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// The delivery side's count and ringing, shown in place.
    void setState(int paketCount, bool ringing);
    /// The label read out for a segment: side, "N bekliyor", "yeni sipariş".
    [[nodiscard]] static QString accessibleLabel(core::ShellSide side, int count, bool ringing);

private:
    Input m_input;
};

/// A user menu entry list shown over its button (no nested event loop).
struct UserMenuEntry {
    QString label;
    QString key;
    std::function<void()> run;
    bool danger = false;
};
/// Opens the user menu beside `anchor`; the menu deletes itself when closed.
QMenu* openUserMenu(QWidget* anchor, const QString& userName, const std::vector<UserMenuEntry>& entries);

class NavRail final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        bool wide = false;
        bool canToggle = false;
        core::Destinations destinations;
        core::Destinations shared;
        std::optional<core::ShellSide> side;
        core::ShellDestination selected = core::ShellDestination::settings;
        std::function<int(core::ShellDestination)> badgeCount;
        std::function<QColor(core::ShellDestination)> badgeColour;
        QString userName;
        Json center;
        QString apiBase;
        std::function<void(core::ShellDestination)> go;
        std::function<void(bool)> setWide;
        std::function<void()> logout;
        std::function<void()> openShortcuts;
    };
    explicit NavRail(Input input, QWidget* parent = nullptr);
    [[nodiscard]] const Input& input() const { return m_input; }
    /// Reads the items' badges again (`badgeCount`, `badgeColour`) and shows them in place.
    void refreshBadges();
    /// Takes a new center record; the brand row changes in place only when what it shows does
    /// (the center's name, its logo's address, or whether there is a center).
    void setCenter(const Json& center, const QString& apiBase);
    /// The tooltip of the item at `position`: its label, with "  Ctrl+N" for the first nine.
    [[nodiscard]] static QString itemTooltip(core::ShellDestination d, int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// What the brand row shows of the center.
    struct Brand {
        bool none = true;
        QString name;
        std::optional<QString> logoUrl;
        bool operator==(const Brand&) const = default;
    };
    [[nodiscard]] static Brand brandOf(const Json& center, const QString& apiBase);
    void fillBrand();

    Input m_input;
    Brand m_brand;
    QHBoxLayout* m_brandRow = nullptr;
};

/// What the bars read off the workspace.
struct BarFacts {
    QString restaurantName;
    QString centerName;
    core::CloudStatus cloud;
    QString lastRefreshClock;
    bool loading = false;
    bool online = false;
    int unreadMessages = 0;
    int unreadAnnouncements = 0;
    bool deliveryOrders = false;
};

class TopBar final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        BarFacts facts;
        QWidget* sideSwitch = nullptr;
        bool messagesOpen = false;
        bool offerCourier = false;
        bool offerMessages = false;
        bool offerAnnouncements = false;
        /// The point-of-sale connection to show, or none (the shell gives it only on the salon
        /// side while point of sale applies).
        pos::PosConnectionView* posConnection = nullptr;
        std::function<void()> openPalette;
        std::function<void()> toggleMessages;
        std::function<void()> openAnnouncements;
        std::function<void()> callCourier;
        std::function<void()> refresh;
    };
    explicit TopBar(Input input, QWidget* parent = nullptr);
    /// Shows new facts in place: names, the cloud light, counts and enabled states.
    void setFacts(const BarFacts& facts);
    /// The bar counts as wide from 980 px.
    [[nodiscard]] bool isWide() const { return width() >= 980; }
    /// The palette launcher's placeholder at the current width.
    [[nodiscard]] QString launcherPlaceholder() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrange();
    void applyFacts();

    Input m_input;
    QPointer<QWidget> m_divider;
    QPointer<QWidget> m_title;
    QPointer<QLabel> m_name;
    QPointer<QLabel> m_center;
    QPointer<QWidget> m_status;
    QPointer<QWidget> m_dot;
    QPointer<QAbstractButton> m_refresh;
    QPointer<QAbstractButton> m_bell;
    QPointer<CountBadge> m_messagesBadge;
    QPointer<QWidget> m_launcher;
    QPointer<QLabel> m_launcherText;
    QPointer<KeyHint> m_launcherHint;
    QPointer<QWidget> m_searchButton;
    QPointer<QWidget> m_posChip;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_messagesText;
    QPointer<AppButton> m_courier;
};

class CompactTopBar final : public QWidget {
    Q_OBJECT
public:
    struct Input {
        BarFacts facts;
        QString title;
        QWidget* sideSwitch = nullptr;
        bool offerMessages = false;
        /// As for the top bar; beside a side switch only its state's icon is shown.
        pos::PosConnectionView* posConnection = nullptr;
        QString userName;
        std::function<void()> toggleMessages;
        std::function<void()> openSettings;
        std::function<void()> logout;
    };
    explicit CompactTopBar(Input input, QWidget* parent = nullptr);
    /// Shows new facts in place: the restaurant's name, the cloud light and the unread count.
    void setFacts(const BarFacts& facts);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QLabel> m_restaurant;
    QPointer<QWidget> m_dot;
    QPointer<QAbstractButton> m_messages;
};

} // namespace ui
