/*
 * Shows short-lived messages, either as a stack of toast cards in a corner or as a single snack
 * bar. showToast climbs from the given widget through its parents and hands the message to the
 * first ToastHost, failing that to a SnackBarMessenger. The host keeps its cards in m_entries,
 * oldest first, and timeout, close button and action buttons all end in removeToast. Cards and bar
 * are positioned by hand over the child, so a change in the entries or in the size has to be
 * followed by placeToasts or placeBar.
 */
#include "ui/toasts.h"

#include "base/timer.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

// Counted from the moment the toast is added; nothing here pauses or restarts it.
constexpr qint64 kToastLifetimeMs = 4000;
// A further toast pushes out the oldest one.
constexpr int kMaxToasts = 3;
constexpr int kToastMargin = 16;
constexpr int kToastSpacing = 8;
constexpr int kToastMinWidth = 260;
constexpr int kToastMaxWidth = 380;
// Applies when the toast has entries in its actions list; an action label alone leaves the limit
// at 380.
constexpr int kToastMaxWidthWithActions = 460;
constexpr qint64 kSnackBarMs = 4000;

// A text button drawn for dark surfaces.
class DarkTextButton final : public QPushButton {
public:
    DarkTextButton(const QString& label, QWidget* parent)
        : QPushButton(label, parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(appFont(13, QFont::DemiBold));
        // Makes Qt repaint the button when the pointer enters or leaves, which paintEvent relies
        // on because it draws the hover plate from underMouse().
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The size policy is Fixed, so this is the final size: 10 px of room on either side of the
    // caption. A caption 60 px wide gives a button of 80 by 30.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 20, 30}; }

protected:
    // The base class is not asked to paint, so apart from the caption and the hover plate the dark
    // surface beneath shows through.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette::withAlpha(Qt::white, 0.08));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        painter.setPen(palette::brandTint);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// --- ToastCard ---------------------------------------------------------------------------

ToastCard::ToastCard(int id, const QString& text, StatusTone tone, const std::optional<QString>& actionLabel, const std::vector<ToastAction>& actions,
                     std::function<void(int)> onButton, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
    , m_maxWidth(actions.empty() ? kToastMaxWidth : kToastMaxWidthWithActions)
{
    setObjectName(QStringLiteral("toast-") + QString::number(id));
    // Has to run before the IconView is created below, which is given m_icon.
    switch (tone) {
    case StatusTone::danger:
        m_icon = Icon::error;
        break;
    case StatusTone::warning:
        m_icon = Icon::warning;
        break;
    case StatusTone::success:
        m_icon = Icon::checkCircle;
        break;
    case StatusTone::info:
        m_icon = Icon::chat;
        break;
    case StatusTone::neutral:
    case StatusTone::brand:
        m_icon = Icon::info;
        break;
    }
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(palette::withAlpha(Qt::black, 0.25));
    // The widget takes ownership of the effect and draws its whole content, child widgets
    // included, through it.
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(10);
    auto* iconView = new IconView(m_icon, 20, iconColour(), this);
    iconView->setObjectName(QStringLiteral("toast-icon"));
    row->addWidget(iconView, 0, Qt::AlignTop);
    // A line limit of 0 means the text is never cut: a long message makes the card taller.
    auto* label = new WrappedText(text, 0, this);
    label->setObjectName(QStringLiteral("toast-text"));
    label->setFont(appFont(13, QFont::Medium));
    label->setColour(Qt::white);
    row->addWidget(label, 1, Qt::AlignVCenter);

    int index = 0;
    // Numbers the buttons in the order they are made, the action label first if there is one, then
    // the actions. ToastHost::addToast builds its callbacks in the same order, so both must change
    // together. With a label and two actions the indexes are 0, 1 and 2; without the label the
    // actions have 0 and 1.
    auto addButton = [&](const QString& caption) {
        auto* button = new DarkTextButton(caption, this);
        button->setObjectName(QStringLiteral("toast-button-") + QString::number(index));
        // Each handler needs its own copy of the number, since index keeps counting and is gone
        // once the constructor returns.
        const int buttonIndex = index++;
        connect(button, &QPushButton::clicked, this, [onButton, buttonIndex] { onButton(buttonIndex); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    if (actionLabel)
        addButton(*actionLabel);
    for (const ToastAction& action : actions)
        addButton(action.label);

    auto* close = new AppIconButton(Icon::close, QStringLiteral("Bildirimi kapat"), std::move(onClose), this);
    close->setObjectName(QStringLiteral("toast-close"));
    close->setIconColour(palette::withAlpha(Qt::white, 0.8));
    close->setIconSize(16);
    close->setFixedSize(28, 28);
    row->addWidget(close, 0, Qt::AlignTop);
}

QColor ToastCard::iconColour() const
{
    return m_tone == StatusTone::danger ? palette::lightDanger : palette::lightOnDark;
}

// Width is settled first and height follows from it, because the text wraps. A layout that would
// like 900 px is held to 380, or 460 with actions, and then asked how tall it is at that width; a
// very short message is widened to 260.
QSize ToastCard::sizeHint() const
{
    const QSize hint = layout()->sizeHint();
    const int w = std::clamp(hint.width(), kToastMinWidth, m_maxWidth);
    const int h = layout()->hasHeightForWidth() ? layout()->heightForWidth(w) : hint.height();
    return {w, h};
}

void ToastCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::dark);
    painter.drawRoundedRect(QRectF(rect()), currentTheme().radius, currentTheme().radius);
}

// --- ToastHost ---------------------------------------------------------------------------

ToastHost::ToastHost(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toast-host"));
    if (child)
        setChild(child);
}

// The cards and their timers are children of the host and are deleted by the QWidget destructor,
// after m_entries is gone. Stopping the timers here keeps a timeout from reaching removeToast in
// between.
ToastHost::~ToastHost()
{
    for (Entry& entry : m_entries)
        entry.timer->stop();
}

// The search includes context itself and passes through windows, so a dialog whose parent lies
// inside the host finds it too. A null context yields null.
ToastHost* ToastHost::maybeOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* host = qobject_cast<const ToastHost*>(w))
            return const_cast<ToastHost*>(host);
    }
    return nullptr;
}

void ToastHost::setChild(QWidget* child)
{
    // Passing the current child again must not delete it. deleteLater waits for the event loop, so
    // the old child may be replaced from within one of its own handlers.
    if (m_child && m_child != child)
        m_child->deleteLater();
    m_child = child;
    if (!child)
        return;
    adoptOverlaidChild(this, child);
}

void ToastHost::addToast(const QString& text, std::optional<QString> actionLabel, std::function<void()> onAction, StatusTone tone,
                         std::vector<ToastAction> actions)
{
    // Ids count up and are not handed out again, so a late click or timeout cannot remove a newer
    // toast.
    const int id = m_nextId++;
    QPointer<ToastHost> self(this);
    // Every button removes the toast first, then runs its callback, so a failing callback
    // cannot keep the toast.
    std::vector<std::function<void()>> callbacks;
    // Pushed even when onAction is empty, so that the position in the list still matches the
    // button's index; the call below checks for an empty function.
    if (actionLabel)
        callbacks.push_back(onAction);
    for (const ToastAction& action : actions)
        callbacks.push_back(action.callback);
    // Holds copies of all it needs, and the host through a QPointer. If the host is gone the
    // removal is skipped, while the button's callback still runs.
    auto onButton = [self, id, callbacks](int index) {
        if (self)
            self->removeToast(id);
        if (index >= 0 && index < static_cast<int>(callbacks.size()) && callbacks[static_cast<std::size_t>(index)])
            callbacks[static_cast<std::size_t>(index)]();
    };
    auto onClose = [self, id] {
        if (self)
            self->removeToast(id);
    };
    auto* card = new ToastCard(id, text, tone, actionLabel, actions, onButton, onClose, this);
    // Parented to the card, so the timer is deleted along with it.
    auto* timer = new core::Timer(card);
    connect(timer, &core::Timer::timeout, this, [this, id] { removeToast(id); });
    timer->startOnce(kToastLifetimeMs);
    m_entries.push_back({id, card, timer});
    // The new toast is already in the list when it is trimmed: with 4, 5 and 6 showing, adding 7
    // drops 4.
    while (m_entries.size() > static_cast<std::size_t>(kMaxToasts)) {
        // Copied, because erase would leave a reference to the front element pointing at the next
        // toast.
        Entry oldest = m_entries.front();
        m_entries.erase(m_entries.begin());
        oldest.timer->stop();
        ui::dropWidget(oldest.card);
    }
    // A child created after its parent was shown stays hidden until it is shown itself.
    card->show();
    placeToasts();
}

void ToastHost::removeToast(int id)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    // An id that is no longer listed is ignored, for instance when the toast was already pushed
    // out by newer ones.
    if (it == m_entries.end())
        return;
    it->timer->stop();
    ui::dropWidget(it->card);
    m_entries.erase(it);
    // The remaining cards move to close the gap.
    placeToasts();
}

