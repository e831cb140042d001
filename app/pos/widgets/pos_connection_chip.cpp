/*
 * Turns the state of a point-of-sale connection into a label, a tone and an icon, and shows them
 * as a chip or as a bare icon. Both connection widgets take their look from posConnectionLook and
 * read the state again whenever the view emits changed, so they agree on each state. The chips
 * also register an accessibility factory on first use, through which a screen reader meets one
 * text node instead of nested widgets. The label therefore has to be kept in step on the outer
 * widget as well as on the inner one.
 */
#include "pos/widgets/pos_connection_chip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace pos::kit {

using ui::Icon;
using ui::StatusTone;

namespace {

/// Presents a chip as a single labelled node: the pill inside is drawing, not content of its own.
class SingleNodeAccessible final : public QAccessibleWidget {
public:
    explicit SingleNodeAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }
    // The four overrides agree that there are no children, so assistive tools neither walk into
    // the pill nor find it by position and read the label twice.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        // The name comes straight from the widget, so each class using this node must keep its
        // accessibleName current.
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* chipAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    // Qt asks with the meta-object's class name, namespace included, so renaming or moving either
    // class must be matched here or the chip falls back to Qt's default node. Null passes the
    // question on to other factories.
    if (className == QLatin1String("pos::kit::StatusChip") || className == QLatin1String("pos::kit::PosConnectionChip"))
        return new SingleNodeAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installChipAccessible()
{
    // The static initialiser runs once per process, however many chips are built, and the first
    // chip triggers it.
    static const bool installed = [] {
        QAccessible::installFactory(&chipAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

StatusChip::StatusChip(const QString& label, StatusTone tone, Icon icon, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_tone(tone)
    , m_icon(icon)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    installChipAccessible();
    // Maximum keeps a layout from stretching the chip beyond its size hint, which follows the
    // label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setStatus(label, tone, icon);
}

void StatusChip::setStatus(const QString& label, StatusTone tone, Icon icon)
{
    m_label = label;
    m_tone = tone;
    m_icon = icon;
    // The constructor calls this too: the first call makes the pill, and later ones update it in
    // place, so the layout is not rebuilt on a state change.
    if (m_pill) {
        m_pill->setStatus(label, tone, icon);
    } else {
        m_pill = new ui::StatusPill(label, tone, icon, this);
        m_pill->setObjectName(QStringLiteral("status-chip-pill"));
        // Mouse events pass through the drawing to the chip itself, so the whole area acts as one
        // widget.
        m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(m_pill);
    }
    setAccessibleName(label);
    // A new label changes the width the chip needs, so the surrounding layout is told to ask
    // again.
    updateGeometry();
    // Without an active accessibility client nobody listens, and the event is not built.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

PosConnectionLook posConnectionLook(client::PosConnectionState state)
{
    // The switch has no default, so a compiler can warn when a new state lacks a look. The return
    // after it covers values outside the enumeration with the look of notApplicable.
    switch (state) {
    case client::PosConnectionState::notApplicable:
        return {QStringLiteral("Salon kapalı"), StatusTone::neutral, Icon::noEntry};
    case client::PosConnectionState::discovering:
        return {QStringLiteral("Ana bilgisayar aranıyor"), StatusTone::neutral, Icon::search};
    case client::PosConnectionState::setupRequired:
        return {QStringLiteral("Ana bilgisayar kurulmamış"), StatusTone::warning, Icon::construction};
    case client::PosConnectionState::pairingRequired:
        return {QStringLiteral("Eşleştiriliyor"), StatusTone::info, Icon::link};
    case client::PosConnectionState::hub:
        return {QStringLiteral("Ana bilgisayara bağlı"), StatusTone::success, Icon::localNetwork};
    case client::PosConnectionState::cloudReadOnly:
        return {QStringLiteral("Yalnız görüntüleme"), StatusTone::warning, Icon::eye};
    case client::PosConnectionState::offline:
        return {QStringLiteral("Bağlantı yok"), StatusTone::danger, Icon::cloudOff};
    }
    return {QStringLiteral("Salon kapalı"), StatusTone::neutral, Icon::noEntry};
}

namespace {

client::PosConnectionState stateOf(const client::PosConnectionView* view)
{
    // A missing view counts as notApplicable, so both widgets can be built without a connection
    // and show "Salon kapalı".
    return view ? view->state() : client::PosConnectionState::notApplicable;
}

} // namespace

PosConnectionChip::PosConnectionChip(client::PosConnectionView* view, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("pos-connection-chip"));
    installChipAccessible();
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    const PosConnectionLook look = posConnectionLook(stateOf(view));
    m_chip = new StatusChip(look.label, look.tone, look.icon, this);
    row->addWidget(m_chip);
    // The chip stands for its inner status chip: one node, the same label.
    setAccessibleName(look.label);
    // Without a view there is nothing to follow, and the chip keeps the look it was built with.
    if (view)
        connect(view, &client::PosConnectionView::changed, this, &PosConnectionChip::refresh);
}

void PosConnectionChip::refresh()
{
    const PosConnectionLook look = posConnectionLook(stateOf(m_view));
    m_chip->setStatus(look.label, look.tone, look.icon);
    // The inner chip updates only its own name; without this line the outer node would go on
    // announcing the previous state.
    setAccessibleName(look.label);
}

PosConnectionIcon::PosConnectionIcon(client::PosConnectionView* view, int size, QWidget* parent)
    : QWidget(parent)
    , m_view(view)
{
    setObjectName(QStringLiteral("pos-connection-icon"));
    setFixedSize(size, size);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_icon = new ui::IconView(Icon::none, size, QColor(), this);
    row->addWidget(m_icon);
    // The icon view starts empty and without a colour; this first refresh gives it the current
    // state, before any signal arrives.
    refresh();
    if (view)
        connect(view, &client::PosConnectionView::changed, this, &PosConnectionIcon::refresh);
}

Icon PosConnectionIcon::icon() const
{
    return m_icon->icon();
}

QColor PosConnectionIcon::colour() const
{
    return m_icon->colour();
}

void PosConnectionIcon::refresh()
{
    const PosConnectionLook look = posConnectionLook(stateOf(m_view));
    m_icon->setIcon(look.icon);
    // Only the foreground of the tone is used, as the icon has no pill behind it.
    m_icon->setColour(ui::toneColours(look.tone).foreground);
    // The icon shows no text, so the tooltip and the accessible name are where its label can be
    // read.
    setToolTip(look.label);
    setAccessibleName(look.label);
}

} // namespace pos::kit
