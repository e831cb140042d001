/*
 * Sorts windows into three layout classes by width and answers related questions about touch
 * density, typing and bottom space. A process-wide override text comes first: while it names a
 * class, layoutClassOf returns that class without looking at the window. Inset queries climb the
 * parent chain to the closest TabBarInset.
 */
#include "ui/layout.h"

#include "ui/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

#ifndef VELMORA_LAYOUT_OVERRIDE
#define VELMORA_LAYOUT_OVERRIDE ""
#endif

namespace ui {

namespace {
// The function-local static is built on first use; setLayoutOverrideText assigns through the
// returned reference.
QString& overrideText()
{
    static QString text = QString::fromUtf8(VELMORA_LAYOUT_OVERRIDE);
    return text;
}

constexpr int kCompactTabBarHeight = 80;
constexpr int kCompactTabBarSpacing = 12;
} // namespace

std::optional<LayoutClass> parseLayoutClass(const QString& text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("compact"))
        return LayoutClass::compact;
    if (name == QLatin1String("medium"))
        return LayoutClass::medium;
    if (name == QLatin1String("expanded"))
        return LayoutClass::expanded;
    return std::nullopt;
}

std::optional<LayoutClass> layoutOverride()
{
    return parseLayoutClass(overrideText());
}

QString layoutOverrideText()
{
    return overrideText();
}

void setLayoutOverrideText(const QString& text)
{
    overrideText() = text;
}

LayoutClass layoutClassForWidth(double width)
{
    // NaN would fail both comparisons below and end as expanded anyway; this states it outright.
    // At the limits, 599 is compact, 600 medium and 1024 expanded.
    if (std::isnan(width))
        return LayoutClass::expanded;
    if (width < 600)
        return LayoutClass::compact;
    if (width < 1024)
        return LayoutClass::medium;
    return LayoutClass::expanded;
}

LayoutClass layoutClassOf(const QWidget* context)
{
    if (auto forced = layoutOverride())
        return *forced;
    if (!context)
        return LayoutClass::expanded;
    return layoutClassForWidth(context->window()->width());
}

QSize minimumWindowSize()
{
    // Any valid override lowers the minimum, even "expanded"; text that names no class keeps 1000
    // × 680.
    return layoutOverride() ? QSize(360, 640) : QSize(1000, 680);
}

bool isTouchDensity()
{
    return currentTheme().touch;
}

bool editingText()
{
    const QWidget* focus = QApplication::focusWidget();
    // Focus may sit on an inner widget of a control, so its parents are tried too. The closest
    // match decides, and no focus gives false.
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<const QLineEdit*>(w))
            return !line->isReadOnly();
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            return !plain->isReadOnly();
        if (auto* rich = qobject_cast<const QTextEdit*>(w))
            return !rich->isReadOnly();
        if (auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            return !spin->isReadOnly();
        if (auto* combo = qobject_cast<const QComboBox*>(w))
            return combo->isEditable();
    }
    return false;
}

int viewPaddingBottom(const QWidget*)
{
    // Desktop windows have no system bar inside them.
    return 0;
}

TabBarInset::TabBarInset(bool active, QWidget* parent)
    : QWidget(parent)
    , m_active(active)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TabBarInset::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged(active);
}

void TabBarInset::setChild(QWidget* child)
{
    layout()->addWidget(child);
}

TabBarInset* TabBarInset::nearest(const QWidget* context)
{
    // Starts at the parent, so an inset passed as the context does not find itself.
    for (const QWidget* w = context ? context->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* inset = qobject_cast<const TabBarInset*>(w))
            return const_cast<TabBarInset*>(inset);
    }
    return nullptr;
}

int TabBarInset::of(const QWidget* context)
{
    const TabBarInset* inset = nearest(context);
    // The closest inset decides, so an inactive one masks an active one further up. Under an
    // active one the result is 0 + 80 + 12 = 92.
    if (!inset || !inset->isActive())
        return 0;
    return viewPaddingBottom(context) + kCompactTabBarHeight + kCompactTabBarSpacing;
}

void adoptOverlaidChild(QWidget* host, QWidget* child)
{
    // setParent hides the widget, hence the show() below. The geometry is set once; this function
    // does not follow later resizes of the host.
    child->setParent(host);
    child->setGeometry(host->rect());
    child->show();
    child->lower();
    child->installEventFilter(host);
}

} // namespace ui
