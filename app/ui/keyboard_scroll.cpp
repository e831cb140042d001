/*
 * Keeps the focused field of a scroll area above the on-screen keyboard. A focus change or a
 * keyboard change queues one reveal, which measures the focused widget in viewport coordinates and
 * moves the vertical bar; a keyboard change also resizes the bottom margin first, so there is room
 * to scroll into. Dragging the content puts the keyboard away. The sheet wraps its content in such
 * a scroll area and waits for its route's result. Apart from this, a process-wide set tracks the
 * zoom exclusions that are shown.
 */
#include "ui/keyboard_scroll.h"

#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/navigator.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

namespace ui {

namespace {
std::set<const PageZoomExclusion*>& exclusions()
{
    // Built on first use and shared by the show and hide events, the destructor and attached().
    static std::set<const PageZoomExclusion*> set;
    return set;
}
} // namespace

// --- KeyboardMetrics ---------------------------------------------------------------------

KeyboardMetrics::KeyboardMetrics()
{
    // Both signals matter, because inset() depends on the keyboard's visibility as well as on its
    // rectangle.
    if (QInputMethod* method = QGuiApplication::inputMethod()) {
        connect(method, &QInputMethod::keyboardRectangleChanged, this, &KeyboardMetrics::changed);
        connect(method, &QInputMethod::visibleChanged, this, &KeyboardMetrics::changed);
    }
}

KeyboardMetrics& KeyboardMetrics::instance()
{
    // Never deleted, so no static destructor takes it away while widgets are still being torn down
    // at exit.
    static KeyboardMetrics* metrics = new KeyboardMetrics();
    return *metrics;
}

int KeyboardMetrics::inset() const
{
    // An override of 0 also wins: it reports a closed keyboard even while the platform shows one.
    if (m_override >= 0)
        return m_override;
    QInputMethod* method = QGuiApplication::inputMethod();
    if (!method || !method->isVisible())
        return 0;
    return static_cast<int>(method->keyboardRectangle().height());
}

void KeyboardMetrics::setInset(int inset)
{
    if (m_override == inset)
        return;
    m_override = inset;
    Q_EMIT changed();
}

void KeyboardMetrics::hide()
{
    // The override becomes 0, not -1, so inset() goes on answering 0 until setInset() is called
    // with another value.
    if (m_override > 0)
        setInset(0);
    if (QInputMethod* method = QGuiApplication::inputMethod())
        method->hide();
}

bool keyboardOpen(const QWidget*)
{
    return KeyboardMetrics::instance().inset() > 0;
}

// --- KeyboardSafeScroll ------------------------------------------------------------------

KeyboardSafeScroll::KeyboardSafeScroll(QWidget* child, QMargins padding, int clearance, QWidget* parent)
    : QScrollArea(parent)
    , m_frame(new QWidget())
    , m_padding(padding)
    , m_clearance(clearance)
{
    setObjectName(QStringLiteral("keyboard-safe-scroll"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frame->setAutoFillBackground(false);
    // Must exist before setChild() and applyPadding(), which both reach it through
    // m_frame->layout().
    auto* layout = new QVBoxLayout(m_frame);
    layout->setSpacing(0);
    setWidget(m_frame);
    // QScrollArea::setWidget() switches the background fill on, so it has to be turned off again
    // here.
    m_frame->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    if (child)
        setChild(child);
    applyPadding();
    // The signal covers the whole application; revealNow() ignores focus outside this content.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this] { scheduleReveal(); });
    connect(&KeyboardMetrics::instance(), &KeyboardMetrics::changed, this, [this] {
        applyPadding();
        scheduleReveal();
    });
    // Dragging the content hides the keyboard: a finger moving it, or the scroll bar's handle.
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [] { KeyboardMetrics::instance().hide(); });
    connect(QScroller::scroller(viewport()), &QScroller::stateChanged, this, [](QScroller::State state) {
        if (state == QScroller::Dragging)
            KeyboardMetrics::instance().hide();
    });
}

KeyboardSafeScroll::~KeyboardSafeScroll()
{
    // ~QWidget clears the focus of the children after this destructor has run, and the
    // application announces that focus change: this object must no longer hear it.
    disconnect(m_focusConnection);
}

void KeyboardSafeScroll::setChild(QWidget* child)
{
    // The child must not be null here; the constructor checks before calling. The old items go
    // first, and the new stretch takes spare height so that short content stays at the top.
    auto* layout = static_cast<QVBoxLayout*>(m_frame->layout());
    ui::clearLayout(layout);
    child->setParent(m_frame);
    layout->addWidget(child);
    layout->addStretch();
}

int KeyboardSafeScroll::bottomSpace() const
{
    // The two are not added up: a tab-bar inset of 80 and a clearance of 208 give 208 with the
    // keyboard open and 80 with it closed.
    return std::max(TabBarInset::of(this), keyboardOpen(this) ? m_clearance : 0);
}

void KeyboardSafeScroll::applyPadding()
{
    m_frame->layout()->setContentsMargins(m_padding.left(), m_padding.top(), m_padding.right(), m_padding.bottom() + bottomSpace());
}

void KeyboardSafeScroll::scheduleReveal()
{
    // Several focus and keyboard changes in one turn of the event loop share a single reveal.
    if (m_revealScheduled)
        return;
    m_revealScheduled = true;
    // After the layout of this turn (the keyboard's change included) has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the reveal, so a change that the reveal itself causes can schedule
            // another.
            m_revealScheduled = false;
            revealNow();
        },
        Qt::QueuedConnection);
}

