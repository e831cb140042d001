/*
 * Builds the common dialog frame and asks the user's questions through a replaceable service. The
 * free `confirm` packs its arguments into a request and hands it to the current service. The
 * in-window service fills a frame, opens it as a modal route and suspends until that route has a
 * result. The buttons do no more than close the route with a bool; the waiting coroutine turns
 * that result into the answer.
 */
#include "ui/dialogs.h"

#include "base/current.h"
#include "ui/buttons.h"
#include "ui/fields_dialog.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace ui {

namespace {
core::CurrentSlot<DialogService> g_current;
} // namespace

// --- DialogFrame -------------------------------------------------------------------------

DialogFrame::DialogFrame(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_titleRow(new QHBoxLayout())
    , m_contentSlot(new QVBoxLayout())
    , m_actions(new QHBoxLayout())
{
    const int inset = currentTheme().dialogInset;
    auto* column = new QVBoxLayout(this);
    // The bottom margin is 4 px smaller than the other three: an inset of 24 gives 24, 24, 24 and
    // 20.
    column->setContentsMargins(inset, inset, inset, inset - 4);
    column->setSpacing(16);
    auto* titleLabel = plainLabel(title, appFont(TextStyle::titleLarge), palette::ink, this);
    titleLabel->setObjectName(QStringLiteral("dialog-title"));
    titleLabel->setWordWrap(true);
    m_titleRow->setSpacing(8);
    m_titleRow->addWidget(titleLabel, 1);
    column->addLayout(m_titleRow);
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    // Only the content has a stretch factor here, so spare height goes to it and not to the title
    // or the actions.
    column->addLayout(m_contentSlot, 1);
    m_actions->setSpacing(8);
    // The stretch goes in before any action; `addAction` relies on it to separate leading buttons
    // from trailing ones.
    m_actions->addStretch();
    column->addLayout(m_actions);
}

void DialogFrame::setTitleTrailing(QWidget* trailing)
{
    if (!trailing)
        return;
    trailing->setParent(this);
    m_titleRow->addWidget(trailing, 0, Qt::AlignVCenter);
}

void DialogFrame::setContent(QWidget* content)
{
    content->setParent(this);
    m_contentSlot->addWidget(content);
}

void DialogFrame::addAction(QWidget* action, bool leading)
{
    action->setParent(this);
    // Leading actions land before the stretch in the order of the calls: the first at index 0, the
    // second at 1. The others are appended after it.
    if (leading)
        m_actions->insertWidget(m_leadingCount++, action);
    else
        m_actions->addWidget(action);
}

// --- DialogService -----------------------------------------------------------------------

DialogService& DialogService::current()
{
    static InWindowDialogs inWindow;
    return g_current.get(inWindow);
}

DialogService* DialogService::setCurrent(DialogService* service)
{
    return g_current.install(service);
}

QCoro::Task<bool> InWindowDialogs::confirm(QWidget* context, ConfirmRequest request)
{
    auto* frame = new DialogFrame(request.title);
    frame->setObjectName(request.keys.dialog);
    auto* body = new WrappedText(request.body, 0);
    body->setObjectName(request.keys.body);
    body->setFont(appFont(13, QFont::Normal));
    body->setMaximumTextWidth(420);
    frame->setContent(body);

    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = request.keys.route;
    options.barrierDismissible = true;
    // The text's 420 px plus the frame's inset on both sides: an inset of 24 gives 468.
    options.maxWidth = 420 + 2 * currentTheme().dialogInset;
    options.fitContent = true;
    // The callbacks hold the frame weakly and look up its route when pressed, since the route does
    // not exist until `openModal` below. Without a frame or a route a press does nothing.
    QPointer<DialogFrame> guard(frame);
    auto closeWith = [guard](bool value) {
        if (Route* route = guard ? enclosingRoute(guard) : nullptr)
            route->close(QVariant(value));
    };
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"), [closeWith] { closeWith(false); }, ButtonTone::secondary);
    cancel->setObjectName(request.keys.cancel);
    auto* accept = new AppButton(
        request.action, [closeWith] { closeWith(true); }, request.danger ? ButtonTone::danger : ButtonTone::primary);
    accept->setObjectName(request.keys.action);
    if (request.buttonHeight > 0) {
        cancel->setMinimumHeight(request.buttonHeight);
        accept->setMinimumHeight(request.buttonHeight);
    }
    frame->addAction(cancel);
    frame->addAction(accept);
    Route* route = openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // A dismissal yields no value, which counts as no.
    co_return result.has_value() && result->toBool();
}

QCoro::Task<std::optional<Json>> InWindowDialogs::editFields(QWidget* context, FieldsRequest request)
{
    co_return co_await openFieldsEditor(context, std::move(request));
}

QCoro::Task<bool> confirm(QWidget* context, QString title, QString body, QString action, bool danger)
{
    // Fills the first four members in declaration order; `keys` and `buttonHeight` keep their
    // defaults, so reordering the struct would break this line.
    ConfirmRequest request {std::move(title), std::move(body), std::move(action), danger};
    co_return co_await DialogService::current().confirm(context, std::move(request));
}

} // namespace ui
