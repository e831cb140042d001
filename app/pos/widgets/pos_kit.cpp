/*
 * Resolves the store, connection state and acting staff member from the scopes above a widget, and
 * draws the small controls that point-of-sale screens share. Write permission builds on the
 * connection lookup, and pushing a page rescopes it first so that the same lookups work on the new
 * route. The choice chip keeps its measuring, eliding and painting in step through one text box
 * and one leading mark. Its selection belongs to the owner, who changes it with setSelected; a tap
 * only reports.
 */
#include "pos/widgets/pos_kit.h"

#include "pos/client/pos_store.h"
#include "ui/figures.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/theme.h"
#include "widgets/pos_scopes.h"

#include <cmath>

#include <QPainter>
#include <QResizeEvent>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace pos::kit {

using ui::Icon;
using ui::StatusTone;

// ----- scopes ------------------------------------------------------------------------------

client::PosStore* posStoreOf(const QWidget* context)
{
    // An explicit store scope wins over the connection, even when the connection holds a different
    // store.
    if (client::PosStore* store = widgets::PosStoreScope::maybeOf(context))
        return store;
    // The scope hands out the view type, and only a real PosConnection has a store, so any other
    // view fails the cast and falls through to null.
    if (auto* connection = qobject_cast<client::PosConnection*>(widgets::PosConnectionScope::maybeOf(context)))
        return connection->store();
    return nullptr;
}

client::PosConnectionState posStateOf(const QWidget* context)
{
    const client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(context);
    return view ? view->state() : client::PosConnectionState::notApplicable;
}

bool posCanWrite(const QWidget* context)
{
    const client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(context);
    return view && view->state() == client::PosConnectionState::hub;
}

bool posWritable(const QWidget* context, const client::PosStore* store)
{
    // The order matters: the store is tested for null before it is asked for its client. A live
    // hub connection is not enough, since the store may still show data that came from another
    // source.
    return posCanWrite(context) && store && store->hubApi() && store->dataSource() == client::PosDataSource::hub;
}

client::PosActor posActorOf(const QWidget* context, const client::PosStore* store)
{
    return client::PosActor::resolve(store, ui::StaffAccessScope::maybeOf(context));
}

QWidget* rescopePos(const QWidget* context, QWidget* page)
{
    // This gives back the page itself when it had nothing to wrap, which the comparison below
    // relies on.
    QWidget* carried = ui::carryShellScopes(context, page);
    // A store found through the connection (no store scope above) is carried as a scope too.
    if (!widgets::PosStoreScope::maybeOf(context)) {
        // With no store scope above, a store found here can only have come from the connection.
        if (client::PosStore* store = posStoreOf(context)) {
            // No carrier exists yet, so one is made to hold the scope above the page. Without
            // margins it leaves the page's layout as it was.
            if (carried == page) {
                auto* carrier = new QWidget();
                carrier->setObjectName(QStringLiteral("carried-scopes"));
                auto* layout = new QVBoxLayout(carrier);
                layout->setContentsMargins(0, 0, 0, 0);
                page->setParent(carrier);
                layout->addWidget(page);
                carried = carrier;
            }
            // The scope hangs on the outermost widget, so a lookup that climbs from inside the
            // page reaches it.
            new widgets::PosStoreScope(carried, store);
        }
    }
    return carried;
}

ui::Route* pushPosPage(const QWidget* context, QWidget* page, const QString& routeName)
{
    ui::Navigator* navigator = ui::Navigator::of(context);
    // The page belongs to this function from the call on: without a navigator it is deleted at
    // once, so after a null result the caller must not touch it.
    if (!navigator) {
        delete page;
        return nullptr;
    }
    ui::RouteOptions options;
    options.kind = ui::RouteKind::page;
    options.name = routeName;
    return navigator->push(rescopePos(context, page), std::move(options));
}

// ----- PosChoiceChip -----------------------------------------------------------------------

