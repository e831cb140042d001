#include "features/kitchen/kitchen_display_screen.h"

#include "base/async.h"
#include "base/timer.h"
#include "pos/client/pos_store.h"
#include "pos/client/pos_screen_awake.h"
#include "pos/widgets/pos_banners.h"
#include "pos/widgets/pos_connection_chip.h"
#include "pos/widgets/pos_kit.h"
#include "pos/widgets/pos_routes.h"
#include "ui/buttons.h"
#include "ui/clear_layout.h"
#include "ui/dialogs.h"
#include "ui/figures.h"
#include "ui/icons.h"
#include "ui/keyed_rows.h"
#include "ui/layout.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"
#include "widgets/pos_scopes.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace features::kitchen {

using pos::PosKitchenStatus;
using pos::PosKitchenTicket;
using pos::PosKitchenTicketLine;

namespace {

// Pixels between cards within a grid, and also between the stacked blocks of the board.
constexpr int kGap = 12;
// Caps the width hint of a card in sizeHint(); it sets no minimum width on the widget.
constexpr int kMinCardWidth = 280;
// A left press held this long is a long press; one released sooner is a tap.
constexpr qint64 kLongPressMs = 500;

// Look of a card's top bar. The colour also draws the card's border, and an empty label hides the
// label widget.
struct CardLook {
    QColor colour;
    ui::Icon icon = ui::Icon::none;
    QString label;
};

// The order of the checks is the ranking: done beats voided, and voided beats urgency. A card
// drawn as done whose urgency is overdue therefore shows "Hazır" in the success colour, not
// "Gecikti".
CardLook cardLook(const KdsCard& card, KdsUrgency urgency)
{
    if (card.drawnDone)
        return {ui::toneColours(ui::StatusTone::success).foreground, ui::Icon::checkCircle, QStringLiteral("Hazır")};
    if (card.group == KdsTicketGroup::voided)
        return {ui::palette::danger, ui::Icon::block, QStringLiteral("İPTAL")};
    if (urgency == KdsUrgency::overdue)
        return {ui::palette::danger, ui::Icon::priorityHigh, QStringLiteral("Gecikti")};
    if (urgency == KdsUrgency::slow)
        return {ui::toneColours(ui::StatusTone::warning).foreground, ui::Icon::hourglass, QStringLiteral("Uzadı")};
    // A ticket that is neither slow nor overdue gets no word, only the clock icon and the minutes.
    return {ui::palette::muted, ui::Icon::clock, QString()};
}

// Look of a line's status chip. Each label goes with exactly one tone and icon here;
// KdsLineRow::update relies on that when it compares only label and tone.
pos::kit::PosKitchenLook lineLook(PosKitchenStatus status, bool voided)
{
    // Voiding outranks the status: a voided line that was already ready reads "İPTAL", not
    // "Hazır".
    if (voided)
        return {QStringLiteral("İPTAL"), ui::StatusTone::danger, ui::Icon::block};
    switch (status) {
    case PosKitchenStatus::queued:
        return {QStringLiteral("Sırada"), ui::StatusTone::neutral, ui::Icon::clock};
    case PosKitchenStatus::preparing:
        return {QStringLiteral("Hazırlanıyor"), ui::StatusTone::warning, ui::Icon::flame};
    case PosKitchenStatus::ready:
        return {QStringLiteral("Hazır"), ui::StatusTone::success, ui::Icon::checkCircle};
    case PosKitchenStatus::served:
        return {QStringLiteral("Servis edildi"), ui::StatusTone::neutral, ui::Icon::serviceBell};
    // There is no default case, so the compiler can warn when a new status is not handled.
    // Unknown, like a value outside the enum, ends at the return below.
    case PosKitchenStatus::unknown:
        break;
    }
    return {QStringLiteral("Bilinmiyor"), ui::StatusTone::neutral, ui::Icon::help};
}

// Writes only on a change, because refreshes come from timers and from every model change, and
// setting a label's text makes Qt lay it out and paint it again.
void setLabelText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

void setShown(QWidget* widget, bool shown)
{
    // A widget just added to a shown parent's layout counts as hidden, yet the layout shows it
    // once the loop runs unless it was hidden by hand: hide such a one explicitly too, or it
    // stays shown until the page's data next changes and the row jumps under the user then.
    if (widget->isVisibleTo(widget->parentWidget()) != shown || !widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->setVisible(shown);
}

// Plain text format keeps markup in a name from being interpreted: a text such as "<b>x</b>" shows
// as typed, while QLabel's automatic format would render it bold.
QLabel* makeLabel(const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = ui::plainLabel(QString(), font, colour, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

/// Outside text of a card (names, options, notes): it wraps anywhere, so a long word without
/// spaces breaks inside its column instead of widening the card.
ui::WrappedText* makeWrapped(const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* text = new ui::WrappedText(QString(), 0, parent);
    text->setFont(font);
    text->setColour(colour);
    return text;
}

// Same guard as setLabelText, for the wrapping text widget.
void setWrappedText(ui::WrappedText* widget, const QString& text)
{
    if (widget->text() != text)
        widget->setText(text);
}

// Leaves the widget alone when the colour already matches, so an unchanged row causes no repaint.
void setWrappedColour(ui::WrappedText* widget, const QColor& colour)
{
    if (widget->colour() != colour)
        widget->setColour(colour);
}

/// Asks before taking a finished line back to the queue, under the kitchen's own keys and with
/// touch-sized buttons, so that it is told apart from any other question on the screen.
/// Closing it in any other way than "Geri al" counts as "Vazgeç".
QCoro::Task<bool> askUndoDialog(QWidget* context, const QString& lineText)
{
    ui::ConfirmRequest request;
    request.title = lineText;
    request.body = QStringLiteral("Bu ürün yeniden sıraya alınsın mı?");
    request.action = QStringLiteral("Geri al");
    request.keys.route = QStringLiteral("kds-undo");
    request.keys.dialog = QStringLiteral("kds-undo-dialog");
    request.keys.body = QStringLiteral("kds-undo-text");
    request.keys.cancel = QStringLiteral("kds-undo-cancel");
    request.keys.action = QStringLiteral("kds-undo-confirm");
    request.buttonHeight = 48;
    co_return co_await ui::DialogService::current().confirm(context, std::move(request));
}

// The arguments are taken by value because the coroutine outlives the call that starts it. The
// widget and the model are guarded pointers, since either may be destroyed while the question is
// open; the ticket is a copy from the moment of asking.
QCoro::Task<> askUndo(QPointer<QWidget> context, QPointer<KdsModel> model, PosKitchenTicket ticket, QString lineId)
{
    if (!context || !model)
        co_return;
    PosKitchenTicketLine line;
    for (const PosKitchenTicketLine& candidate : ticket.lines) {
        if (candidate.lineId == lineId)
            line = candidate;
    }
    // The question's title is the line's own text, so the user sees which item goes back to the
    // queue.
    auto ask = askUndoDialog(context.data(), kdsLineText(line));
    const bool confirmed = co_await std::move(ask);
    // Both pointers are tested again after the wait: the first test says nothing about what
    // happened while the dialog was open. A refusal ends here too, with nothing sent.
    if (!confirmed || !context || !model)
        co_return;
    // Only the one line goes back to queued; the ticket's other lines keep their status.
    auto send = model->setStatus(ticket, {lineId}, PosKitchenStatus::queued);
    co_await std::move(send);
}

} // namespace

// ----- line row ----------------------------------------------------------------------------------

class KdsLineRow final : public QWidget {
public:
    // The row knows nothing of tickets or the model: it reports a tap or a long press through the
    // two callbacks, and the card decides what they mean. Either callback may be empty, so each
    // use tests it first.
    KdsLineRow(std::function<void()> onTap, std::function<void()> onLongPress, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_onLongPress(std::move(onLongPress))
        , m_pressTimer(new core::Timer(this))
    {
        setMinimumHeight(56);
        // Strong focus lets the row take focus by Tab as well as by click; without it the keys
        // handled in keyPressEvent would not reach the row.
        setFocusPolicy(Qt::StrongFocus);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        m_text = makeWrapped(ui::appFont(19, QFont::Bold), ui::palette::ink, this);
        m_text->setObjectName(QStringLiteral("kds-line-text"));
        m_options = makeWrapped(ui::appFont(16, QFont::Normal), ui::palette::muted, this);
        m_options->setObjectName(QStringLiteral("kds-line-options"));
        QFont italic = ui::appFont(16, QFont::Normal);
        italic.setItalic(true);
        m_note = makeWrapped(italic, ui::toneColours(ui::StatusTone::warning).foreground, this);
        m_note->setObjectName(QStringLiteral("kds-line-note"));
        texts->addWidget(m_text);
        texts->addWidget(m_options);
        texts->addWidget(m_note);
        // The stretch gives the texts all the width that the fixed-size chip leaves over.
        row->addLayout(texts, 1);
        m_chip = new pos::kit::StatusChip(QString(), ui::StatusTone::neutral, ui::Icon::none, this);
        // The status reads whole: the texts beside it give way, never the chip.
        m_chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The effect sits on the chip alone, so a pending change dims the status while the item's
        // text stays at full strength.
        m_opacity = new QGraphicsOpacityEffect(m_chip);
        m_opacity->setOpacity(1.0);
        m_chip->setGraphicsEffect(m_opacity);
        row->addWidget(m_chip, 0, Qt::AlignVCenter);
        // The flag is raised before the callback, and even if the row has stopped reacting
        // meanwhile, so the release that follows a long hold is not taken for a tap as well.
        connect(m_pressTimer, &core::Timer::timeout, this, [this] {
            m_longPressed = true;
            if (m_reactive && m_onLongPress)
                m_onLongPress();
        });
    }

    // Draws the status and pending state that the caller passes in, not what the line itself
    // holds. All inputs are remembered, since the next call compares against them to decide
    // whether anything needs redrawing.
    void update(const PosKitchenTicketLine& line, PosKitchenStatus status, bool pending, bool reactive, const QString& key)
    {
        // Most rows are unchanged by an event: skip them without touching a widget.
        if (m_shown && m_line == line && m_status == status && m_pending == pending && m_reactive == reactive && objectName() == key)
            return;
        m_shown = true;
        m_line = line;
        m_status = status;
        m_pending = pending;
        if (objectName() != key)
            setObjectName(key);
        m_reactive = reactive;
        const QString text = kdsLineText(line);
        setWrappedText(m_text, text);
        // The options become one comma-separated text: two options "a" and "b" read "a, b". With
        // none, the widget is hidden so that it takes no space.
        setWrappedText(m_options, line.options.join(QStringLiteral(", ")));
        setShown(m_options, !line.options.isEmpty());
        // A missing note and an empty one are treated alike: both hide the note.
        const QString note = line.note.value_or(QString());
        setWrappedText(m_note, note);
        setShown(m_note, !note.isEmpty());
        QColor textColour = ui::palette::ink;
        // Voided wins over finished: a voided line turns to the danger colour even if its status
        // is ready or served. Finished lines fade to muted, so the open ones stand out.
        if (line.voided)
            textColour = ui::palette::danger;
        else if (status == PosKitchenStatus::ready || status == PosKitchenStatus::served)
            textColour = ui::palette::muted;
        setWrappedColour(m_text, textColour);
        setWrappedColour(m_options, line.voided ? ui::palette::danger : ui::palette::muted);
        setWrappedColour(m_note, line.voided ? ui::palette::danger : ui::toneColours(ui::StatusTone::warning).foreground);
        // The strike-out is tied to the voided flag in both directions, so a row that is no longer
        // voided loses it again. The font is set only when that changes.
        for (ui::WrappedText* label : {m_text, m_options, m_note}) {
            QFont font = label->font();
            if (font.strikeOut() != line.voided) {
                font.setStrikeOut(line.voided);
                label->setFont(font);
            }
        }
        const pos::kit::PosKitchenLook look = lineLook(status, line.voided);
        // The icon needs no comparison, as lineLook pairs each label with a single icon.
        if (m_chip->label() != look.label || m_chip->tone() != look.tone)
            m_chip->setStatus(look.label, look.tone, look.icon);
        const double opacity = pending ? 0.6 : 1.0;
        if (m_opacity->opacity() != opacity)
            m_opacity->setOpacity(opacity);
        setCursor(reactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // Adds the status label to the item's text, so assistive tools read both from the row
        // itself.
        setAccessibleName(text + QStringLiteral(" · ") + look.label);
    }

    [[nodiscard]] pos::kit::StatusChip* chip() const { return m_chip; }
    [[nodiscard]] double chipOpacity() const { return m_opacity->opacity(); }

protected:
    // Draws a one-pixel line along the top edge, which parts the row from whatever stands above
    // it, the card's title included for the first row.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), ui::palette::hairline);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (!m_reactive)
            return;
        // A right click stands in for the long press and fires at once, without the timer.
        if (event->button() == Qt::RightButton) {
            if (m_onLongPress)
                m_onLongPress();
            return;
        }
        if (event->button() == Qt::LeftButton) {
            // Each left press starts afresh, so a long press from an earlier gesture cannot
            // swallow this tap.
            m_longPressed = false;
            m_pressTimer->startOnce(kLongPressMs);
        }
    }
    // Ends a left press and decides whether it was a tap. Released after 300 ms, the timer is
    // stopped before it fires and the tap goes out; released after 700 ms, the timer fired at 500
    // ms and raised the flag, so no tap follows. Moving off the row before the release cancels the
    // tap.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        // Read before the reset two lines down, or a long press would also count as a tap.
        const bool wasLong = m_longPressed;
        m_pressTimer->stop();
        m_longPressed = false;
        if (m_reactive && !wasLong && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    // Enter, Return and Space act as a tap and the Menu key as a long press, so both actions work
    // without a pointer. Other keys, and all keys on a row that does not react, go to the base
    // class.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_reactive && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            if (m_onTap)
                m_onTap();
            return;
        }
        if (m_reactive && event->key() == Qt::Key_Menu) {
            if (m_onLongPress)
                m_onLongPress();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    core::Timer* m_pressTimer;
    // Marks that update() has run once. Without it, a first call whose values equal the defaults
    // below could be skipped as unchanged and leave the row unfilled.
    bool m_shown = false;
    PosKitchenTicketLine m_line;
    PosKitchenStatus m_status = PosKitchenStatus::unknown;
    bool m_pending = false;
    // Gates every gesture, by mouse, key or timer. The card sets it to false for voided lines and
    // for users who may not write.
    bool m_reactive = false;
    bool m_longPressed = false;
    ui::WrappedText* m_text;
    ui::WrappedText* m_options;
    ui::WrappedText* m_note;
    pos::kit::StatusChip* m_chip;
    // Owned by the chip: setGraphicsEffect hands the effect over to the widget it is set on.
    QGraphicsOpacityEffect* m_opacity;
};

// ----- ticket card -------------------------------------------------------------------------------

class KdsTicketBar final : public QWidget {
public:
    using QWidget::QWidget;
    void setColour(const QColor& colour)
    {
        if (colour != m_colour) {
            m_colour = colour;
            update();
        }
    }

protected:
    // Fills a box with rounded top corners and square bottom ones, so that it sits under the
    // card's rounded outline and runs straight into the body below.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box = rect();
        const double r = 10;
        // Starts at the bottom left and goes clockwise. Each top corner is a curve whose control
        // point is the square corner it replaces, beginning and ending 10 pixels away from it.
        path.moveTo(box.left(), box.bottom());
        path.lineTo(box.left(), box.top() + r);
        path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
        path.lineTo(box.right() - r, box.top());
        path.quadTo(box.topRight(), QPointF(box.right(), box.top() + r));
        path.lineTo(box.right(), box.bottom());
        path.closeSubpath();
        painter.fillPath(path, m_colour);
    }

private:
    QColor m_colour = ui::palette::muted;
};

// One ticket on the board: a coloured bar, titles, line rows and the buttons that fit its state.
// It keeps a copy of the last KdsCard given to update(), and the button handlers read that copy
// when pressed, so they act on the newest data, not on the data the card was built with.
class KdsTicketCard final : public QWidget {
public:
    // Builds the widgets once and leaves the ticket's values to update(), which has to follow
    // before the card is shown. The ticket id is fixed for the card's life, as the object names
    // are made from it and placeCards compares cards by those names.
    KdsTicketCard(KdsModel* model, const QString& ticketId, QWidget* parent)
        : QWidget(parent)
        , m_model(model)
    {
        setObjectName(QStringLiteral("kds-ticket-") + ticketId);
        setAttribute(Qt::WA_StyledBackground, false);
        auto* column = new QVBoxLayout(this);
        // Leaves room for the border: paintEvent draws a 2-pixel pen centred 1 pixel in, which
        // covers pixels 0 to 2 from the edge.
        column->setContentsMargins(2, 2, 2, 2);
        column->setSpacing(0);

        m_bar = new KdsTicketBar(this);
        m_bar->setObjectName(QStringLiteral("kds-bar-") + ticketId);
        auto* bar = new QHBoxLayout(m_bar);
        bar->setContentsMargins(12, 8, 12, 8);
        bar->setSpacing(8);
        m_icon = new ui::IconView(ui::Icon::clock, 20, ui::palette::surface, m_bar);
        m_minutes = makeLabel(ui::tabularFigures(ui::appFont(17, QFont::ExtraBold)), ui::palette::surface, m_bar);
        m_minutes->setObjectName(QStringLiteral("kds-minutes-") + ticketId);
        m_label = makeLabel(ui::appFont(15, QFont::Bold), ui::palette::surface, m_bar);
        m_course = makeLabel(ui::appFont(13, QFont::Bold), ui::palette::ink, m_bar);
        m_course->setObjectName(QStringLiteral("kds-course-") + ticketId);
        // The course number sits on the coloured bar, so it gets a light rounded background of its
        // own to stay readable on any bar colour.
        m_course->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;").arg(ui::css(ui::palette::surface)));
        bar->addWidget(m_icon);
        bar->addWidget(m_minutes);
        bar->addWidget(m_label, 1);
        bar->addWidget(m_course);
        column->addWidget(m_bar);

        auto* body = new QVBoxLayout();
        body->setContentsMargins(12, 10, 12, 10);
        body->setSpacing(6);
        auto* titleRow = new QHBoxLayout();
        titleRow->setSpacing(8);
        auto* titles = new QVBoxLayout();
        titles->setSpacing(2);
        m_title = new ui::WrappedText(QString(), 2, this);
        m_title->setFont(ui::appFont(21, QFont::Bold));
        // Beside "Başla" the waiter and the station rarely fit one line: they wrap to a second.
        m_sub = new ui::WrappedText(QString(), 2, this);
        m_sub->setFont(ui::appFont(14, QFont::Medium));
        m_sub->setColour(ui::palette::muted);
        titles->addWidget(m_title);
        titles->addWidget(m_sub);
        titleRow->addLayout(titles, 1);
        m_start = new ui::AppButton(
            QStringLiteral("Başla"),
            [this] {
                // The task is started and then handed on without waiting, so a slow send does not
                // block the button or the screen.
                auto task = m_model->start(m_card.ticket);
                core::fireAndForget(std::move(task), QStringLiteral("kitchen start"));
            },
            ui::ButtonTone::secondary);
        m_start->setObjectName(QStringLiteral("kds-start-") + ticketId);
        m_start->setButtonSize(ui::ButtonSize::large);
        m_start->setLeadingIcon(ui::Icon::flame);
        m_start->setMinimumHeight(48);
        titleRow->addWidget(m_start, 0, Qt::AlignTop);
        body->addLayout(titleRow);
        m_voidText = makeLabel(ui::appFont(15, QFont::Bold), ui::palette::danger, this);
        m_voidText->setText(QStringLiteral("Bu sipariş iptal edildi."));
        body->addWidget(m_voidText);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(0);
        body->addLayout(lines);
        // The row keeper is bound to the lines' layout, which exists only from this point; that is
        // why the member is optional.
        m_lineRows.emplace(lines);

        m_allReady = new ui::AppButton(
            QStringLiteral("Hepsi hazır"),
            [this] {
                auto task = m_model->allReady(m_card.ticket);
                core::fireAndForget(std::move(task), QStringLiteral("kitchen all ready"));
            },
            ui::ButtonTone::primary);
        m_allReady->setObjectName(QStringLiteral("kds-all-ready-") + ticketId);
        m_allReady->setButtonSize(ui::ButtonSize::large);
        m_allReady->setLeadingIcon(ui::Icon::doneAll);
        m_allReady->setFullWidth(true);
        m_allReady->setMinimumHeight(48);
        // Removing a voided card is a plain call on the model with the ticket's id; unlike the two
        // buttons above, there is no task to follow.
        m_dismiss = new ui::AppButton(
            QStringLiteral("Kaldır"), [this] { m_model->dismiss(m_card.ticket.id); }, ui::ButtonTone::secondary);
        m_dismiss->setObjectName(QStringLiteral("kds-dismiss-") + ticketId);
        m_dismiss->setButtonSize(ui::ButtonSize::large);
        m_dismiss->setFullWidth(true);
        m_dismiss->setMinimumHeight(48);
        body->addWidget(m_allReady);
        body->addWidget(m_dismiss);
        column->addLayout(body);
        // The maximum policy stops the layout from stretching a card beyond its height hint, so a
        // short ticket beside a long one keeps its own height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }

    // Brings the whole card in line with new data or with the time that has passed, since minutes
    // and urgency are asked from the model on each call. The board's timer therefore calls it even
    // when the ticket is unchanged.
    void update(const KdsCard& card)
    {
        // Stored first, because the handlers of the buttons and line rows look up their ticket and
        // lines in this copy.
        m_card = card;
        const PosKitchenTicket& ticket = card.ticket;
        const KdsUrgency urgency = m_model->urgencyOf(ticket);
        const CardLook look = cardLook(card, urgency);
        if (look.colour != m_tone) {
            m_tone = look.colour;
            m_bar->setColour(look.colour);
            // Repaints the border, which uses m_tone. The class name is needed because
            // update(const KdsCard&) hides QWidget's own update().
            QWidget::update();
        }
        if (m_icon->icon() != look.icon)
            m_icon->setIcon(look.icon);
        setLabelText(m_minutes, KdsText::minutes(m_model->minutesOf(ticket)));
        setLabelText(m_label, look.label);
        setShown(m_label, !look.label.isEmpty());
        setLabelText(m_course, KdsText::course(ticket.course));
        // The first course is the ordinary case and carries no badge: course 1 hides it, course 2
        // shows it.
        setShown(m_course, ticket.course > 1);

        const QString title = kdsTicketTitle(ticket);
        if (m_title->text() != title)
            m_title->setText(title);
        // Joins waiter and station with a dot between them. If one is missing, the other stands
        // alone without a separator; if both are, the line is hidden.
        QStringList sub;
        if (ticket.waiterName && !ticket.waiterName->isEmpty())
            sub.append(*ticket.waiterName);
        if (card.stationName)
            sub.append(*card.stationName);
        const QString subText = sub.join(QStringLiteral(" · "));
        if (m_sub->text() != subText) {
            m_sub->setText(subText);
        }
        setShown(m_sub, !sub.isEmpty());

        const bool canWrite = m_model->canWrite();
        const bool voided = card.group == KdsTicketGroup::voided;
        // Starting needs at least one queued line and the right to write. A card that is drawn as
        // done or voided offers no work buttons.
        setShown(m_start, !card.drawnDone && !voided && m_model->hasQueued(ticket) && canWrite);
        setShown(m_voidText, voided);
        // Unlike "Başla", this stays for as long as any open work is left, so it can outlast the
        // start button once no line is queued.
        setShown(m_allReady, !card.drawnDone && !voided && m_model->hasOpenWork(ticket) && canWrite);
        // Offered on voided cards only, and without asking for the right to write.
        setShown(m_dismiss, voided);

        // Line rows kept by line id: a line added or voided elsewhere touches only its own row,
        // and a row being tapped stays the same widget.
        m_lineRows->sync(
            ticket.lines, [](const PosKitchenTicketLine& line) { return line.lineId; },
            [this](const PosKitchenTicketLine& line) {
                // Only the id is captured. The handlers find the line in m_card when they run, so
                // they pass on its present state, and a line that is gone by then does nothing.
                const QString lineId = line.lineId;
                return new KdsLineRow(
                    [this, lineId] {
                        for (const PosKitchenTicketLine& held : m_card.ticket.lines) {
                            if (held.lineId == lineId) {
                                auto task = m_model->tapLine(m_card.ticket, held);
                                core::fireAndForget(std::move(task), QStringLiteral("kitchen line"));
                                return;
                            }
                        }
                    },
                    [this, lineId] {
                        for (const PosKitchenTicketLine& held : m_card.ticket.lines) {
                            // The model decides whether a line can be taken back; where it does
                            // not offer that, the long press has no effect.
                            if (held.lineId == lineId && m_model->offersUndo(m_card.ticket, held)) {
                                // The guarded context is this card: if the board drops it while
                                // the question is open, askUndo sends nothing.
                                auto task = askUndo(QPointer<QWidget>(this), QPointer<KdsModel>(m_model), m_card.ticket, lineId);
                                core::fireAndForget(std::move(task), QStringLiteral("kitchen undo"));
                            }
                        }
                    },
                    this);
            },
            [&](KdsLineRow& row, const PosKitchenTicketLine& line) {
                // Status and pending state come from the model, so the row shows what the model
                // currently reports. A voided line does not react even for a user who may write.
                row.update(line, m_model->statusOf(ticket, line), m_model->isPending(ticket, line.lineId), canWrite && !line.voided,
                           QStringLiteral("kds-line-") + ticket.id + QLatin1Char('-') + line.lineId);
            });
        setAccessibleName(title);
    }

    [[nodiscard]] const KdsCard& card() const { return m_card; }

    // A card asks for no more than the narrowest column: the board's columns share its width
    // equally, whatever a ticket holds.
    [[nodiscard]] QSize sizeHint() const override { return {std::min(kMinCardWidth, QWidget::sizeHint().width()), QWidget::sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pulling the box in by 1 pixel keeps the whole 2-pixel pen inside the widget; on the bare
        // rectangle its outer half would be cut off.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(m_tone, 2));
        painter.setBrush(ui::palette::surface);
        painter.drawRoundedRect(box, 12, 12);
    }

private:
    // Not owned by the card: the screen creates the model and passes the same one to every card.
    KdsModel* m_model;
    KdsCard m_card;
    // Must start with the same colour as KdsTicketBar::m_colour. update() passes a colour on only
    // when it differs from this, so a first look in muted would otherwise leave the bar in another
    // colour.
    QColor m_tone = ui::palette::muted;
    KdsTicketBar* m_bar;
    ui::IconView* m_icon;
    QLabel* m_minutes;
    QLabel* m_label;
    QLabel* m_course;
    ui::WrappedText* m_title;
    ui::WrappedText* m_sub;
    ui::AppButton* m_start;
    QLabel* m_voidText;
    std::optional<ui::KeyedRows<KdsLineRow>> m_lineRows;
    ui::AppButton* m_allReady;
    ui::AppButton* m_dismiss;
};

// ----- done toggle -------------------------------------------------------------------------------

namespace {

// A wide bar that acts as a button and reports taps through one callback. It does not hold whether
// the section is open: the model does, and refreshBoard sets the arrow from there. The icon and
// texts are laid out inside it by the screen.
class DoneToggle final : public QWidget {
public:
    DoneToggle(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ui::ToneColours colours = ui::toneColours(ui::StatusTone::success);
        painter.setPen(QPen(colours.foreground, 1));
        painter.setBrush(colours.background);
        // The half-pixel inset centres the 1-pixel pen on whole pixels, which keeps the outline
        // sharp and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Acts on the release, so dragging off the bar before letting go cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
            m_onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// ----- screen ------------------------------------------------------------------------------------

KitchenDisplayScreen::KitchenDisplayScreen(core::Preferences* preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_boardTimer(new core::Timer(this))
    , m_clockTimer(new core::Timer(this))
{
    setObjectName(QStringLiteral("kitchen-display"));
    // The callbacks below hold this guarded pointer and test it first, so one that runs after the
    // screen is gone does nothing.
    const QPointer<KitchenDisplayScreen> self(this);
    KdsModel::Hooks hooks;
    hooks.toast = [self](const QString& text, ui::StatusTone tone) {
        if (self)
            ui::showToast(self, text, tone);
    };
    // The model is a child of the screen, which also releases it explicitly in the destructor.
    m_model = new KdsModel(std::move(hooks), this);
    // Paired with the call in the destructor that turns this off again.
    pos::client::setPosScreenAwake(true);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    // The page heading above the states that stand in for the board.
    m_heading = new ui::PageHeading(QStringLiteral("Mutfak"), QString(), {}, nullptr, this);
    m_column->addWidget(m_heading);
    // Holds the "no store" and "no station" states. It shares the column with m_hubRequired, and
    // refresh() shows just one of the two at a time.
    m_stateHolder = new QWidget(this);
    m_stateLayout = new QVBoxLayout(m_stateHolder);
    m_stateLayout->setContentsMargins(0, 16, 0, 0);
    m_stateLayout->setSpacing(16);
    m_column->addWidget(m_stateHolder, 1);

    // The board's page.
    m_main = new QWidget(this);
    auto* main = new QVBoxLayout(m_main);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(8);
    auto* header = new QWidget(m_main);
    m_headerColumn = new QVBoxLayout(header);
    m_headerColumn->setContentsMargins(0, 0, 0, 0);
    m_headerColumn->setSpacing(4);
    m_headerRow = new QHBoxLayout();
    m_headerRow->setContentsMargins(0, 0, 0, 0);
    m_headerRow->setSpacing(12);
    m_headerColumn->addLayout(m_headerRow);
    m_title = makeLabel(ui::appFont(26, QFont::ExtraBold), ui::palette::ink, header);
    m_title->setText(QStringLiteral("Mutfak"));
    m_counters = makeLabel(ui::appFont(20, QFont::Bold), ui::palette::ink, header);
    m_counters->setObjectName(QStringLiteral("kds-counters"));
    m_soldOut = new ui::AppButton(
        QStringLiteral("Stokta yok"),
        [self] {
            if (!self)
                return;
            // The route is looked up at the press, not at construction, when the screen may not
            // yet stand under the widgets that provide it.
            const pos::kit::PosRouteTable& routes = pos::kit::PosRoutes::of(self);
            if (!routes.openSoldOut)
                return;
            // Narrows the sold-out page to what this screen shows. A station in effect gives a
            // list of that one, say {"s1"}; with none, a kitchen-only user gets all of their own
            // stations; for anyone else the value stays unset, which sets no station limit.
            std::optional<QStringList> stations;
            if (const auto station = self->m_model->effectiveStation())
                stations = QStringList {*station};
            else if (self->m_model->kitchenOnly())
                stations = self->m_model->ownStationIds();
            routes.openSoldOut(self, stations);
        },
        ui::ButtonTone::secondary);
    m_soldOut->setObjectName(QStringLiteral("kds-sold-out"));
    m_soldOut->setButtonSize(ui::ButtonSize::large);
    m_soldOut->setLeadingIcon(ui::Icon::removeShoppingCart);
    m_soldOut->setMinimumHeight(48);
    auto* clockIcon = new ui::IconView(ui::Icon::clock, 22, ui::palette::muted, header);
    m_clock = makeLabel(ui::appFont(24, QFont::Bold), ui::palette::ink, header);
    m_clock->setObjectName(QStringLiteral("kds-clock"));
    m_headerRow->addWidget(m_title);
    m_headerRow->addWidget(m_counters);
    // Pushes what follows to the right edge. The connection chip is appended later by
    // attachSurroundings, so it ends up to the right of the clock.
    m_headerRow->addStretch(1);
    m_headerRow->addWidget(m_soldOut);
    m_headerRow->addWidget(clockIcon);
    m_headerRow->addWidget(m_clock);
    main->addWidget(header);

    m_chipScroll = new QScrollArea(m_main);
    m_chipScroll->setObjectName(QStringLiteral("kds-stations"));
    m_chipScroll->setFrameShape(QFrame::NoFrame);
    m_chipScroll->setWidgetResizable(true);
    m_chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipScroll->setFixedHeight(52);
    auto* chips = new QWidget(m_chipScroll);
    m_chipRow = new QHBoxLayout(chips);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(8);
    m_chipRow->addStretch(1);
    m_chips.emplace(m_chipRow);
    m_chipScroll->setWidget(chips);
    main->addWidget(m_chipScroll);

    auto* boardHolder = new QWidget(m_main);
    // Shows either the full-size empty state or the scrolling board, never both; refreshBoard
    // picks one.
    m_boardStack = new QStackedLayout(boardHolder);
    m_empty = new ui::EmptyState(ui::Icon::cookingPot, QStringLiteral("Bekleyen sipariş yok."),
                                 QStringLiteral("Yeni siparişler gönderildiğinde burada görünür."), nullptr, boardHolder);
    m_empty->setObjectName(QStringLiteral("kds-empty"));
    m_board = new QScrollArea(boardHolder);
    m_board->setObjectName(QStringLiteral("kds-board"));
    m_board->setFrameShape(QFrame::NoFrame);
    m_board->setWidgetResizable(true);
    m_board->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_boardContent = new QWidget(m_board);
    // The columns follow the board's own width (not its viewport's, which a scroll bar narrows), so
    // a scroll bar that comes and goes with the cards cannot make the column count swing.
    m_board->installEventFilter(this);
    auto* content = new QVBoxLayout(m_boardContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kGap);
    auto* openHolder = new QWidget(m_boardContent);
    m_openGrid = new QGridLayout(openHolder);
    m_openGrid->setContentsMargins(0, 0, 0, 0);
    m_openGrid->setSpacing(kGap);
    content->addWidget(openHolder);
    // Takes the open grid's place when only finished tickets are left. With no tickets at all,
    // m_empty replaces the whole board instead.
    m_openEmpty = makeLabel(ui::appFont(16, QFont::Medium), ui::palette::muted, m_boardContent);
    m_openEmpty->setText(QStringLiteral("Bekleyen sipariş yok."));
    m_openEmpty->setAlignment(Qt::AlignCenter);
    m_openEmpty->setObjectName(QStringLiteral("kds-empty"));
    content->addWidget(m_openEmpty);
    m_doneToggle = new DoneToggle(
        [self] {
            if (self)
                self->m_model->toggleDone();
        },
        m_boardContent);
    m_doneToggle->setObjectName(QStringLiteral("kds-ready-toggle"));
    auto* toggleRow = new QHBoxLayout(m_doneToggle);
    toggleRow->setContentsMargins(16, 8, 16, 8);
    toggleRow->setSpacing(10);
    toggleRow->addWidget(new ui::IconView(ui::Icon::checkCircle, 22, ui::toneColours(ui::StatusTone::success).foreground, m_doneToggle));
    m_doneText = makeLabel(ui::appFont(16, QFont::Bold), ui::toneColours(ui::StatusTone::success).foreground, m_doneToggle);
    toggleRow->addWidget(m_doneText, 1);
    m_doneArrow = makeLabel(ui::appFont(18, QFont::Bold), ui::toneColours(ui::StatusTone::success).foreground, m_doneToggle);
    toggleRow->addWidget(m_doneArrow);
    content->addWidget(m_doneToggle);
    // The finished cards get a holder widget, so the section can be hidden in one step together
    // with its grid.
    auto* doneHolder = new QWidget(m_boardContent);
    m_doneGrid = new QGridLayout(doneHolder);
    m_doneGrid->setContentsMargins(0, 0, 0, 0);
    m_doneGrid->setSpacing(kGap);
    content->addWidget(doneHolder);
    m_bottomSpace = new QWidget(m_boardContent);
    m_bottomSpace->setFixedHeight(12);
    content->addWidget(m_bottomSpace);
    // Takes up spare height below the cards, so a few tickets stay at the top instead of spreading
    // down the board.
    content->addStretch(1);
    m_board->setWidget(m_boardContent);
    m_boardStack->addWidget(m_empty);
    m_boardStack->addWidget(m_board);
    main->addWidget(boardHolder, 1);
    // The board works only with the hub; otherwise the stand-in names the connection state.
    m_hubRequired = new pos::kit::HubRequired(m_main, this);
    m_column->addWidget(m_hubRequired, 1);

    // Connected only now that the widgets exist, as refresh() and the timers' handlers reach into
    // them.
    connect(m_model, &KdsModel::changed, this, &KitchenDisplayScreen::refresh);
    connect(m_boardTimer, &core::Timer::timeout, this, &KitchenDisplayScreen::refreshBoard);
    connect(m_clockTimer, &core::Timer::timeout, this, [self] {
        if (self && self->m_model->store())
            setLabelText(self->m_clock, kdsClockText(self->m_model->store()->hubNow()));
    });
    // The waiting minutes and the urgency grow without any change in the model, so the cards are
    // brought up to date every 30 seconds and the clock every 60.
    m_boardTimer->startPeriodic(30000);
    m_clockTimer->startPeriodic(60000);
    // Sets a first state from the model as it stands. attachSurroundings refreshes again once the
    // screen gets a parent or is shown.
    refresh();
}

KitchenDisplayScreen::~KitchenDisplayScreen()
{
    // Comes first, so that a change reported while the model is released cannot call refresh() on
    // a screen being torn down.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->release();
    pos::client::setPosScreenAwake(false);
}

// Asked anew at each use instead of being stored, so each refresh follows the layout class of the
// moment.
bool KitchenDisplayScreen::compact() const
{
    return ui::layoutClassOf(this) == ui::LayoutClass::compact;
}

// The scopes are looked up from the widget's place in the tree, so they are looked up again
// whenever that place changes or the screen is shown.
bool KitchenDisplayScreen::event(QEvent* event)
{
    // The base class handles the event first; the lookup then starts from a widget that has
    // already taken the event in.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        attachSurroundings();
    return handled;
}

// Watches the board's width and asks for a new layout only when the column count would differ from
// the one last used, so most steps of a window drag cost nothing.
bool KitchenDisplayScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Queued, because the board is still in the middle of its resize here; moving cards at once
    // would change the layout from within that layout pass.
    if (watched == m_board && event->type() == QEvent::Resize && kdsColumns(m_board->width(), compact()) != m_columns)
        QMetaObject::invokeMethod(this, &KitchenDisplayScreen::refreshBoard, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// Finds the connection view and access scope around the screen and passes their state to the
// model. It is also the slot for the change signals of both, so it runs often: the connections are
// remade only when the view differs, while the values are passed on every time.
void KitchenDisplayScreen::attachSurroundings()
{
    pos::client::PosConnectionView* view = widgets::PosConnectionScope::maybeOf(this);
    // m_attached covers the first run without a view: null would equal the initial null, and the
    // access scope would never be connected.
    if (!m_attached || view != m_connection) {
        if (m_connection)
            disconnect(m_connection, nullptr, this, nullptr);
        m_connection = view;
        if (view)
            connect(view, &pos::client::PosConnectionView::changed, this, &KitchenDisplayScreen::attachSurroundings);
        if (ui::StaffAccessScope* scope = ui::StaffAccessScope::nearest(this)) {
            // Dropping earlier connections first keeps a single one per scope. Otherwise each pass
            // through here would add another, and one change would run this slot several times.
            disconnect(scope, nullptr, this, nullptr);
            connect(scope, &ui::CarriedScope::changed, this, &KitchenDisplayScreen::attachSurroundings);
        }
        // The chip is built for one view, so a new view needs a new chip; without a view none is
        // made.
        if (m_chip)
            m_headerRow->removeWidget(m_chip);
        ui::dropWidget(m_chip);
        if (view) {
            m_chip = new pos::kit::PosConnectionChip(view, this);
            m_headerRow->addWidget(m_chip);
        }
    }
    m_attached = true;
    m_model->setPreferences(m_preferences);
    // A missing access scope gives no rights (never the owner's).
    m_model->setAccess(ui::StaffAccessScope::of(this));
    m_model->setConnectionState(pos::kit::posStateOf(this));
    // The store goes in after access and connection state, so the model already holds the current
    // ones when it takes the store.
    m_model->useStore(pos::kit::posStoreOf(this));
    refresh();
}

void KitchenDisplayScreen::showState(QWidget* state)
{
    if (m_stateWidget && m_stateWidget != state) {
        ui::dropWidget(m_stateWidget);
    }
    m_stateWidget = state;
    if (state)
        m_stateLayout->addWidget(state, 1);
}

// Decides what the page shows. With the hub connected but no store, or a kitchen-only user without
// stations, a state of this screen stands in. Otherwise m_hubRequired is shown, which itself holds
// either the board or a notice about the connection. Only in the board's case are the chips and
// cards brought up to date.
void KitchenDisplayScreen::refresh()
{
    const pos::client::PosConnectionState state = m_model->connectionState();
    pos::client::PosStore* store = m_model->store();
    const bool hub = state == pos::client::PosConnectionState::hub;
    QString key;
    // Applies only while connected to the hub. In any other connection state the key stays empty,
    // and the notice in m_hubRequired explains the situation.
    if (!store && hub)
        key = QStringLiteral("no-store");
    else if (store && hub && m_model->kitchenOnly() && m_model->stations().isEmpty())
        key = QStringLiteral("no-station");

    const bool isCompact = compact();
    const bool board = hub && store && key.isEmpty();
    setShown(m_heading, !isCompact && !board);
    setShown(m_title, !isCompact);
    // A phone-wide window has no room for the counters beside the sold-out button and the clock:
    // they get a line of their own under them.
    const bool countersBelow = m_headerColumn->indexOf(m_counters) >= 0;
    if (isCompact && !countersBelow) {
        m_headerRow->removeWidget(m_counters);
        m_headerColumn->addWidget(m_counters);
    } else if (!isCompact && countersBelow) {
        m_headerColumn->removeWidget(m_counters);
        // Puts the counters back right after the title: with the title at index 0 they go to index
        // 1, ahead of the stretch.
        m_headerRow->insertWidget(m_headerRow->indexOf(m_title) + 1, m_counters);
    }
    m_counters->setFont(ui::appFont(isCompact ? 17 : 20, QFont::Bold));
    m_clock->setFont(ui::tabularFigures(ui::appFont(isCompact ? 19 : 24, QFont::Bold)));
    if (m_chip)
        setShown(m_chip, !isCompact);

    if (!key.isEmpty()) {
        // The state widget is rebuilt only when the reason changes, so repeated refreshes leave a
        // standing one alone.
        if (key != m_stateKey) {
            m_stateKey = key;
            ui::EmptyState* empty = nullptr;
            if (key == QLatin1String("no-store")) {
                empty = new ui::EmptyState(ui::Icon::localNetwork, QStringLiteral("Ana bilgisayar bağlantısı bekleniyor."));
                empty->setObjectName(QStringLiteral("kds-no-store"));
            } else {
                empty = new ui::EmptyState(ui::Icon::cookingPot,
                                           QStringLiteral("Size bir mutfak istasyonu atanmamış. Divavuda yetkilinize haber verin."));
                empty->setObjectName(QStringLiteral("kds-no-station"));
            }
            showState(empty);
        }
        setShown(m_hubRequired, false);
        setShown(m_stateHolder, true);
        return;
    }
    // Forgotten together with the widget dropped on the next line. If the key stayed, the same
    // state coming back would be taken as already shown and the holder would be empty.
    m_stateKey.clear();
    showState(nullptr);
    setShown(m_stateHolder, false);
    setShown(m_hubRequired, true);
    // The stand-in follows the connection itself; bring it up to date before the board asks
    // whether it is shown.
    m_hubRequired->follow();
    if (!board)
        return;

    // Needs both the permission and a route to open; without the route the button would do
    // nothing.
    setShown(m_soldOut, m_model->access().can(core::RestaurantPermission::productSoldOut) && bool(pos::kit::PosRoutes::of(this).openSoldOut));
    setLabelText(m_clock, kdsClockText(store->hubNow()));
    refreshChips();
    refreshBoard();
    m_model->scheduleWatch();
}

// Matches the chip row to the model's stations and marks the one in effect. The row is hidden when
// there are no stations, even if "Tümü" is offered.
void KitchenDisplayScreen::refreshChips()
{
    const QList<pos::PosStation> stations = m_model->stations();
    const std::optional<QString> shown = m_model->effectiveStation();
    const bool all = m_model->offersAll();
    setShown(m_chipScroll, !stations.isEmpty());
    // "Tümü" first when offered, then a chip per station; each kept by its key.
    struct Chip {
        QString key;
        QString label;
        std::optional<QString> station;
    };
    // An unset station stands for "Tümü", both when a chip is chosen and when the selection is
    // compared below.
    std::vector<Chip> chips;
    if (all)
        chips.push_back({QStringLiteral("kds-station-all"), QStringLiteral("Tümü"), std::nullopt});
    for (const pos::PosStation& station : stations)
        chips.push_back({QStringLiteral("kds-station-") + station.id, station.name, station.id});
    const QPointer<KdsModel> model(m_model);
    m_chips->sync(
        chips, [](const Chip& chip) { return chip.key; },
        [model](const Chip& chip) {
            const std::optional<QString> station = chip.station;
            auto* button = new pos::kit::PosChoiceChip(chip.label, false, [model, station] {
                if (model)
                    model->choose(station);
            });
            button->setObjectName(chip.key);
            // The row scrolls sideways: chips keep their whole names instead of sharing its width.
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            return button;
        },
        [&shown](pos::kit::PosChoiceChip& button, const Chip& chip) {
            // Set on each pass, because a station can be renamed while its id, and so its chip,
            // stays the same.
            button.setLabel(chip.label);
            // Two unset values compare equal, so "Tümü" is marked when no station is in effect;
            // with "s2" in effect, only the chip of "s2" is.
            const bool selected = chip.station == shown;
            if (button.isSelected() != selected)
                button.setSelected(selected);
        });
}

// Lays cards out row by row, but only when their order or the column count differs from the last
// placement; otherwise the grid is left untouched. The columns argument must be at least 1, as it
// divides below.
void KitchenDisplayScreen::placeCards(QGridLayout* grid, const QList<KdsTicketCard*>& cards, QList<QString>& placedIds, int columns)
{
    QList<QString> ids;
    for (KdsTicketCard* card : cards)
        ids.append(card->objectName());
    if (ids == placedIds && columns == m_placedColumns)
        return;
    placedIds = ids;
    ui::detachItems(grid);
    // QGridLayout keeps columns it once had, so their stretch has to be cleared. Going from 4
    // columns to 3, the empty fourth would otherwise still claim a quarter of the width.
    for (int c = 0; c < grid->columnCount(); ++c)
        grid->setColumnStretch(c, 0);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    // With 3 columns the fifth card has index 4 and goes to row 1, column 1 (4 / 3 and 4 % 3),
    // counted from zero.
    for (qsizetype i = 0; i < cards.size(); ++i)
        grid->addWidget(cards.at(i), int(i / columns), int(i % columns), Qt::AlignTop);
}

// Matches the cards to the model's board: it creates, updates and drops cards by ticket id, then
// places them. The timer and the resize filter call it directly, so it has its own guard and does
// not count on refresh() having checked.
void KitchenDisplayScreen::refreshBoard()
{
    // isVisibleTo(this) is also true before the screen itself is shown, as long as nothing between
    // it and the board is hidden, so a board can be filled ahead of its first showing.
    if (!m_model->store() || !m_main->isVisibleTo(this))
        return;
    const KdsBoard board = m_model->board();
    setLabelText(m_counters, KdsText::counters(board.queued, board.preparing));
    if (board.open.isEmpty() && board.done.isEmpty()) {
        m_boardStack->setCurrentWidget(m_empty);
        for (KdsTicketCard* card : std::as_const(m_cards)) {
            ui::dropWidget(card);
        }
        m_cards.clear();
        // Cleared together with the cards. If the same tickets came back, their ids would match
        // the old lists and placeCards would leave the new cards out of the grid.
        m_placedOpen.clear();
        m_placedDone.clear();
        return;
    }
    m_boardStack->setCurrentWidget(m_board);
    // Kept for the event filter, which compares a new width against this count.
    m_columns = kdsColumns(m_board->width(), compact());

    QSet<QString> keep;
    // Returns the card of a ticket, created on first sight and then updated, and marks it as kept.
    // The reference into the map lets the new pointer be stored right there.
    auto cardFor = [&](const KdsCard& card) {
        keep.insert(card.ticket.id);
        KdsTicketCard*& widget = m_cards[card.ticket.id];
        if (!widget)
            widget = new KdsTicketCard(m_model, card.ticket.id, m_boardContent);
        widget->update(card);
        return widget;
    };
    QList<KdsTicketCard*> open;
    for (const KdsCard& card : board.open)
        open.append(cardFor(card));
    QList<KdsTicketCard*> done;
    // Finished cards exist only while their section is open. When it is folded they are not marked
    // as kept, so the loop below drops them.
    if (m_model->showDone()) {
        for (const KdsCard& card : board.done)
            done.append(cardFor(card));
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        ui::dropWidget(it.value());
        // Erasing hands back the next position, which is why the loop header does not advance by
        // itself.
        it = m_cards.erase(it);
    }
    placeCards(m_openGrid, open, m_placedOpen, m_columns);
    placeCards(m_doneGrid, done, m_placedDone, m_columns);
    // Set only after both grids are done. Stored any earlier, a new column count would look
    // already applied to the second grid, and its cards would keep their old cells.
    m_placedColumns = m_columns;
    // A card added under an already shown parent stays hidden until it is shown, and doing so
    // after placing means it first appears in its cell.
    for (KdsTicketCard* card : open + done)
        setShown(card, true);

    setShown(m_openEmpty, board.open.isEmpty());
    setShown(m_doneToggle, !board.done.isEmpty());
    // Counts the model's finished tickets, not the cards built: with 4 finished and the section
    // folded, the list of cards is empty but the text still says 4.
    setLabelText(m_doneText, KdsText::readySection(int(board.done.size())));
    setLabelText(m_doneArrow, m_model->showDone() ? QStringLiteral("▲") : QStringLiteral("▼"));
    // The text belongs to a child label, so the focusable bar needs a name of its own for
    // assistive tools.
    m_doneToggle->setAccessibleName(m_doneText->text());
    // Hides the holder rather than the single cards, so a folded section leaves no gap in the
    // column either.
    m_doneGrid->parentWidget()->setVisible(m_model->showDone() && !board.done.isEmpty());
    // Adds the view's bottom padding to the usual 12 pixels, so with a padding of 20 the space is
    // 32 and the last card can scroll clear of it.
    m_bottomSpace->setFixedHeight(12 + ui::viewPaddingBottom(this));
}

} // namespace features::kitchen
