/*
 * Shows one conversation and lets the user write, mark as read and report, with a ThreadModel
 * doing the data work. User actions go to the model, its change signal leads to one refresh that
 * sets every part of the view from the model's state, and separate signals clear the sent text,
 * pass on the loaded order and scroll to new rows. Unsent text lives in a drafts map keyed by
 * conversation id and shared with the host, so it outlasts the widget. ThreadPage wraps the same
 * view for phone layouts and shows a placeholder until the feed has the conversation.
 */
#include "features/messages/thread_view.h"

#include "base/async.h"
#include "base/format.h"
#include "cloud/api.h"
#include "cloud/workspace.h"
#include "domain/messages/conversation_feed.h"
#include "domain/order_facts.h"
#include "domain/order_tone.h"
#include "features/messages/message_list.h"
#include "features/messages/messages_layout.h"
#include "ui/buttons.h"
#include "ui/center_brand.h"
#include "ui/clear_layout.h"
#include "ui/fields_dialog.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/shell_scopes.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace features::messages {

namespace {

QWidget* rule(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain child widget leaves its background to its parent; with this flag it paints the
    // Window colour set below.
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, ui::palette::hairline);
    line->setPalette(p);
    return line;
}

} // namespace

// --- ComposerEdit ------------------------------------------------------------------------------

ComposerEdit::ComposerEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("message-draft"));
    setAccessibleName(QStringLiteral("Mesaj yazın"));
    setPlaceholderText(QStringLiteral("Mesaj yazın"));
    // Tab moves on to the next control instead of typing a tab character.
    setTabChangesFocus(true);
    setFont(ui::appFont(13.5, QFont::Medium));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;border:1px solid %2;border-radius:8px;padding:4px 8px;}")
                      .arg(ui::css(ui::palette::surface), ui::css(ui::palette::strongLine)));
    // The text is cut before the height is measured, so the height fits what is kept. This
    // connection is older than the one ThreadView makes, so the draft and counter there see the
    // shortened text.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        limit();
        fitHeight();
    });
    fitHeight();
}

void ComposerEdit::limit()
{
    // setPlainText below emits textChanged again and so comes back here; the flag ends that inner
    // call at once.
    if (m_limiting)
        return;
    const QString text = toPlainText();
    if (text.size() <= domain::kMessageMaxLength)
        return;
    m_limiting = true;
    // The cut is made at the end of the text, wherever the extra characters went in: text five
    // characters over the limit loses its last five.
    setPlainText(text.left(domain::kMessageMaxLength));
    // setPlainText puts the cursor at the start, so it is moved to the end for typing to go on.
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    m_limiting = false;
}

void ComposerEdit::fitHeight()
{
    const QFontMetrics metrics(font());
    // A plain text document reports its height in lines, not pixels, so more than 1.5 means the
    // text has wrapped. The field grows to two lines at most and longer text scrolls.
    const int lines = document()->size().height() > 1.5 || toPlainText().contains(QLatin1Char('\n')) ? 2 : 1;
    // With a line spacing of 20 the field is 38 pixels high for one line and 58 for two.
    const int height = lines * metrics.lineSpacing() + 18;
    if (this->height() != height)
        setFixedHeight(height);
}

// Enter alone submits, Shift+Enter starts a new line, and other keys and combinations are left to
// the base class.
void ComposerEdit::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the number pad carries the keypad modifier. The mask drops it, so that key submits
    // too.
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (enter && modifiers == Qt::NoModifier) {
        event->accept();
        if (m_onSubmit)
            m_onSubmit();
        return;
    }
    if (enter && modifiers == Qt::ShiftModifier) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// --- ThreadTitle -------------------------------------------------------------------------------

