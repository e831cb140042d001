/*
 * Draws a right-hand panel whose width the user can drag, places it beside or over a page body,
 * and gives it a header row. A strip on the panel's left edge turns mouse movement into width
 * changes; the panel clamps them and signals, and the layout holding it then recomputes both
 * geometries. The width is saved to the settings store only when the drag ends. Live panels also
 * sit in one shared list, ordered by construction, which lets the newest be asked to close.
 */
#include "ui/side_panel.h"

#include "ui/buttons.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

// Panels join at construction and leave at destruction, so the last entry is the newest. Being
// hidden does not remove a panel from the list.
std::vector<QPointer<SidePanel>>& panels()
{
    static std::vector<QPointer<SidePanel>> list;
    return list;
}

constexpr int kHandleWidth = 6;

class DragHandle final : public QWidget {
public:
    explicit DragHandle(SidePanel* panel)
        : QWidget(panel)
        , m_panel(panel)
    {
        setObjectName(QStringLiteral("side-panel-handle"));
        setCursor(Qt::SizeHorCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Global coordinates are needed because the handle moves with the panel edge as the width
        // changes; a local x would shift under a still pointer.
        m_lastX = event->globalPosition().x();
        m_dragging = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging)
            return;
        const double x = event->globalPosition().x();
        m_panel->dragBy(x - m_lastX);
        m_lastX = x;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_dragging)
            m_panel->dragEnded();
        m_dragging = false;
        event->accept();
    }

private:
    SidePanel* m_panel;
    double m_lastX = 0;
    bool m_dragging = false;
};

} // namespace

SidePanel::SidePanel(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_handle(new DragHandle(this))
{
    setObjectName(QStringLiteral("side-panel"));
    // The stored width wins over the default only if it converts to a finite number. A missing key
    // fails the conversion, and NaN has to be stopped here because clamping would let it through.
    double width = m_options.defaultWidth;
    if (m_options.preferences && !m_options.widthKey.isEmpty()) {
        bool ok = false;
        const double stored = m_options.preferences->value(m_options.widthKey).toDouble(&ok);
        if (ok && std::isfinite(stored))
            width = stored;
    }
    // A stored width outside the range is clamped, never rejected.
    m_width = std::clamp(width, m_options.minWidth, std::max(m_options.minWidth, m_options.maxWidth));
    auto* layout = new QVBoxLayout(this);
    // The 1 px left margin keeps the child off the hairline drawn in paintEvent.
    layout->setContentsMargins(1, 0, 0, 0);
    if (m_options.child)
        layout->addWidget(m_options.child);
    if (m_options.floating) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(-4, 0);
        shadow->setColor(palette::shadow());
        setGraphicsEffect(shadow);
    }
    setAutoFillBackground(false);
    panels().emplace_back(this);
    // The child was added after the handle and would otherwise lie above it and take the mouse
    // presses along the edge.
    m_handle->raise();
}

SidePanel::~SidePanel()
{
    // The entry still points to this object while the destructor body runs, so a null test alone
    // would leave it in the list.
    std::erase_if(panels(), [this](const QPointer<SidePanel>& p) { return !p || p == this; });
}

// Only invokes the newest panel's callback; the panel stays listed until it is destroyed. The
// answer is true even when that panel has no callback.
bool SidePanel::closeTop()
{
    std::erase_if(panels(), [](const QPointer<SidePanel>& p) { return !p; });
    if (panels().empty())
        return false;
    SidePanel* top = panels().back();
    if (top->m_options.onClose)
        top->m_options.onClose();
    return true;
}

std::vector<SidePanel*> SidePanel::openPanels()
{
    std::vector<SidePanel*> result;
    for (const auto& p : panels()) {
        if (p)
            result.push_back(p);
    }
    return result;
}

// Fits the chosen width to the space without changing it. With a width of 380 and a minimum of
// 320, a space of 900 gives 380, while a space of 250 lowers the minimum to 250 and gives 250.
int SidePanel::shownWidth(double available) const
{
    // An unusable space falls back to the maximum width, which also keeps the clamp bounds below
    // in order.
    if (!std::isfinite(available) || available < 0)
        available = m_options.maxWidth;
    const double lower = std::clamp(m_options.minWidth, 0.0, available);
    return static_cast<int>(std::round(std::clamp(m_width, lower, available)));
}

