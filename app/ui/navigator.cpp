/*
 * Keeps a stack of routes, where a page fills the navigator and a dialog or sheet lies over it on
 * a barrier. Pushing wraps the content in a Route, whose view is a plain page or a ModalOverlay,
 * and relayout then decides which views show. Closing runs through Route::close: it records the
 * outcome, drops the view, has the navigator forget the route, emits finished and wakes waiting
 * coroutines on a later turn of the event loop. openModal uses the enclosing navigator if there is
 * one and otherwise hangs the route on a window.
 */
#include "ui/navigator.h"

#include "ui/clear_layout.h"
#include "ui/keyboard_scroll.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Set on a route's view by the Route constructor and read back by enclosingRoute.
constexpr const char* kRouteProperty = "_ui_route";
// The lower limit for dialogs sized to their content; a narrow host can still force less.
constexpr int kMinDialogWidth = 280;

// The surface of a dialog or sheet: white with rounded corners (only the top ones for sheets).
class ModalCard final : public QWidget {
public:
    ModalCard(bool sheet, QWidget* parent)
        : QWidget(parent)
        , m_sheet(sheet)
    {
        setObjectName(sheet ? QStringLiteral("modal-sheet") : QStringLiteral("modal-dialog"));
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(24);
        shadow->setOffset(0, 6);
        shadow->setColor(palette::shadow());
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette::surface);
        const double r = currentTheme().radiusDialog;
        if (!m_sheet) {
            painter.drawRoundedRect(QRectF(rect()), r, r);
            return;
        }
        // Rounded top corners only: the union of the two shapes (with the default odd-even rule
        // their overlap would be left unpainted).
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(QRectF(rect()), r, r);
        // Starts r below the top, so it squares off the bottom corners and leaves the top ones
        // round.
        path.addRect(QRectF(0, r, width(), height() - r));
        painter.drawPath(path.simplified());
    }

private:
    bool m_sheet;
};

// Covers its host with a barrier and holds the card; follows the host's size.
class ModalOverlay final : public QWidget {
public:
    ModalOverlay(QWidget* host, QWidget* content, const RouteOptions& options)
        : QWidget(host)
        , m_options(options)
        , m_card(new ModalCard(options.kind == RouteKind::sheet, this))
        , m_content(content)
    {
        setObjectName(QStringLiteral("modal-barrier"));
        // Stops mouse events the overlay ignores from travelling on to the host.
        setAttribute(Qt::WA_NoMousePropagation);
        // Lets focusFirstIn put the focus on the overlay itself, which is how Escape reaches
        // keyPressEvent when no field asks for focus.
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(m_card);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(m_card);
        layout->addWidget(content);
        host->installEventFilter(this);
        if (options.kind == RouteKind::sheet) {
            // A sheet is pulled down by its own surface (what its controls leave to it).
            m_card->installEventFilter(this);
            if (options.liftedByKeyboard)
                connect(&KeyboardMetrics::instance(), &KeyboardMetrics::changed, this, [this] { placeCard(); });
        }
        setGeometry(host->rect());
        // Called directly because a hidden widget gets its resize event only once it is shown.
        placeCard();
    }

    // Covers destruction while still shown; otherwise the widgets underneath would stay disabled.
    ~ModalOverlay() override { setCoveredInert(false); }