namespace {

constexpr int kChipMin = 48;
constexpr int kChipPadding = 14;
constexpr int kCheckSize = 16;
constexpr int kCheckGap = 6;
// The outline is drawn one pixel inside the chip on each side.
constexpr int kChipInset = 1;

QFont chipFont()
{
    return ui::appFont(ui::TextStyle::labelLarge);
}

/// Where the label is drawn in a chip of `size`, after the leading mark when there is one.
QRectF chipTextBox(const QSize& size, bool marked)
{
    // The same insets as the outline in paintEvent; change both together. A 48 high chip keeps its
    // full height for taps while the outline is 38 high.
    const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(kChipInset, 5, -kChipInset, -5);
    const double x = box.left() + kChipPadding + (marked ? kCheckSize + kCheckGap : 0);
    // For a marked chip 120 wide the box runs from 1 to 119, the text starts at 1 + 14 + 22 = 37,
    // and 119 - 14 - 37 = 68 pixels remain for the label.
    return {x, box.top(), box.right() - kChipPadding - x, box.height()};
}

} // namespace

PosChoiceChip::PosChoiceChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_selected(selected)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Being checkable exposes the selection as a checked state to assistive technology, but Qt
    // also flips that state on each click, which the handler below has to undo.
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(label);
    setEnabled(static_cast<bool>(m_onTap));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The chip shows the owner's selection, not its own toggling.
        setChecked(m_selected);
        if (m_onTap) {
            // The callback may replace m_onTap or delete this chip, so a local copy is run and no
            // member is touched after it.
            auto tap = m_onTap;
            tap();
        }
    });
}

void PosChoiceChip::setSelected(bool selected)
{
    // m_selected comes first because the size hint and the leading mark read it. setChecked emits
    // toggled but not clicked, so selecting from code does not run the tap callback.
    m_selected = selected;
    setChecked(selected);
    updateGeometry();
    noteCut();
    update();
}

void PosChoiceChip::setLeadingIcon(Icon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    // Gaining or losing a mark changes the wanted width by 22 pixels, so the layout is told and
    // the cut is judged again even if the chip's width stays the same.
    updateGeometry();
    noteCut();
    update();
}

Icon PosChoiceChip::leadingMark() const
{
    // Selected, the check mark takes the place of the chip's own icon.
    return m_selected ? Icon::check : m_icon;
}

void PosChoiceChip::setLabel(const QString& label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    noteCut();
    update();
}

void PosChoiceChip::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    noteCut();
}

// Must run after any change of label, mark or width, because it compares the current width with a
// fresh size hint. A chip that fits again gets empty texts, which clears the earlier tooltip.
void PosChoiceChip::noteCut()
{
    // A chip squeezed below its text keeps the whole label in reach: as its tooltip and for
    // screen readers.
    const QString full = width() < sizeHint().width() ? m_label : QString();
    if (toolTip() != full)
        setToolTip(full);
    if (accessibleDescription() != full)
        setAccessibleDescription(full);
}

void PosChoiceChip::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    // Whether the chip is enabled follows the callback, so a state set from outside lasts only
    // until the next call here.
    setEnabled(static_cast<bool>(m_onTap));
}

QSize PosChoiceChip::sizeHint() const
{
    // Room for the whole label inside the outline's inset, so a chip at its size never cuts it.
    const int text = int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(m_label)));
    const int mark = leadingMark() != Icon::none ? kCheckSize + kCheckGap : 0;
    // The reverse of chipTextBox: a label 68 wide with a mark needs 68 + 22 + 28 + 2 = 120. A
    // short label still gets a 48 wide chip.
    return {std::max(kChipMin, text + mark + 2 * kChipPadding + 2 * kChipInset), kChipMin};
}

QString PosChoiceChip::shownLabel() const
{
    // Elided to the very box it is painted in: a marked chip squeezed from 120 to 100 leaves 48
    // pixels for the label.
    return QFontMetricsF(chipFont()).elidedText(m_label, Qt::ElideRight, chipTextBox(size(), leadingMark() != Icon::none).width());
}

