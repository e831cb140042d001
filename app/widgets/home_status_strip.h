#pragma once

// The order board's row of status lights: courier availability, each marketplace store and the
// automatic acceptance of marketplace orders. A change shows its new state at once and falls
// back to the workspace's value when the write fails.

#include "base/json.h"
#include "cloud/marketplace_connection.h"

#include <QCoro/QCoroTask>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QHBoxLayout;

namespace ui {
class FlowLayout;
}

namespace cloud {
class Workspace;
}

namespace widgets {

/// A white stadium with a coloured dot and a label; taps and secondary clicks call back.
/// Made once and updated in place: a tap may change its own light.
class StatusLight final : public QWidget {
    Q_OBJECT
public:
    StatusLight(const QColor& dot, const QString& label, std::function<void()> onTap, std::function<void()> onSecondary, QWidget* parent = nullptr);
    [[nodiscard]] QColor dot() const { return m_dot; }
    void setDot(const QColor& dot);
    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_dot;
    QString m_label;
    std::function<void()> m_onTap;
    std::function<void()> m_onSecondary;
    qint64 m_pressedAt = -1;
};

class HomeStatusStrip final : public QWidget {
    Q_OBJECT
public:
    HomeStatusStrip(cloud::Workspace& workspace, std::function<void()> onOpenIntegrations,
                    std::function<void(const cloud::MarketplaceConnection&)> onOpenConnection, QWidget* parent = nullptr);

    [[nodiscard]] const std::optional<QString>& busyKey() const { return m_busyKey; }
    /// How many times the lights were brought up to date (tests count refreshes).
    [[nodiscard]] int refreshes() const { return m_refreshes; }
    void toggleMarketplace(const cloud::MarketplaceConnection& connection);
    void toggleAutoAccept();
    void showCourierHelp();

public Q_SLOTS:
    /// Brings the lights up to date with the workspace: existing lights are updated in place;
    /// lights are added or removed only when the set of stores (or the automatic acceptance
    /// light's presence) changes.
    void refreshLights();

private:
    [[nodiscard]] bool shownOn(const QString& key, bool fallback) const;
    /// The connection with `id` as the workspace holds it now, or null.
    [[nodiscard]] const cloud::MarketplaceConnection* connectionOf(const QString& id) const;
    [[nodiscard]] StatusLight* storeLight(const QString& id);
    static QCoro::Task<> run(QPointer<HomeStatusStrip> self, QString key, bool value, QString path, Json body, QString method);
    static QCoro::Task<> runToggle(QPointer<HomeStatusStrip> self, cloud::MarketplaceConnection connection);
    static QCoro::Task<> runCourierHelp(QPointer<HomeStatusStrip> self);

    cloud::Workspace& m_workspace;
    std::function<void()> m_onOpenIntegrations;
    std::function<void(const cloud::MarketplaceConnection&)> m_onOpenConnection;
    std::optional<QString> m_busyKey;
    std::map<QString, bool> m_overrides;
    bool m_helpLoading = false;
    int m_refreshes = 0;
    /// The lights, wrapping onto a second line when a phone is too narrow for them all.
    ui::FlowLayout* m_row;
    StatusLight* m_courier;
    /// One light per store, in the workspace's order; the key of the laid-out structure.
    std::vector<std::pair<QString, QPointer<StatusLight>>> m_storeLights;
    QPointer<StatusLight> m_autoAccept;
    QPointer<QWidget> m_autoAcceptHelp;
    QStringList m_structure;
};

} // namespace widgets
