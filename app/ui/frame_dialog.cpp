/*
 * Puts a cancel button and the optional action on a dialog frame, opens it as a modal route and
 * awaits that route's result.
 */
#include "ui/frame_dialog.h"

#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"

#include <QPointer>

namespace ui {

QCoro::Task<std::optional<QVariant>> runFrameDialog(QWidget* context, DialogFrame* frame, FrameDialogOptions options)
{
    // The button's lambda may run after the frame is gone; the guard then reads null and the click
    // does nothing.
    const QPointer<DialogFrame> guard(frame);
    auto* cancel = new AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (Route* route = guard ? enclosingRoute(guard) : nullptr)
                route->close();
        },
        ButtonTone::secondary);
    if (!options.cancelKey.isEmpty())
        cancel->setObjectName(options.cancelKey);
    frame->addAction(cancel);
    if (options.action)
        frame->addAction(options.action);
    RouteOptions route;
    route.kind = RouteKind::dialog;
    route.name = options.name;
    route.maxWidth = options.maxWidth;
    Route* opened = openModal(context, frame, std::move(route));
    co_return co_await opened->result();
}

} // namespace ui