QSize PosChoiceChip::minimumSizeHint() const
{
    // Smaller than the size hint on purpose, so a tight row can squeeze the chip and cut its label
    // instead of overflowing.
    return {kChipMin, kChipMin};
}

void PosChoiceChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(kChipInset, 5, -kChipInset, -5);
    const double radius = ui::currentTheme().radius;
    const bool enabled = isEnabled();
    QColor border = m_selected ? ui::palette::brand : ui::palette::strongLine;
    QColor fill = m_selected ? ui::palette::brandTint : ui::palette::surface;
    QColor text = m_selected ? ui::palette::brand : ui::palette::ink;
    // Disabled colours replace the border and text but not the fill, so a selected chip stays
    // recognisable while it cannot be tapped.
    if (!enabled) {
        border = ui::palette::hairline;
        text = ui::palette::faint;
    }
    p.setPen(QPen(border, m_selected ? 1.5 : 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    const Icon mark = leadingMark();
    if (mark != Icon::none) {
        const double x = box.left() + kChipPadding;
        ui::paintIcon(p, mark, QRectF(x, box.center().y() - kCheckSize / 2.0, kCheckSize, kCheckSize), text);
    }
    p.setFont(chipFont());
    p.setPen(text);
    p.drawText(chipTextBox(size(), mark != Icon::none), Qt::AlignLeft | Qt::AlignVCenter, shownLabel());
    if (hasFocus()) {
        p.setPen(QPen(ui::palette::brand, 2));
        p.setBrush(Qt::NoBrush);
        // The ring grows one pixel into the inset kept free around the outline, and its radius
        // grows with it so the corners stay parallel.
        p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

// ----- PosCountDot -------------------------------------------------------------------------

namespace {

constexpr int kDotSize = 22;

QFont dotFont()
{
    return ui::tabularFigures(ui::appFont(12, QFont::Bold));
}

} // namespace

PosCountDot::PosCountDot(qint64 count, QWidget* parent)
    : QWidget(parent)
    , m_count(count)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath, so a dot laid over a button does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QString::number(count));
}

void PosCountDot::setCount(qint64 count)
{
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(QString::number(count));
    updateGeometry();
    update();
}

QSize PosCountDot::sizeHint() const
{
    const int text = QFontMetrics(dotFont()).horizontalAdvance(QString::number(m_count));
    // Six pixels are kept on each side of the digits: 8 pixels of text stay at the minimum of 22,
    // while 20 pixels give 32.
    return {std::max(kDotSize, text + 12), kDotSize};
}

void PosCountDot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::palette::brand);
    const QRectF box(rect());
    // Half the height as radius makes a circle at 22 by 22 and a pill once the count widens it.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(dotFont());
    p.setPen(ui::palette::surface);
    p.drawText(box, Qt::AlignCenter, QString::number(m_count));
}

// ----- kitchen chip ------------------------------------------------------------------------

PosKitchenLook posKitchenLook(PosKitchenStatus status)
{
    const QString label = labelOf(status);
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added later.
    switch (status) {
    case PosKitchenStatus::queued:
        return {label, StatusTone::neutral, Icon::clock};
    case PosKitchenStatus::preparing:
        return {label, StatusTone::warning, Icon::flame};
    case PosKitchenStatus::ready:
        return {label, StatusTone::success, Icon::checkCircle};
    case PosKitchenStatus::served:
        return {label, StatusTone::info, Icon::serviceBell};
    case PosKitchenStatus::unknown:
        break;
    }
    // Also reached by a value outside the enum, so the label is asked for unknown explicitly and
    // always matches the help icon.
    return {labelOf(PosKitchenStatus::unknown), StatusTone::neutral, Icon::help};
}

StatusChip* posKitchenChip(PosKitchenStatus status, const QString& key, QWidget* parent)
{
    const PosKitchenLook look = posKitchenLook(status);
    auto* chip = new StatusChip(look.label, look.tone, look.icon, parent);
    if (!key.isEmpty())
        chip->setObjectName(key);
    return chip;
}

} // namespace pos::kit
