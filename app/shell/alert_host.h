#pragma once

// The delivery alert overlay: floats the live alerts of the signed-in shell (order alerts, then
// notes) as cards in the window's top-right corner, above every page and dialog, with a chip for
// the ones that do not fit. It follows whichever alert instance the shell publishes and shows
// its child alone while there is none.

#include "cloud/order.h"
#include "domain/delivery_alerts.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <map>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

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

/// One alert as a card. It reads the order (for order alerts) when built and keeps no state.
class AlertCard final : public QWidget {
    Q_OBJECT
public:
    AlertCard(domain::DeliveryAlerts& alerts, domain::DeliveryAlertPtr alert, QWidget* parent = nullptr);

    [[nodiscard]] const domain::DeliveryAlertPtr& alert() const { return m_alert; }
    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QColor tint() const { return m_tint; }
    [[nodiscard]] QColor headerColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool isNoteKind() const;
    void buildOrder(QVBoxLayout* body);
    void buildNote(QVBoxLayout* body);

    QPointer<domain::DeliveryAlerts> m_alerts;
    domain::DeliveryAlertPtr m_alert;
    QString m_title;
    QColor m_tint;
    QWidget* m_header = nullptr;
};

/// "+<n> daha" on a dark pill; disabled without a tap callback.
class MoreChip final : public QAbstractButton {
    Q_OBJECT
public:
    MoreChip(int count, std::function<void()> onTap, QWidget* parent = nullptr);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count;
    std::function<void()> m_onTap;
};

/// Holds one card; the first time it is shown the card fades in while sliding down from 12 px
/// above its place. Replacing the card later does not replay the animation.
class Entrance final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 220;
    static constexpr int kRise = 12;

    explicit Entrance(QWidget* parent = nullptr);

    void setCard(QWidget* card);
    [[nodiscard]] QWidget* card() const { return m_card; }
    [[nodiscard]] bool animating() const;
    /// Progress of the entrance from 0 to 1 (1 once it has run).
    [[nodiscard]] double progress() const { return m_progress; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();
    void setProgress(double progress);

    QPointer<QWidget> m_card;
    QVariantAnimation* m_animation;
    double m_progress = 0;
};

/// Wraps the whole window's content and floats the live alert cards above it.
class AlertHost final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCards = 3;

    explicit AlertHost(QWidget* child = nullptr, QWidget* parent = nullptr);
    ~AlertHost() override;

    void setChild(QWidget* child);
    [[nodiscard]] QWidget* child() const { return m_child; }

    /// Starts following `alerts` (null: none); nothing when it is already the bound instance.
    void bind(domain::DeliveryAlerts* alerts);
    [[nodiscard]] domain::DeliveryAlerts* bound() const { return m_bound; }
    /// Rebuilds the cards from the bound instance.
    void refresh();
    /// Binds the published instance, then rebuilds.
    void rebind();

    /// The column of cards ("alert-host"); hidden when there is nothing to show, and while a
    /// modal dialog is open. It keeps clear of side panels (beside them, or hidden when there is
    /// no room), and the pages under it keep a band across their top free down to its bottom
    /// (on narrow windows a full page pushed over the shell has the cards at its top), so it
    /// never covers the controls the user is working with. Its height is that of the first
    /// card (and the chip): the other cards scroll into view within it.
    [[nodiscard]] QWidget* column() const { return m_column; }
    /// The scrolling view of the cards inside the column.
    [[nodiscard]] QScrollArea* cardsView() const { return m_cardsView; }
    /// The card slots shown now, top to bottom.
    [[nodiscard]] std::vector<Entrance*> cardSlots() const;
    [[nodiscard]] MoreChip* moreChip() const { return m_more; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeColumn();
    /// The height of the cards' view for a column `width` wide: the first card's whole height.
    [[nodiscard]] int cardsViewHeight(int width) const;
    /// The width the view's scroll bar takes (none with a single card).
    [[nodiscard]] int cardsBarWidth() const;
    /// Places the column again once the events of this turn are handled.
    void schedulePlace();

    QPointer<QWidget> m_child;
    bool m_hasAlerts = false;
    bool m_placePending = false;
    QPointer<domain::DeliveryAlerts> m_bound;
    QMetaObject::Connection m_boundChanged;
    QMetaObject::Connection m_boundDestroyed;
    QWidget* m_column;
    QScrollArea* m_cardsView;
    QVBoxLayout* m_columnLayout; ///< the cards, inside the view
    QHBoxLayout* m_moreRow;
    std::map<QString, QPointer<Entrance>> m_slots;
    std::vector<QString> m_order;
    QPointer<MoreChip> m_more;
};

} // namespace shell
