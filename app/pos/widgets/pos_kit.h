#pragma once

// The point-of-sale screen kit: how a screen finds the store, the connection state and the
// acting staff member, when it may write, how it pushes a page that keeps the same scopes, and
// the small controls every point-of-sale screen shares (the selectable chip, the count dot, the
// kitchen status chip, a wrapping row). Later point-of-sale screens build on these.

#include "pos/client/pos_actor.h"
#include "pos/client/pos_connection.h"
#include "pos/models/check.h"
#include "pos/widgets/pos_connection_chip.h"

#include <QAbstractButton>
#include <QLayout>
#include <QString>
#include <QWidget>

#include <functional>

namespace ui {
class Route;
}

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace pos::kit {

// ----- scopes

/// The store of the nearest `PosStoreScope`; else, when the connection view in scope is a real
/// `PosConnection`, that connection's store; else null.
[[nodiscard]] client::PosStore* posStoreOf(const QWidget* context);
/// The state of the connection view in scope; `notApplicable` without one.
[[nodiscard]] client::PosConnectionState posStateOf(const QWidget* context);
/// True only when a connection view is in scope and its state is `hub`.
[[nodiscard]] bool posCanWrite(const QWidget* context);
/// True only when `posCanWrite` holds, the store exists, has a hub client and its data came from
/// the hub. Screens enable their write controls only while this holds.
[[nodiscard]] bool posWritable(const QWidget* context, const client::PosStore* store);
/// The acting staff member: the store's device user when known, else the staff access in scope,
/// else no rights at all (never the owner's).
[[nodiscard]] client::PosActor posActorOf(const QWidget* context, const client::PosStore* store);

/// `page` wrapped so that, shown on another route, it sees the same point-of-sale store, staff
/// access, connection view (and shell) as `context`; `page` itself when nothing is in scope.
[[nodiscard]] QWidget* rescopePos(const QWidget* context, QWidget* page);
/// Pushes `page` (rescoped) as a full page named `routeName` on the navigator of `context`;
/// null when there is no navigator.
ui::Route* pushPosPage(const QWidget* context, QWidget* page, const QString& routeName);

// ----- controls

/// A selectable chip at least 48 × 48: when selected, a check mark before the label and a
/// highlighted border and fill; one line, cut with an ellipsis (the whole label then in its
/// tooltip and accessible description). Without `onTap` it ignores taps.
class PosChoiceChip final : public QAbstractButton {
    Q_OBJECT
public:
    PosChoiceChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setLabel(const QString& label);
    [[nodiscard]] QString label() const { return m_label; }
    /// An icon before the label while the chip is not selected (selected, the check mark shows).
    void setLeadingIcon(ui::Icon icon);
    [[nodiscard]] ui::Icon leadingIcon() const { return m_icon; }
    /// The label as drawn at the chip's current width (cut with an ellipsis when it lacks room).
    [[nodiscard]] QString shownLabel() const;
    void setOnTap(std::function<void()> onTap);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void noteCut();
    [[nodiscard]] ui::Icon leadingMark() const;
    QString m_label;
    ui::Icon m_icon = ui::Icon::none;
    bool m_selected;
    std::function<void()> m_onTap;
};

/// A small filled pill (at least 22 × 22) with a count, e.g. the unsent units of a product.
class PosCountDot final : public QWidget {
    Q_OBJECT
public:
    explicit PosCountDot(qint64 count, QWidget* parent = nullptr);
    void setCount(qint64 count);
    [[nodiscard]] qint64 count() const { return m_count; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
};

/// The look of a kitchen status chip: the status label with queued neutral/clock, preparing
/// warning/flame, ready success/check circle, served info/service bell, unknown neutral/help.
struct PosKitchenLook {
    QString label;
    ui::StatusTone tone = ui::StatusTone::neutral;
    ui::Icon icon = ui::Icon::none;
};
[[nodiscard]] PosKitchenLook posKitchenLook(PosKitchenStatus status);
/// A `StatusChip` of the kitchen status, keyed `key` when given.
[[nodiscard]] StatusChip* posKitchenChip(PosKitchenStatus status, const QString& key = {}, QWidget* parent = nullptr);

} // namespace pos::kit
