/*
 * Tries to open an address with the desktop launcher and, when that fails, shows a dialog from
 * which the user can copy it. The dialog is not waited for: the caller gets its answer at once,
 * and the buttons work later through guarded pointers.
 */
#include "ui/launch_failure.h"

#include "platform/desktop_launcher.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "ui/toasts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace ui {

void showLaunchFailure(QWidget* context, const QString& message, const QUrl& url)
{
    const QString address = url.toString(QUrl::FullyEncoded);
    auto* frame = new DialogFrame(QStringLiteral("Bağlantı açılamadı"));
    frame->setObjectName(QStringLiteral("launch-failure"));
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The fixed sentence is appended after a space, so `message` should be a complete sentence of
    // its own.
    auto* text = new WrappedText(message + QStringLiteral(" Adresi kopyalayıp bir tarayıcıda açabilirsiniz."), 0, content);
    text->setObjectName(QStringLiteral("launch-failure-message"));
    text->setFont(appFont(13, QFont::Normal));
    text->setMaximumTextWidth(440);
    column->addWidget(text);
    auto* field = new QLineEdit(address, content);
    field->setObjectName(QStringLiteral("launch-failure-address"));
    field->setAccessibleName(QStringLiteral("Adres"));
    field->setReadOnly(true);
    field->setFont(appFont(13, QFont::Medium));
    // Shows the start of a long address rather than its end.
    field->setCursorPosition(0);
    column->addWidget(field);
    frame->setContent(content);

    // The handlers may run after the frame is gone: copying still works then, and only the toast
    // is skipped.
    QPointer<DialogFrame> guard(frame);
    auto* copy = new AppButton(
        QStringLiteral("Adresi kopyala"),
        [guard, address] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(address);
            if (guard)
                showToast(guard, QStringLiteral("Adres kopyalandı."), StatusTone::success);
        },
        ButtonTone::secondary);
    copy->setObjectName(QStringLiteral("launch-failure-copy"));
    // The route is looked up at the click, because it does not exist until openModal() runs below.
    auto* close = new AppButton(QStringLiteral("Kapat"), [guard] {
        if (Route* route = guard ? enclosingRoute(guard) : nullptr)
            route->close();
    });
    close->setObjectName(QStringLiteral("launch-failure-close"));
    frame->addAction(copy);
    frame->addAction(close);

    RouteOptions options;
    options.kind = RouteKind::dialog;
    options.name = QStringLiteral("launch-failure");
    options.barrierDismissible = true;
    // Leaves the text its full 440 between the insets: an inset of 24 gives 488.
    options.maxWidth = 440 + 2 * currentTheme().dialogInset;
    openModal(context, frame, std::move(options));
}

bool openOrShowAddress(QWidget* context, const QUrl& url, const QString& message)
{
    // False means the dialog has already been opened, so the caller need not report the failure
    // again.
    if (platform::DesktopLauncher::current().openUrl(url))
        return true;
    showLaunchFailure(context, message, url);
    return false;
}

} // namespace ui
