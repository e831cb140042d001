#pragma once

// The bars above the pages: the wide layouts' top bar (the side switch, the restaurant, the
// palette launcher, the connection lights, messages and courier) and the compact layout's top
// bar. Both are made with the frame and show the workspace's facts in place.

#include "domain/home_status.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace pos::client {
class PosConnectionView;
} // namespace pos::client

namespace ui {
class AppButton;
class CountBadge;
class KeyHint;
} // namespace ui

namespace shell {

/// What the bars read off the workspace.
struct BarFacts {
    QString restaurantName;
    QString centerName;
    domain::CloudStatus cloud;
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
        pos::client::PosConnectionView* posConnection = nullptr;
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
    QPointer<ui::CountBadge> m_messagesBadge;
    QPointer<QWidget> m_launcher;
    QPointer<QLabel> m_launcherText;
    QPointer<ui::KeyHint> m_launcherHint;
    QPointer<QWidget> m_searchButton;
    QPointer<QWidget> m_posChip;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_messagesText;
    QPointer<ui::AppButton> m_courier;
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
        pos::client::PosConnectionView* posConnection = nullptr;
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

} // namespace shell