// Subtracts because the dragged edge is the left one: at 380, a dx of -30 gives 410. At a limit
// the width stays the same and no signal is sent.
void SidePanel::dragBy(double dx)
{
    // The upper bound is raised to the minimum if it is smaller, since std::clamp requires ordered
    // bounds.
    const double width = std::clamp(m_width - dx, m_options.minWidth, std::max(m_options.minWidth, m_options.maxWidth));
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT widthChanged();
}

void SidePanel::dragEnded()
{
    // Written once per drag, not during it.
    if (m_options.preferences && !m_options.widthKey.isEmpty())
        m_options.preferences->setValue(m_options.widthKey, m_width);
}

void SidePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette::surface);
    painter.fillRect(QRect(0, 0, 1, height()), palette::hairline);
}

void SidePanel::resizeEvent(QResizeEvent*)
{
    // The handle belongs to no layout, so it must be stretched to the panel's height by hand.
    m_handle->setGeometry(0, 0, kHandleWidth, height());
    m_handle->raise();
}

// --- PanelLayout ---------------------------------------------------------------------------

PanelLayout::PanelLayout(QWidget* body, QWidget* panel, bool docked, int gap, QWidget* parent)
    : QWidget(parent)
    , m_body(body)
    , m_docked(docked)
    , m_gap(gap)
{
    if (body)
        body->setParent(this);
    setPanel(panel);
}

void PanelLayout::setPanel(QWidget* panel)
{
    // The layout owns its panel: replacing it, or passing null, schedules the old one for
    // deletion.
    if (m_panel && m_panel != panel)
        m_panel->deleteLater();
    m_panel = panel;
    if (panel) {
        panel->setParent(this);
        // Reparenting hides a widget, so it has to be shown again.
        panel->show();
        if (auto* side = qobject_cast<SidePanel*>(panel))
            connect(side, &SidePanel::widthChanged, this, [this] { relayout(); });
    }
    relayout();
}

void PanelLayout::setDocked(bool docked)
{
    m_docked = docked;
    relayout();
}

void PanelLayout::resizeEvent(QResizeEvent*)
{
    relayout();
}

void PanelLayout::relayout()
{
    if (!m_body)
        return;
    if (!m_panel) {
        m_body->setGeometry(rect());
        return;
    }
    // A panel of another type has no adjustable width and is given its size hint.
    int panelWidth = m_panel->sizeHint().width();
    if (auto* side = qobject_cast<SidePanel*>(m_panel.data()))
        panelWidth = side->shownWidth(m_docked ? std::max(0, width() - m_gap) : width());
    if (m_docked) {
        const int gap = m_gap > 0 ? m_gap : 0;
        // At a width of 1000 with a gap of 12 and a panel of 380, the body gets 608 and the panel
        // starts at 620.
        m_body->setGeometry(0, 0, std::max(0, width() - gap - panelWidth), height());
        m_panel->setGeometry(width() - panelWidth, 0, panelWidth, height());
    } else {
        m_body->setGeometry(rect());
        m_panel->setGeometry(width() - panelWidth, 0, panelWidth, height());
        m_panel->raise();
    }
}

// --- PanelHeader ---------------------------------------------------------------------------

PanelHeader::PanelHeader(const QString& title, QList<QWidget*> actions, std::function<void()> onClose, QWidget* parent)
    : PanelHeader(
        [&] {
            auto* label = new ElidedLabel(title);
            label->setObjectName(QStringLiteral("panel-title"));
            label->setFont(appFont(15, QFont::Bold));
            return label;
        }(),
        std::move(actions), std::move(onClose), parent)
{
}

PanelHeader::PanelHeader(QWidget* title, QList<QWidget*> actions, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("panel-header"));
    // The extra pixel, matched by the bottom margin, holds the hairline from paintEvent.
    setFixedHeight((isTouchDensity() ? 56 : 48) + 1);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 8, 1);
    row->setSpacing(4);
    if (title) {
        title->setParent(this);
        row->addWidget(title, 1);
    }
    for (QWidget* action : actions) {
        action->setParent(this);
        row->addWidget(action);
    }
    if (onClose) {
        auto* close = new AppIconButton(Icon::close, QStringLiteral("Kapat"), std::move(onClose), this);
        close->setObjectName(QStringLiteral("panel-close"));
        close->setIconSize(18);
        row->addWidget(close);
    }
}

void PanelHeader::setTitle(const QString& title)
{
    // The name is set by the text constructor, so a header built around another title widget is
    // normally left unchanged.
    if (auto* label = findChild<ElidedLabel*>(QStringLiteral("panel-title"), Qt::FindDirectChildrenOnly))
        label->setText(title);
}

void PanelHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette::hairline);
}

} // namespace ui