std::vector<int> ToastHost::visibleIds() const
{
    std::vector<int> ids;
    for (const Entry& entry : m_entries)
        ids.push_back(entry.id);
    return ids;
}

// Answers null once the toast has been removed.
ToastCard* ToastHost::cardOf(int id) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == id)
            return entry.card;
    }
    return nullptr;
}

void ToastHost::placeToasts()
{
    // A column anchored 16 px from the right and bottom edges, newest at the bottom.
    int bottom = height() - kToastMargin;
    // Runs from newest to oldest, moving bottom upwards. In a host of 800 by 600, a newest card of
    // 380 by 40 lands at x 404, y 544, and the next one ends at 544 - 8 = 536.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        ToastCard* card = it->card;
        if (!card)
            continue;
        const int available = std::max(0, width() - 2 * kToastMargin);
        QSize size = card->sizeHint();
        // Keeps the width at 1 or more when the host is narrower than its two margins: 20 px wide
        // gives 20 - 32, raised to 0 and then to 1.
        size.setWidth(std::min(size.width(), std::max(available, 1)));
        card->setGeometry(width() - kToastMargin - size.width(), bottom - size.height(), size.width(), size.height());
        card->raise();
        bottom -= size.height() + kToastSpacing;
    }
}

// The host has no layout of its own for this, so the child is stretched over the full area by hand
// and the toasts are anchored again to the new edges.
void ToastHost::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    placeToasts();
}