ThreadTitle::ThreadTitle(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("thread-open-order"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThreadTitle::setLines(const QString& first, const QString& second)
{
    // The view's refresh sets the lines again on every model change, so unchanged text returns
    // early and costs no repaint.
    if (first == m_first && second == m_second)
        return;
    m_first = first;
    m_second = second;
    // paintEvent draws the two stored lines and not this text, which gives the button a text
    // property to match them.
    setText(first + QStringLiteral(" ") + second);
    setAccessibleName(first);
    setAccessibleDescription(second);
    updateGeometry();
    update();
}

QSize ThreadTitle::sizeHint() const
{
    return {200, 40};
}

QSize ThreadTitle::minimumSizeHint() const
{
    // The small minimum lets the title shrink beside the header's buttons; paintEvent then
    // shortens both lines with an ellipsis.
    return {60, 40};
}

void ThreadTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFont top = ui::appFont(14, QFont::Bold);
    const QFont bottom = ui::appFont(12, QFont::Medium);
    const QFontMetrics topMetrics(top);
    const QFontMetrics bottomMetrics(bottom);
    painter.setFont(top);
    // The hover colour marks a title that can be clicked; refresh disables the title while there
    // is no order to open.
    painter.setPen(isEnabled() && underMouse() ? ui::palette::brand : ui::palette::ink);
    painter.drawText(QRect(0, 2, width(), topMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     topMetrics.elidedText(m_first, Qt::ElideRight, width()));
    painter.setFont(bottom);
    painter.setPen(ui::palette::muted);
    painter.drawText(QRect(0, 4 + topMetrics.height(), width(), bottomMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     bottomMetrics.elidedText(m_second, Qt::ElideRight, width()));
}

// --- ThreadView --------------------------------------------------------------------------------

ThreadView::ThreadView(cloud::Workspace& workspace, Json conversation, Options options, QWidget* parent)
    : QWidget(parent)
    , m_workspace(&workspace)
    , m_options(std::move(options))
    , m_model(new domain::ThreadModel(workspace, std::move(conversation), this))
{
    // The rest of the class uses the map without testing it, so a missing one is replaced here by
    // one that lives with this view.
    if (!m_options.drafts)
        m_options.drafts = std::make_shared<domain::MessageDrafts>();
    setObjectName(QStringLiteral("thread-view"));
    m_model->setOnChange(m_options.onChange);
    const Json& record = m_model->conversation();
    // This is read once, as the view is built for one conversation. A courier conversation gets
    // neither of the two logo widgets, which is why paintCenterLogo tests for one.
    const bool courier = domain::courierConversation(record);
    const Json center = domain::threadCenter(workspace.center().raw, record);
    const QString apiBase = workspace.api().baseUrl();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Header.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("thread-header"));
    header->setFixedHeight(52);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(m_options.compact ? 8 : 16, 0, 8, 0);
    row->setSpacing(8);
    // Adding the host's widget to this row makes it a child of the header, so it is deleted with
    // the thread.
    if (m_options.leading)
        row->addWidget(m_options.leading, 0, Qt::AlignVCenter);
    if (!courier) {
        m_headerLogo = new ui::CenterLogo(center, apiBase, 30, header);
        row->addWidget(m_headerLogo, 0, Qt::AlignVCenter);
    }
    m_title = new ThreadTitle(header);
    const QPointer<ThreadView> self(this);
    connect(m_title, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        // Both the action and the order are read at the click, since the order may have loaded
        // after the title was built. Without either, the click does nothing.
        if (const auto open = self->openOrderAction(); open && !self->m_model->order().empty())
            open(self->m_model->order());
    });
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    auto* reportButton = new ui::AppIconButton(
        ui::Icon::flag, QStringLiteral("Şikâyet et"),
        [self] {
            if (self)
                self->report();
        },
        header);
    reportButton->setObjectName(QStringLiteral("thread-report"));
    row->addWidget(reportButton, 0, Qt::AlignVCenter);
    auto* refreshButton = new ui::AppIconButton(
        ui::Icon::refresh, QStringLiteral("Yenile"),
        [self] {
            if (self)
                self->m_model->reload();
        },
        header);
    refreshButton->setObjectName(QStringLiteral("thread-refresh"));
    row->addWidget(refreshButton, 0, Qt::AlignVCenter);
    column->addWidget(header);
    column->addWidget(rule(this));

    // 2. The error of a later failure.
    m_errorSlot = new QWidget(this);
    auto* errorRow = new QHBoxLayout(m_errorSlot);
    errorRow->setContentsMargins(16, 6, 16, 6);
    m_errorText = ui::plainLabel(QString(), ui::appFont(12.5, QFont::Medium), ui::palette::danger, m_errorSlot);
    m_errorText->setObjectName(QStringLiteral("thread-error"));
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorSlot);

    // 3. Body.
    m_body = new QStackedWidget(this);
    m_loadingPage = messagesCentred(new ui::VelmoraLoadingView(64));
    m_body->addWidget(m_loadingPage);
    m_failurePage = new QWidget();
    new QVBoxLayout(m_failurePage);
    m_body->addWidget(m_failurePage);
    // The list has no logo widget of its own. It calls back here when a bubble needs one, and this
    // view draws its single logo into the given box.
    m_list = new MessageListView(m_options.compact, [self](QPainter& painter, const QRect& box) {
        if (self)
            self->paintCenterLogo(painter, box);
    });
    m_body->addWidget(m_list);
    m_emptyPage = messagesCentred(new ui::EmptyState(QStringLiteral("Mesaj yok.")));
    m_body->addWidget(m_emptyPage);
    column->addWidget(m_body, 1);
    if (!courier) {
        m_bubbleLogo = new ui::CenterLogo(center, apiBase, BubbleDelegate::kLogo, this);
        // This logo is in no layout and stays hidden; it serves as a stamp that paintCenterLogo
        // renders.
        m_bubbleLogo->hide();
    }

    // 4. Read mark.
    m_readBar = new QWidget(this);
    auto* readRow = new QHBoxLayout(m_readBar);
    readRow->setContentsMargins(12, 4, 12, 4);
    m_readButton = new ui::AppButton(
        QStringLiteral("Okundu olarak işaretle"),
        [self] {
            if (self)
                self->markRead();
        },
        ui::ButtonTone::ghost, m_readBar);
    m_readButton->setObjectName(QStringLiteral("thread-mark-read"));
    m_readButton->setButtonSize(ui::ButtonSize::small);
    m_readButton->setLeadingIcon(ui::Icon::doneAll);
    readRow->addWidget(m_readButton, 0, Qt::AlignLeft);
    readRow->addStretch(1);
    column->addWidget(m_readBar);

    // 5. Footer.
    column->addWidget(rule(this));
    auto* closed = ui::plainLabel(QStringLiteral("Yazışma kapandı"), ui::appFont(13, QFont::DemiBold), ui::palette::muted, this);
    closed->setObjectName(QStringLiteral("conversation-closed"));
    closed->setAlignment(Qt::AlignCenter);
    closed->setMinimumHeight(48);
    // The closed notice and the composer share the foot of the column, and refresh shows exactly
    // one of them.
    m_closedFooter = closed;
    column->addWidget(m_closedFooter);
    m_composer = new QWidget(this);
    m_composer->setObjectName(QStringLiteral("thread-composer"));
    auto* composerRow = new QHBoxLayout(m_composer);
    composerRow->setContentsMargins(12, 8, 12, 8);
    composerRow->setSpacing(8);
    auto* fieldColumn = new QVBoxLayout();
    fieldColumn->setSpacing(2);
    m_draft = new ComposerEdit(m_composer);
    // Enter in the field and the send button lead to the same method, which checks whether writing
    // is allowed.
    m_draft->setOnSubmit([self] {
        if (self)
            self->send();
    });
    fieldColumn->addWidget(m_draft);
    m_counter = ui::plainLabel(QString(), ui::appFont(10.5, QFont::Medium), ui::palette::faint, m_composer);
    m_counter->setObjectName(QStringLiteral("message-draft-counter"));
    m_counter->setAlignment(Qt::AlignRight);
    fieldColumn->addWidget(m_counter);
    composerRow->addLayout(fieldColumn, 1);
    m_sendButton = new ui::AppButton(
        QStringLiteral("Gönder"),
        [self] {
            if (self)
                self->send();
        },
        ui::ButtonTone::primary, m_composer);
    m_sendButton->setObjectName(QStringLiteral("message-send"));
    m_sendButton->setLeadingIcon(ui::Icon::send);
    composerRow->addWidget(m_sendButton, 0, Qt::AlignTop);
    column->addWidget(m_composer);

    // The unsent text.
    const QString id = m_model->conversationId();
    // The draft is restored before the handler below is connected, so restoring does not write it
    // back to the map. The counter therefore needs its first value set by hand further down.
    if (const auto it = m_options.drafts->find(id); it != m_options.drafts->end())
        m_draft->setPlainText(it->second);
    connect(m_draft, &QPlainTextEdit::textChanged, this, [self] {
        if (!self)
            return;
        const QString text = self->m_draft->toPlainText();
        const QString key = self->m_model->conversationId();
        // Empty text removes the entry, so the map keeps no blank drafts behind.
        if (text.isEmpty())
            self->m_options.drafts->erase(key);
        else
            (*self->m_options.drafts)[key] = text;
        // The size counts UTF-16 units, the same measure limit uses, so a character outside the
        // basic plane, such as most emoji, counts as two.
        self->m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(domain::kMessageMaxLength));
    });
    m_counter->setText(QStringLiteral("%1/%2").arg(m_draft->toPlainText().size()).arg(domain::kMessageMaxLength));

    connect(m_model, &domain::ThreadModel::changed, this, [this] { refresh(); });
    // Clearing the field fires textChanged, which also erases the stored draft. Text is cleared on
    // this signal and not on the click, so it stays in place until the model reports it sent.
    connect(m_model, &domain::ThreadModel::sent, this, [this] { m_draft->clear(); });
    connect(m_model, &domain::ThreadModel::orderLoaded, this, [this](const Json& order) {
        if (m_options.onOrder)
            m_options.onOrder(order);
    });
    connect(m_model, &domain::ThreadModel::grew, this, [self] {
        // After the next frame, so the new rows are laid out.
        QTimer::singleShot(0, self, [self] {
            // The list is hidden while another page of the stack is showing, and the two cases
            // differ only in the flag passed on.
            if (self && self->m_list->isVisible())
                self->m_list->scrollToEnd(true);
            else if (self)
                self->m_list->scrollToEnd(false);
        });
    });
    if (m_workspace)
        connect(m_workspace, &cloud::Workspace::onlineChanged, this, [this] { refresh(); }); // online decides whether one may write
    refresh();
}