void KeyboardSafeScroll::revealNow()
{
    QWidget* focused = QApplication::focusWidget();
    // Only a field inside the content counts: the scroll area itself may hold the focus (when
    // the focused field was disabled) and cannot be measured against its own viewport.
    if (!focused || !isVisible() || !m_frame->isAncestorOf(focused))
        return;
    // Pending layout changes must be in place before measuring.
    m_frame->layout()->activate();
    QScrollBar* bar = verticalScrollBar();
    const bool open = keyboardOpen(this);
    const QRect visible = viewport()->rect();
    QRect field(focused->mapTo(viewport(), QPoint(0, 0)), focused->size());
    // Bring the bottom edge into view when it lies below (never scroll up to a field above).
    if (field.bottom() > visible.bottom()) {
        // With a viewport 400 high (bottom 399), a field bottom at 449 and the bar at 100, the bar
        // goes to 150. The field is then measured again, since the scroll has moved it.
        bar->setValue(std::min(bar->maximum(), bar->value() + field.bottom() - visible.bottom()));
        field = QRect(focused->mapTo(viewport(), QPoint(0, 0)), focused->size());
    }
    if (!open)
        return;
    const int top = field.top();
    // A field at top 300, 40 high, with clearance 208 in a viewport of 400 overflows by 148, so it
    // moves up to 152 and keeps 208 pixels below it. The step is capped at the field's top: at top
    // 100 and height 200 the overflow is 108, but only 100 is scrolled, so the field's start stays
    // in view. A top above the viewport gives a step of 0.
    const int overflow = top + field.height() + m_clearance - visible.height();
    int wanted = bar->value();
    if (overflow > 0)
        wanted = bar->value() + std::min(overflow, std::max(top, 0));
    wanted = std::clamp(wanted, bar->minimum(), bar->maximum());
    if (std::abs(wanted - bar->value()) > 0)
        bar->setValue(wanted);
}

// --- sheet -------------------------------------------------------------------------------

QCoro::Task<std::optional<QVariant>> showKeyboardSafeSheet(QWidget* context, std::function<QWidget*()> builder, int clearance, bool isDismissible)
{
    // An empty builder gives a blank widget, so the sheet still opens.
    QWidget* content = builder ? builder() : new QWidget();
    auto* scroll = new KeyboardSafeScroll(content, QMargins(16, 16, 16, 16), clearance);
    RouteOptions options;
    options.kind = RouteKind::sheet;
    options.name = QStringLiteral("sheet");
    options.barrierDismissible = isDismissible;
    options.liftedByKeyboard = true;
    Route* route = openModal(context, scroll, std::move(options));
    co_return co_await route->result();
}

// --- PageZoomExclusion -------------------------------------------------------------------

PageZoomExclusion::PageZoomExclusion(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

PageZoomExclusion::~PageZoomExclusion()
{
    // A widget destroyed while shown no longer reaches this class's hideEvent(), so the entry is
    // removed here to leave no dangling pointer. Erasing an absent one does nothing.
    exclusions().erase(this);
}

const std::set<const PageZoomExclusion*>& PageZoomExclusion::attached()
{
    // This is the live set, not a copy: showing or hiding an exclusion changes it during a loop
    // over it.
    return exclusions();
}

void PageZoomExclusion::showEvent(QShowEvent* event)
{
    // A repeated show event adds nothing, since a set holds each pointer once.
    exclusions().insert(this);
    QWidget::showEvent(event);
}

void PageZoomExclusion::hideEvent(QHideEvent* event)
{
    exclusions().erase(this);
    QWidget::hideEvent(event);
}

} // namespace ui
