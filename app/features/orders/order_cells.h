#pragma once

// The small views of one cloud order shared by the board card, the list, the phone views and the
// order dialog. They read the order record (and the facts of its document) only and keep no state.

#include "base/json.h"
#include "base/status_tone.h"
#include "cloud/order.h"
#include "ui/icons.h"

#include <QLabel>

#include <exception>
#include <vector>
#include <QWidget>

namespace core {
class Timer;
}

namespace features::orders {

/// The icon of a self-delivery step: on the road for "PICKED_UP", a tick for "DELIVERED".
[[nodiscard]] ui::Icon selfDeliveryStepIcon(const QString& step);

/// A one-line text in a tone's colour; `key` is its object name.
[[nodiscard]] QLabel* toneText(const QString& text, core::StatusTone tone, const QString& key = {}, QWidget* parent = nullptr);

/// The order timer (clock icon and text in the reading's tone); hidden when there is no reading.
class TimerChip final : public QWidget {
    Q_OBJECT
public:
    explicit TimerChip(const cloud::Order& order, QWidget* parent = nullptr);
    void setOrder(const cloud::Order& order);
    [[nodiscard]] QString text() const;
    [[nodiscard]] core::StatusTone tone() const { return m_tone; }

private:
    ui::IconView* m_icon;
    QLabel* m_label;
    core::StatusTone m_tone = core::StatusTone::neutral;
};

/// "Telefon" for a manual order, else the source's name on a warning tag.
class SourceTag final : public QLabel {
    Q_OBJECT
public:
    explicit SourceTag(const cloud::Order& order, QWidget* parent = nullptr);
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background;
};

/// The distance label with a tooltip telling a straight line ("~") from a road distance.
class OrderDistance final : public QLabel {
    Q_OBJECT
public:
    OrderDistance(const cloud::Order& order, const QString& label, QWidget* parent = nullptr);
};

/// The marketplace outbound issue as a small rounded badge: the error icon in danger colours when
/// the update failed, the sync-problem icon in warning colours while it is retried.
class MarketplaceIssueBadge final : public QWidget {
    Q_OBJECT
public:
    MarketplaceIssueBadge(const QString& text, bool failed, bool compact, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] ui::Icon icon() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui::IconView* m_icon;
    QLabel* m_label;
    QColor m_background;
};

/// The marketplace outbound issue as a small badge; null when the order has none.
[[nodiscard]] QWidget* marketplaceIssueBadge(const cloud::Order& order, bool compact, QWidget* parent = nullptr);
/// The marketplace outbound issue as a banner; null when the order has none.
[[nodiscard]] QWidget* marketplaceIssueNotice(const cloud::Order& order, QWidget* parent = nullptr);

/// The marketplace package stages of a marketplace-fulfilled order.
class MarketplaceStages final : public QWidget {
    Q_OBJECT
public:
    explicit MarketplaceStages(const Json& order, QWidget* parent = nullptr);
    /// Shows the stage of a newer copy of the order in place.
    void setOrder(const Json& order);

private:
    QLabel* m_unknown;
    std::vector<QLabel*> m_chips;
    QLabel* m_none;
};

/// The ticking time left to accept or reject a marketplace order. Ticks each second only while a
/// running countdown is shown; hidden when the order has none.
class DecisionCountdown final : public QWidget {
    Q_OBJECT
public:
    explicit DecisionCountdown(const cloud::Order& order, QWidget* parent = nullptr);
    /// A rebuild with new inputs: reads again and starts or stops the ticking.
    void setOrder(const cloud::Order& order);
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool ticking() const;
    /// Whether a reading is shown.
    [[nodiscard]] bool hasReading() const { return m_hasReading; }

private:
    void read();

    cloud::Order m_order;
    ui::IconView* m_icon;
    QLabel* m_label;
    core::Timer* m_timer = nullptr;
    bool m_hasReading = false;
};

} // namespace features::orders