ThreadView::~ThreadView()
{
    // The model is a child object that the base class deletes after this class's members are gone,
    // so it is disposed of while they still exist.
    m_model->dispose();
}

QString ThreadView::conversationId() const
{
    return m_model->conversationId();
}

void ThreadView::setConversation(Json conversation)
{
    m_model->setConversation(std::move(conversation));
}

// Finds what a click on the title should do: the host's own action comes first, then the shell
// around the view. An empty function means neither exists, and refresh then disables the title.
std::function<void(const Json&)> ThreadView::openOrderAction() const
{
    if (m_options.openOrder)
        return m_options.openOrder;
    // The shell is looked up on each call and not stored, so a view built before it had a parent
    // can still find it later.
    if (ui::ShellOperations* shell = ui::ShellScope::maybeOf(this))
        return [shell](const Json& order) { shell->openOrderRecord(order); };
    return {};
}

void ThreadView::paintCenterLogo(QPainter& painter, const QRect& box)
{
    if (!m_bubbleLogo)
        return;
    m_bubbleLogo->resize(box.size());
    // Passing DrawChildren alone leaves out the widget's window background, so the bubble's own
    // colour stays visible behind the logo.
    m_bubbleLogo->render(&painter, box.topLeft(), QRegion(), QWidget::DrawChildren);
}