// The call is queued so that the cards are raised after the child has finished the change being
// reported. Raising a card sends its event to the card and not to m_child, so this does not set
// itself off again.
bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    // Dialogs opened inside the child raise themselves; the toasts stay above them.
    if (watched == m_child && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ZOrderChange))
        QMetaObject::invokeMethod(
            this, [this] { placeToasts(); }, Qt::QueuedConnection);
    // The event is only observed and still reaches the child.
    return false;
}

// --- SnackBarMessenger ---------------------------------------------------------------------

SnackBarMessenger::SnackBarMessenger(QWidget* child, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("snack-bar-messenger"));
    if (child)
        setChild(child);
}

SnackBarMessenger* SnackBarMessenger::maybeOf(const QWidget* context)
{
    for (const QWidget* w = context; w; w = w->parentWidget()) {
        if (auto* messenger = qobject_cast<const SnackBarMessenger*>(w))
            return const_cast<SnackBarMessenger*>(messenger);
    }
    return nullptr;
}

void SnackBarMessenger::setChild(QWidget* child)
{
    m_child = child;
    if (!child)
        return;
    child->setParent(this);
    child->setGeometry(rect());
    // setParent hides a widget, so the child has to be shown again; lowering it keeps it beneath a
    // bar that is already up.
    child->show();
    child->lower();
}