    // Set by the Route constructor after this object is built, so the handlers test it for null.
    Route* route = nullptr;

protected:
    // While the dialog is up, what lies under it is inert: neither the keyboard nor a screen
    // reader or other tool on the accessibility bus can reach or press it (Qt has no inert
    // attribute; a disabled widget is what every such path already refuses).
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        setCoveredInert(true);
    }

    void hideEvent(QHideEvent* event) override
    {
        setCoveredInert(false);
        QWidget::hideEvent(event);
    }

    // Host events are observed and passed on. Card events are swallowed when dragSheet uses them;
    // the filter is on the card just for sheets.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeCard();
        }
        if (watched == m_card)
            return dragSheet(event);
        return false;
    }

    void resizeEvent(QResizeEvent*) override { placeCard(); }

    bool event(QEvent* event) override
    {
        // The overlay has no layout, so Qt posts this request to it when the card's size needs
        // change. Placing the card again lets it grow or shrink with its content.
        if (event->type() == QEvent::LayoutRequest)
            placeCard();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette::withAlpha(palette::ink, m_options.barrierOpacity));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Presses that the card leaves unhandled arrive here too, hence the test of the position.
        if (!m_card->geometry().contains(event->position().toPoint()) && m_options.barrierDismissible && route)
            route->maybeClose();
        event->accept();
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Escape does not depend on barrierDismissible; the route's canPop alone can refuse it.
        if (event->key() == Qt::Key_Escape && route) {
            route->maybeClose();
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // A sheet that may be dismissed follows a press dragged down on it, and closes when let go
    // past a third of its height; one that may not stays where it is.
    bool dragSheet(QEvent* event)
    {
        if (!m_options.barrierDismissible)
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton)
                return false;
            // Global, because the card moves under the pointer during the drag and local positions
            // would shift with it.
            m_dragFrom = mouse->globalPosition().y();
            m_dragOffset = 0;
            return true;
        }
        case QEvent::MouseMove:
            if (!m_dragFrom)
                return false;
            // Limited to 0 from below, so a sheet cannot be pulled up past its resting place.
            m_dragOffset = std::max(0, int(static_cast<QMouseEvent*>(event)->globalPosition().y() - *m_dragFrom));
            placeCard();
            return true;
        case QEvent::MouseButtonRelease: {
            if (!m_dragFrom)
                return false;
            const int dragged = m_dragOffset;
            // The drag state is cleared and the card put back before closing is tried, so a sheet
            // whose canPop refuses stands in its normal place.
            m_dragFrom.reset();
            m_dragOffset = 0;
            placeCard();
            // A card 300 high must be dragged more than 100 pixels; one 90 high needs more than
            // 48, not 30.
            if (dragged > std::max(48, m_card->height() / 3) && route)
                route->maybeClose();
            return true;
        }
        default:
            return false;
        }
    }

    // Sizes and places the card from its layout's hints. It runs again on resizes, content
    // changes, drag moves and, for lifted sheets, keyboard changes, so it must work from current
    // state alone.
    void placeCard()
    {
        const int inset = currentTheme().dialogInset;
        const QSize hint = m_card->layout()->sizeHint();
        if (m_options.kind == RouteKind::sheet) {
            // Above the on-screen keyboard when the sheet stands on it.
            const int room = std::max(0, height() - (m_options.liftedByKeyboard ? KeyboardMetrics::instance().inset() : 0));
            // With a height of 800 and a keyboard inset of 300 the room is 500; a hint of 420 is
            // kept and puts the top at 80. A taller hint is cut to the room.
            const int h = std::min(room, std::max(hint.height(), m_card->layout()->minimumSize().height()));
            const int w = m_options.sheetMaxWidth > 0 ? std::min(width(), m_options.sheetMaxWidth) : width();
            m_card->setGeometry((width() - w) / 2, room - h + m_dragOffset, w, h);
            return;
        }
        const int maxW = std::max(0, std::min(m_options.maxWidth, width() - 2 * inset));
        // A form's size hint is that of its scroll area or its narrowest fields, far below the
        // width it is laid out for: it gets its width, not its hint.
        const int w = m_options.fitContent ? std::min(maxW, std::max(hint.width(), kMinDialogWidth)) : maxW;
        // Wrapped text gets taller as it gets narrower, so the height is asked for at the width
        // just chosen.
        const int contentH = m_card->layout()->hasHeightForWidth() ? m_card->layout()->heightForWidth(w) : hint.height();
        const int h = std::min(height() - 2 * inset, contentH);
        const double alignment = std::clamp(m_options.verticalAlignment, -1.0, 1.0);
        // Spreads the free height by the alignment: -1 puts the card at the top inset, 1 at the
        // bottom one. For height 700, inset 20 and h 300, 360 are free, and -0.5 gives 20 + 360 ×
        // 0.5 / 2 = 110.
        const int top = alignment == 0 ? (height() - h) / 2 : inset + static_cast<int>(std::floor((height() - 2 * inset - h) * (1 + alignment) / 2));
        // In a host lower than the two insets h is negative, so it is raised to 0.
        m_card->setGeometry((width() - w) / 2, top, w, std::max(0, h));
    }

    void setCoveredInert(bool inert)
    {
        // Makes repeated calls harmless to the hold counts: hiding and then destroying the overlay
        // releases once.
        if (inert == m_inert)
            return;
        m_inert = inert;
        if (!inert) {
            // Works from the recorded list, not the host's present children, so exactly the
            // widgets that were held are released. Those deleted meanwhile read as null.
            for (const QPointer<QWidget>& covered : m_covered) {
                if (covered)
                    releaseInert(covered);
            }
            m_covered.clear();
            return;
        }
        QWidget* host = parentWidget();
        if (!host)
            return;
        // The host's children are in stacking order: those before this overlay lie under it.
        for (QObject* child : host->children()) {
            // Stops at the overlay itself, which leaves later children, such as a dialog opened
            // over this one, enabled.
            if (child == this)
                break;
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget->isWindow() || widget->isHidden())
                continue;
            holdInert(widget);
            m_covered.emplace_back(widget);
        }
    }

    // Counts holds on the widget itself, since several overlays may cover it. Under two dialogs
    // the count goes 1, 2, and closing one leaves it at 1 and the widget still disabled.
    static void holdInert(QWidget* widget)
    {
        const int holds = widget->property(kInertHolds).toInt();
        if (holds == 0) {
            // A widget its owner disabled stays disabled when the dialogs are gone.
            widget->setProperty(kInertWasDisabled, widget->testAttribute(Qt::WA_ForceDisabled));
            // Must follow the reading of WA_ForceDisabled, because setEnabled(false) sets that
            // attribute itself.
            widget->setEnabled(false);
        }
        widget->setProperty(kInertHolds, holds + 1);
    }

    static void releaseInert(QWidget* widget)
    {
        const int holds = widget->property(kInertHolds).toInt();
        if (holds <= 0)
            return;
        widget->setProperty(kInertHolds, holds - 1);
        // Only the last release enables the widget, and not if its owner had disabled it before
        // the first hold.
        if (holds == 1 && !widget->property(kInertWasDisabled).toBool())
            widget->setEnabled(true);
    }

    static constexpr const char* kInertHolds = "_ui_inert_holds";
    static constexpr const char* kInertWasDisabled = "_ui_inert_was_disabled";

    RouteOptions m_options;
    ModalCard* m_card;
    QPointer<QWidget> m_content;
    // The global y of the press that began a drag; empty when none is under way, which makes moves
    // and releases pass through.
    std::optional<qreal> m_dragFrom;
    int m_dragOffset = 0;
    bool m_inert = false;
    std::vector<QPointer<QWidget>> m_covered;
};