// Turns all the model's messages into bubbles and replaces the whole list, so a bubble holds no
// state that must outlive a refresh.
void ThreadView::updateBubbles()
{
    const Json& conversation = m_model->conversation();
    const bool courier = domain::courierConversation(conversation);
    const QString participant = domain::participantName(conversation);
    std::vector<MessageBubble> bubbles;
    bubbles.reserve(m_model->messages().size());
    for (const Json& message : m_model->messages()) {
        MessageBubble bubble;
        bubble.id = core::textAt(message, "id");
        bubble.body = core::textAt(message, "body");
        bubble.own = m_model->ownMessage(message);
        // In a courier conversation a message from the center is not treated as the other party's:
        // it is captioned with its sender role and gets no logo.
        const bool fromCenter = domain::centerSender(message) && !courier;
        QString sender;
        // The user's own messages are tested first, because one of them may count as sent by the
        // center as well.
        if (bubble.own)
            sender = QStringLiteral("Siz");
        else if (fromCenter)
            sender = participant;
        else
            sender = core::label(core::textAt(message, "senderRole"));
        bubble.caption = sender + QStringLiteral(" · ") + domain::clockLabel(core::field(message, "createdAt"));
        bubble.withLogo = fromCenter && !bubble.own;
        bubbles.push_back(std::move(bubble));
    }
    m_list->messages()->setBubbles(std::move(bubbles));
}