void SnackBarMessenger::showBar(const QString& text, const QColor& background, std::vector<ToastAction> actions)
{
    // At most one bar is up at a time: a new message replaces the current one at once and is not
    // queued behind it.
    hideCurrent();
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("snack-bar"));
    // Makes the plain widget fill itself with the Window colour set just below.
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, background);
    bar->setPalette(pal);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 8, 10);
    auto* label = new WrappedText(text, 0, bar);
    label->setObjectName(QStringLiteral("snack-bar-text"));
    label->setFont(appFont(13, QFont::Medium));
    label->setColour(Qt::white);
    row->addWidget(label, 1);
    QPointer<SnackBarMessenger> self(this);
    for (const ToastAction& action : actions) {
        auto* button = new DarkTextButton(action.label, bar);
        // A copy for the handler, since the actions list ends with this function while the button
        // lives on.
        auto callback = action.callback;
        // The bar is taken down before the callback runs, so a callback that shows another message
        // does not have its new bar removed.
        connect(button, &QPushButton::clicked, bar, [self, callback] {
            if (self)
                self->hideCurrent();
            if (callback)
                callback();
        });
        row->addWidget(button);
    }
    m_bar = bar;
    auto* timer = new core::Timer(bar);
    QPointer<QWidget> guard(bar);
    // Hides the bar this timer was started for and no other: the guard turns null when that bar is
    // destroyed, and the comparison fails once a newer bar has taken its place in m_bar.
    connect(timer, &core::Timer::timeout, this, [this, guard] {
        if (guard && guard == m_bar)
            hideCurrent();
    });
    timer->startOnce(kSnackBarMs);
    bar->show();
    placeBar();
}

void SnackBarMessenger::hideCurrent()
{
    ui::dropWidget(m_bar);
    // Cleared straight away, so that placeBar and the timer's check no longer see the dropped bar.
    m_bar = nullptr;
}

void SnackBarMessenger::placeBar()
{
    if (!m_bar)
        return;
    // Leaves 16 px on each side, up to a width of 420. A window of 800 gives 420 at x 190, one of
    // 400 gives 368 at x 16. The height is then asked for at that width, as the text wraps.
    const int w = std::min(width() - 32, 420);
    const int h = m_bar->layout()->hasHeightForWidth() ? m_bar->layout()->heightForWidth(w) : m_bar->sizeHint().height();
    m_bar->setGeometry((width() - w) / 2, height() - 16 - h, w, h);
    m_bar->raise();
}

void SnackBarMessenger::resizeEvent(QResizeEvent*)
{
    if (m_child)
        m_child->setGeometry(rect());
    placeBar();
}

// --- entry points --------------------------------------------------------------------------

void showToast(const QWidget* context, const QString& text, StatusTone tone, std::vector<ToastAction> actions)
{
    // A host anywhere above wins, even when a messenger lies nearer to the widget. No action label
    // is passed, so the actions are numbered from 0.
    if (ToastHost* host = ToastHost::maybeOf(context)) {
        host->addToast(text, std::nullopt, {}, tone, std::move(actions));
        return;
    }
    if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context)) {
        // The snack bar has no tone icon, so the tone is reduced to its background: danger is red,
        // the rest dark.
        const QColor background = tone == StatusTone::danger ? palette::danger : palette::dark;
        messenger->showBar(text, background, std::move(actions));
    }
    // No host and no messenger: the message is dropped.
}

// Shorthand for a plain result message: true gives the danger tone, false the success tone.
void notice(const QWidget* context, const QString& text, bool error)
{
    showToast(context, text, error ? StatusTone::danger : StatusTone::success);
}

} // namespace ui