// Takes the handles by value and moves them into the queued call, so they outlive the route that
// held them.
void resumeLater(std::vector<std::coroutine_handle<>> waiters)
{
    if (waiters.empty())
        return;
    // Resuming from inside the click that closed the route could delete the clicked widget
    // under its own handler: the awaiting code continues on the next turn of the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiters = std::move(waiters)] {
            for (auto handle : waiters)
                handle.resume();
        },
        Qt::QueuedConnection);
}

// Looks for a child marked with the "autofocus" property that Tab could reach; without one the
// root takes the focus. isVisibleTo(root) also works while the root's own window is not on screen
// yet.
void focusFirstIn(QWidget* root)
{
    if (!root)
        return;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->focusPolicy() & Qt::TabFocus && w->isEnabled() && w->isVisibleTo(root)) {
            if (w->property("autofocus").toBool()) {
                w->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    root->setFocus(Qt::OtherFocusReason);
}

} // namespace

// --- Route -------------------------------------------------------------------------------

Route::Route(QWidget* host, QWidget* content, RouteOptions options)
    : QObject(host)
    , m_host(host)
    , m_content(content)
    , m_options(std::move(options))
{
    if (m_options.kind == RouteKind::page) {
        auto* page = new QWidget(host);
        page->setObjectName(QStringLiteral("route-") + m_options.name);
        // Without its own background, whatever lies behind the page would show through.
        page->setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(page);
        layout->addWidget(content);
        m_view = page;
    } else {
        auto* overlay = new ModalOverlay(host, content, m_options);
        overlay->route = this;
        m_view = overlay;
    }
    // Stored as a QObject pointer, the type that enclosingRoute reads before casting back.
    m_view->setProperty(kRouteProperty, QVariant::fromValue(static_cast<QObject*>(this)));
}

Route::~Route()
{
    // A route destroyed without close(), for instance together with its host, still wakes its
    // waiters; they find the outcome done with no value set here.
    if (!m_outcome->done) {
        m_outcome->done = true;
        resumeLater(std::move(m_outcome->waiters));
    }
    if (m_view)
        delete m_view.data();
}

// Closes without asking canPop; a second call does nothing.
void Route::close(std::optional<QVariant> value)
{
    if (m_outcome->done)
        return;
    // Marked first, so a close() reached again from the steps below returns at once.
    m_outcome->done = true;
    m_outcome->value = std::move(value);
    ui::dropWidget(m_view);
    // The host of a free-standing modal is not a navigator, and then there is no stack to update.
    if (auto* navigator = qobject_cast<Navigator*>(m_host.data()))
        navigator->forget(this);
    Q_EMIT finished(m_outcome->value);
    resumeLater(std::move(m_outcome->waiters));
    m_outcome->waiters.clear();
    // Deferred because callers and handlers of finished may still be using this object further up
    // the call stack.
    deleteLater();
}

// The way out for user actions such as Escape, a press on the barrier or a sheet drag: canPop may
// refuse, and the outcome has no value.
bool Route::maybeClose()
{
    if (!isOpen())
        return false;
    if (m_options.canPop && !m_options.canPop())
        return false;
    close(std::nullopt);
    return true;
}