// Sets each part of the view from the model's current state. It is called after any model change
// and when the online state changes, so it must give the same result however often it runs.
void ThreadView::refresh()
{
    const Json& conversation = m_model->conversation();
    const Json& order = m_model->order();
    // Header.
    QString second = QStringLiteral("#") + core::textAt(conversation, "displayCode");
    if (domain::courierConversation(conversation))
        second += QStringLiteral(" · Kurye");
    // The status is added once the order has loaded. A courier conversation with code A12 reads
    // "#A12 · Kurye" before that, and the status follows after another dot.
    if (!order.empty())
        second += QStringLiteral(" · ") + domain::orderStatus(order);
    m_title->setLines(domain::participantName(conversation), second);
    const bool openable = static_cast<bool>(openOrderAction()) && !order.empty();
    m_title->setEnabled(openable);
    m_title->setCursor(openable ? Qt::PointingHandCursor : Qt::ArrowCursor);

    // Errors.
    const auto& error = m_model->error();
    // An error after a successful load appears as a strip above the messages, which stay readable.
    // Before the first load the failure page below takes its place.
    m_errorSlot->setVisible(error && m_model->loaded());
    m_errorText->setText(error.value_or(QString()));

    // Body.
    if (m_model->loading()) {
        m_body->setCurrentWidget(m_loadingPage);
    } else if (error && !m_model->loaded()) {
        // The error line is rebuilt only for a different text, so repeated refreshes leave its
        // retry button alone.
        if (m_failureShown != *error || !m_failureLine) {
            m_failureShown = *error;
            if (m_failureLine)
                m_failureLine->deleteLater();
            const QPointer<ThreadView> self(this);
            m_failureLine = new ui::ErrorLine(
                *error,
                [self] {
                    if (self)
                        self->m_model->reload();
                },
                true, m_failurePage);
            m_failureLine->setObjectName(QStringLiteral("thread-load-error"));
            m_failurePage->layout()->addWidget(m_failureLine);
        }
        m_body->setCurrentWidget(m_failurePage);
    } else {
        updateBubbles();
        m_body->setCurrentWidget(m_model->messages().empty() ? m_emptyPage : static_cast<QWidget*>(m_list));
    }

    // Read mark.
    m_readBar->setVisible(domain::unreadCountOf(conversation) > 0);
    // The button is off while a mark is under way, so a second click cannot start another.
    m_readButton->setEnabled(!m_model->marking());

    // Footer.
    const bool closed = m_model->showsClosed();
    m_closedFooter->setVisible(closed);
    m_composer->setVisible(!closed);
    // An open conversation may still not be writable, for instance offline. The composer then
    // stays visible with its text but is disabled.
    const bool writable = m_model->canCompose();
    m_draft->setReadOnly(!writable);
    m_draft->setEnabled(writable);
    m_sendButton->setEnabled(writable);
    m_sendButton->setLoading(m_model->sending());
}

