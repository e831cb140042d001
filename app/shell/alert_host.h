#pragma once

// The delivery alert overlay: floats the live alerts of the signed-in shell (order alerts, then
// notes) as cards in the window's top-right corner, above every page and dialog, with a chip for
// the ones that do not fit. It follows whichever alert instance the shell publishes and shows
// its child alone while there is none. The page under it never moves for a card: the cards lie
// over it, and a card's buttons take a press only once the card has been in its place long
// enough to be seen, so a press meant for what was there before never lands on it.

#include "cloud/order.h"
#include "domain/delivery_alerts.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <map>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace features::orders {
class DecisionCountdown;
}
namespace ui {
class AppButton;
class ElidedLabel;
} // namespace ui

namespace shell {

/// The kind's name as used in control keys ("order", "message", "announcement", "integration").
[[nodiscard]] QString alertKindName(domain::DeliveryAlertKind kind);
/// The control key of a card's slot: "alert-" + kind name + "-" + alert id.
[[nodiscard]] QString alertSlotKey(const domain::DeliveryAlert& alert);
/// The header time of an alert: its instant on the Istanbul wall clock as "HH:mm".
[[nodiscard]] QString alertTimeText(const QDateTime& at);
/// The second line of an order card: "<n> ürün" and the amount, joined by " · "; empty when
/// neither is known.
[[nodiscard]] QString alertOrderSummary(const cloud::Order& order);

/// Refuses presses on the buttons it watches until what holds them has stayed in one place for
/// `kSettleMs` (on the current clock): a card that has just appeared or moved under the pointer
/// is seen before it can be pressed.
class PressGuard final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSettleMs = 700;

    explicit PressGuard(QObject* parent = nullptr);

    /// Starts the wait again (the card appeared or moved).
    void restart();
    /// Whether presses are taken now.
    [[nodiscard]] bool open() const;
    /// Guards the buttons of `root` (and `root` itself when it is one).
    void watch(QWidget* root);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 m_since;
};

/// One alert as a card, made once per alert and brought up to date in place (`sync`) whenever
/// the alerts change: the order it reads and the actions it offers may change, the card stays.
class AlertCard final : public QWidget {
    Q_OBJECT
public:
    AlertCard(domain::DeliveryAlerts& alerts, domain::DeliveryAlertPtr alert, QWidget* parent = nullptr);

    [[nodiscard]] const domain::DeliveryAlertPtr& alert() const { return m_alert; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QColor tint() const { return m_tint; }
    [[nodiscard]] QColor headerColour() const;
    /// Reads the order and the actions again and updates the texts and buttons.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool isNoteKind() const;
    void buildOrder(QVBoxLayout* body);
    void buildNote(QVBoxLayout* body);
    void syncOrder();
    void syncNote();
    /// What a screen reader reads for the card: its title and the lines under it.
    void syncAccessibleText();

    QPointer<domain::DeliveryAlerts> m_alerts;
    domain::DeliveryAlertPtr m_alert;
    QString m_title;
    QColor m_tint;
    QWidget* m_header = nullptr;
    ui::ElidedLabel* m_titleLabel = nullptr;
    QVBoxLayout* m_body = nullptr;
    // Order cards.
    ui::ElidedLabel* m_source = nullptr;
    QLabel* m_orderLabel = nullptr;
    QLabel* m_summary = nullptr;
    features::orders::DecisionCountdown* m_countdown = nullptr;
    ui::AppButton* m_open = nullptr;
    // Note cards.
    QStringList m_noteLines;
    ui::AppButton* m_action = nullptr;
};

/// "+<n> daha" on a dark pill; disabled without a tap callback.
class MoreChip final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MoreChip(QWidget* parent = nullptr);

    [[nodiscard]] int count() const { return m_count; }
    void setCount(int count);
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
    std::function<void()> m_onTap;
};

/// Holds one card; the first time it is shown the card fades in while sliding down from 12 px
/// above its place. Its press guard starts when it appears and again whenever it moves.
class Entrance final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;
    static constexpr int kRise = 12;

    explicit Entrance(QWidget* parent = nullptr);

    void setCard(AlertCard* card);
    [[nodiscard]] AlertCard* card() const { return m_card; }
    [[nodiscard]] bool animating() const;
    /// Progress of the entrance from 0 to 1 (1 once it has run).
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] PressGuard& guard() const { return *m_guard; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();
    void setProgress(double progress);

    QPointer<AlertCard> m_card;
    QVariantAnimation* m_animation;
    PressGuard* m_guard;
    double m_progress = 0;
};

/// Wraps the whole window's content and floats the live alert cards above it.
class AlertHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCards = 3;
    static constexpr int kGap = 8;

    explicit AlertHost(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~AlertHost() override;

    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return m_child; }

    /// Starts following `alerts` (null: none); nothing when it is already the bound instance.
    void bind(domain::DeliveryAlerts* alerts);
    [[nodiscard]] domain::DeliveryAlerts* bound() const { return m_bound; }
    /// Brings the cards up to date with the bound instance.
    void refresh();
    /// Binds the published instance, then refreshes.
    void rebind();

    /// The column of cards ("alert-host"), hidden when there is nothing to show. It floats over
    /// the child in the top-right corner (across the top of narrow windows), above pages and
    /// dialogs alike, and takes the mouse only where a card or the chip is drawn.
    [[nodiscard]] QWidget* column() const { return m_column; }
    /// Where the column belongs in a host of `size` (its height aside): the corner of wide
    /// windows, the top of narrow ones.
    [[nodiscard]] static QRect cornerOf(QSize size);
    /// The card slots shown now, top to bottom.
    [[nodiscard]] std::vector<Entrance*> cardSlots() const;
    [[nodiscard]] MoreChip* moreChip() const { return m_more && m_more->isVisibleTo(m_column) ? m_more : nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeColumn();
    void updateMask();

    QPointer<QWidget> m_child;
    bool m_hasAlerts = false;
    QPointer<domain::DeliveryAlerts> m_bound;
    QMetaObject::Connection m_boundChanged;
    QMetaObject::Connection m_boundDestroyed;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    std::map<QString, QPointer<Entrance>> m_slots;
    std::vector<QString> m_order;
    MoreChip* m_more;
    PressGuard* m_moreGuard;
};

} // namespace shell