// --- Navigator ---------------------------------------------------------------------------

Navigator::Navigator(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigator"));
}

Navigator::~Navigator()
{
    for (auto& route : m_routes) {
        // The Route destructor does not call forget, so m_routes keeps its size during this loop.
        if (route)
            delete route.data();
    }
}

Navigator* Navigator::of(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<const Navigator*>(w))
            return const_cast<Navigator*>(navigator);
    }
    return nullptr;
}

Route* Navigator::push(QWidget* content, RouteOptions options)
{
    auto* route = new Route(this, content, std::move(options));
    m_routes.emplace_back(route);
    // Runs once the route is in the stack, so that a new page hides the views below it.
    relayout();
    route->view()->show();
    route->view()->raise();
    if (route->kind() != RouteKind::page)
        focusFirstIn(route->view());
    Q_EMIT changed();
    return route;
}

// Leaves the first route in place: with fewer than two it answers false. It asks canPop itself
// because maybeClose could not pass on the value.
bool Navigator::maybePop(std::optional<QVariant> value)
{
    if (m_routes.size() < 2)
        return false;
    Route* route = top();
    if (!route)
        return false;
    if (route->options().canPop && !route->options().canPop())
        return false;
    route->close(std::move(value));
    return true;
}

void Navigator::popToFirst()
{
    while (m_routes.size() > 1) {
        QPointer<Route> route = m_routes.back();
        // close() takes the route out of m_routes through forget, which is what moves the loop on.
        // canPop is not asked.
        if (route)
            route->close(std::nullopt);
        else
            m_routes.pop_back();
    }
}

Route* Navigator::top() const
{
    return m_routes.empty() ? nullptr : m_routes.back().data();
}

Route* Navigator::routeAt(int index) const
{
    return index >= 0 && index < depth() ? m_routes[static_cast<std::size_t>(index)].data() : nullptr;
}

Route* Navigator::findRoute(const QString& name) const
{
    // Searches from the top, so of several routes with one name the latest is found.
    for (auto it = m_routes.rbegin(); it != m_routes.rend(); ++it) {
        if (*it && (*it)->name() == name)
            return it->data();
    }
    return nullptr;
}

void Navigator::forget(Route* route)
{
    // Also sweeps out entries whose route has been destroyed.
    std::erase_if(m_routes, [route](const QPointer<Route>& r) { return !r || r == route; });
    relayout();
    Q_EMIT changed();
}

void Navigator::relayout()
{
    // The top page is shown with every modal route above it; pages below it are hidden.
    int topPage = -1;
    // For page A, page B, dialog C the result is 1: A is hidden, B and C show. For page A, dialog
    // C, page B it is 2, and the dialog is hidden under B.
    for (int i = 0; i < depth(); ++i) {
        if (m_routes[static_cast<std::size_t>(i)] && m_routes[static_cast<std::size_t>(i)]->kind() == RouteKind::page)
            topPage = i;
    }
    for (int i = 0; i < depth(); ++i) {
        Route* route = m_routes[static_cast<std::size_t>(i)];
        if (!route || !route->view())
            continue;
        QWidget* view = route->view();
        view->setGeometry(rect());
        const bool shown = route->kind() == RouteKind::page ? i == topPage : i > topPage;
        view->setVisible(shown && route->isOpen());
    }
}

void Navigator::resizeEvent(QResizeEvent*)
{
    relayout();
}

// --- free-standing modals ----------------------------------------------------------------

Route* openModal(QWidget* context, QWidget* content, RouteOptions options)
{
    if (options.kind == RouteKind::page)
        options.kind = RouteKind::dialog;
    if (Navigator* navigator = Navigator::of(context))
        return navigator->push(content, std::move(options));
    QWidget* host = context ? context->window() : nullptr;
    if (!host) {
        // No window to lie over: the modal becomes a window of its own.
        host = new QWidget();
        // Closing this window deletes it along with the route, its child, and the Route destructor
        // then wakes any waiters.
        host->setAttribute(Qt::WA_DeleteOnClose);
        host->resize(640, 480);
        host->show();
    }
    // Not listed in a navigator; the host, as parent object, owns it until it closes.
    auto* route = new Route(host, content, std::move(options));
    route->view()->show();
    route->view()->raise();
    focusFirstIn(route->view());
    return route;
}

// The nearest marked view wins, so a widget in a dialog finds the dialog's route and not that of
// the page below.
Route* enclosingRoute(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kRouteProperty);
        if (value.isValid())
            return qobject_cast<Route*>(value.value<QObject*>());
    }
    return nullptr;
}

} // namespace ui