void ThreadView::send()
{
    // The disabled button does not cover every way in, as the Enter key also ends here, so the
    // permission is checked again.
    if (!m_model->canCompose())
        return;
    core::fireAndForget(runSend(QPointer<ThreadView>(this), m_draft->toPlainText()), QStringLiteral("message send"));
}

// The coroutine can outlive the view, so it works from a weak pointer and its own copy of the
// text, and does not touch the view after the wait.
QCoro::Task<> ThreadView::runSend(QPointer<ThreadView> self, QString text)
{
    if (!self)
        co_return;
    auto send = self->m_model->send(std::move(text));
    co_await std::move(send);
}

void ThreadView::markRead()
{
    core::fireAndForget(m_model->markRead(), QStringLiteral("message read mark"));
}

void ThreadView::report()
{
    core::fireAndForget(runReport(QPointer<ThreadView>(this)), QStringLiteral("message report"));
}

// Lets the user pick one of the incoming messages and a reason, and passes the entries to the
// model. With nothing incoming it shows a notice and opens no dialog.
QCoro::Task<> ThreadView::runReport(QPointer<ThreadView> self)
{
    if (!self)
        co_return;
    const std::vector<Json> incoming = self->m_model->incomingMessages();
    if (incoming.empty()) {
        ui::notice(self, QStringLiteral("Şikâyet edilecek gelen mesaj yok."));
        co_return;
    }
    ui::FieldsRequest request;
    request.title = QStringLiteral("Mesajı Şikâyet Et");
    request.action = QStringLiteral("Gönder");
    ui::EntryField message;
    message.key = QStringLiteral("contentId");
    message.label = QStringLiteral("Mesaj");
    std::vector<std::pair<QString, QString>> choices;
    for (const Json& item : incoming)
        choices.emplace_back(core::textOf(core::field(item, "id")), core::textAt(item, "body"));
    message.options = choices;
    ui::EntryField reason;
    reason.key = QStringLiteral("reason");
    reason.label = QStringLiteral("Neden");
    reason.options = std::vector<std::pair<QString, QString>> {
        {QStringLiteral("HARASSMENT_OR_THREAT"), QStringLiteral("Taciz veya tehdit")},
        {QStringLiteral("HATEFUL_OR_ABUSIVE"), QStringLiteral("Hakaret")},
        {QStringLiteral("SPAM_OR_FRAUD"), QStringLiteral("Spam veya dolandırıcılık")},
        {QStringLiteral("PERSONAL_DATA"), QStringLiteral("Kişisel bilgi")},
        {QStringLiteral("OTHER"), QStringLiteral("Diğer")},
    };
    ui::EntryField details;
    details.key = QStringLiteral("details");
    details.label = QStringLiteral("Açıklama");
    details.lines = 3;
    // The explanation may be left out; the message and the reason are not marked optional.
    details.optional = true;
    details.minLength = 3;
    details.maxLength = 500;
    request.fields = {message, reason, details};
    // The save step needs the model and not the view, and holds it weakly because the thread may
    // be closed while the dialog is open.
    QPointer<domain::ThreadModel> model = self->m_model;
    request.onSave = [model](Json values) -> QCoro::Task<std::optional<Json>> {
        // The captures of a coroutine lambda live in the lambda object and may be gone when it
        // resumes, while parameters are copied into the coroutine's own frame. The outer lambda
        // therefore only passes its values to this one, which captures nothing.
        return [](QPointer<domain::ThreadModel> target, Json entered) -> QCoro::Task<std::optional<Json>> {
            // If the thread has gone meanwhile, nothing is posted, and the dialog gets the same
            // empty result as after a post.
            if (!target)
                co_return std::nullopt;
            auto post = target->report(std::move(entered));
            co_await std::move(post);
            co_return std::nullopt;
        }(model, std::move(values));
    };
    auto edit = ui::editFields(self, std::move(request));
    co_await std::move(edit);
}

// Options shared by the side panel and the phone page: tighter header margins, a back button in
// front, and a feed reload after the thread changes something. openOrder stays unset, so the shell
// is used unless the caller fills it in.
ThreadView::Options compactThreadOptions(std::shared_ptr<domain::MessageDrafts> drafts, QWidget* back, QPointer<domain::ConversationFeed> feed)
{
    ThreadView::Options options;
    options.drafts = std::move(drafts);
    options.compact = true;
    options.leading = back;
    options.onChange = [feed] {
        if (feed)
            feed->reloadAfterWrite();
    };
    return options;
}

// --- ThreadPage --------------------------------------------------------------------------------

ThreadPage::ThreadPage(domain::ConversationFeed& feed, QString conversationId, std::shared_ptr<domain::MessageDrafts> drafts, QWidget* parent)
    : QWidget(parent)
    , m_feed(&feed)
    , m_conversationId(std::move(conversationId))
    , m_drafts(std::move(drafts))
{
    setObjectName(QStringLiteral("thread-page"));
    // Without its own background the page would let whatever lies behind it show through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, ui::palette::surface);
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&feed, &domain::ConversationFeed::changed, this, [this] { refresh(); });
    refresh();
}

void ThreadPage::close()
{
    // Outside a route there is nothing to close, and the call does nothing.
    if (ui::Route* route = ui::enclosingRoute(this))
        route->close();
}

// Moves the page from a placeholder to the thread as soon as the feed has the conversation. From
// then on the thread stays and just receives newer records.
void ThreadPage::refresh()
{
    if (!m_feed)
        return;
    const auto conversation = m_feed->conversation(m_conversationId);
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (conversation) {
        if (m_thread) {
            m_thread->setConversation(*conversation);
            return;
        }
        if (m_placeholder) {
            ui::dropWidget(m_placeholder);
            // The kind is reset with the widget it describes, so it does not name a placeholder
            // that is no longer there.
            m_placeholderKind.clear();
        }
        const QPointer<ThreadPage> self(this);
        auto* back = new ui::AppIconButton(ui::Icon::arrowBack, QStringLiteral("Konuşmalara dön"), [self] {
            if (self)
                self->close();
        });
        back->setObjectName(QStringLiteral("thread-back"));
        ThreadView::Options options = compactThreadOptions(m_drafts, back, m_feed);
        if (ui::ShellOperations* shell = ui::ShellScope::maybeOf(this)) {
            // This takes the place of the view's default action, so that the page closes itself
            // before the shell opens the order.
            options.openOrder = [self, shell](const Json& order) {
                if (self)
                    self->close();
                shell->openOrderRecord(order);
            };
        }
        m_thread = new ThreadView(*m_feed->workspace(), *conversation, std::move(options), this);
        column->addWidget(m_thread);
        return;
    }
    const QString kind = m_feed->loading() ? QStringLiteral("loading") : QStringLiteral("missing");
    // A thread already on screen is kept even if the feed no longer has the conversation, so text
    // being written is not torn away. An unchanged kind means the right placeholder is already
    // showing.
    if (m_thread || kind == m_placeholderKind)
        return;
    ui::dropWidget(m_placeholder);
    m_placeholderKind = kind;
    auto* holder = new QWidget(this);
    auto* inner = new QVBoxLayout(holder);
    const QPointer<ThreadPage> self(this);
    // The usual back button sits in the thread's header, which does not exist yet, so the
    // placeholder brings its own way out.
    auto* back = new ui::AppButton(
        QStringLiteral("Geri"),
        [self] {
            if (self)
                self->close();
        },
        ui::ButtonTone::ghost, holder);
    back->setObjectName(QStringLiteral("thread-page-back"));
    back->setLeadingIcon(ui::Icon::arrowBack);
    inner->addWidget(back, 0, Qt::AlignLeft);
    if (kind == QLatin1String("loading"))
        inner->addWidget(new ui::VelmoraLoadingView(64), 1);
    else
        inner->addWidget(new ui::EmptyState(QStringLiteral("Konuşma bulunamadı.")), 1);
    column->addWidget(holder);
    m_placeholder = holder;
}

} // namespace features::messages
