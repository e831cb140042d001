/*
 * Builds a modal dialog, waits for its route to close and turns the route's result into an
 * optional string. The cancel button closes the route without a value, which gives none; the
 * confirm button closes it with the trimmed text. When confirmation is required, the confirm
 * button has an action only while the name field holds some non-blank text. Comparing that text
 * with the restaurant's name is left to the caller.
 */
#include "features/hub_admin/replace_hub_dialog.h"

#include "base/format.h"
#include "features/hub_admin/hub_admin_kit.h"
#include "pos/models/wire.h"
#include "ui/buttons.h"
#include "ui/dialogs.h"
#include "ui/fields.h"
#include "ui/navigator.h"
#include "ui/status.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace features::hub_admin {

// The data parameters are taken by value, so they live in the coroutine's own frame across the
// wait. `context` is a plain pointer and is used only before the co_await.
QCoro::Task<std::optional<QString>> askReplaceHub(QWidget* context, std::optional<pos::PosHubView> activeHub, bool confirmationRequired,
                                                  QString restaurantName)
{
    auto* frame = new ui::DialogFrame(QStringLiteral("Bu restoranın etkin bir ana bilgisayarı var"));
    frame->setObjectName(QStringLiteral("hub-replace-dialog"));
    // The button callbacks reach the frame through this guard, which turns null once the frame is
    // destroyed, so a late press does nothing.
    const QPointer<ui::DialogFrame> guard(frame);
    auto* content = new QWidget();
    auto* column = hubColumn(content, 10);
    const QString name = activeHub && !activeHub->name.isEmpty() ? activeHub->name : QString();
    const Json seen = activeHub && activeHub->lastSeenAt ? Json(activeHub->lastSeenAt->toStdString()) : Json();
    const QString pending = activeHub && activeHub->pendingOps ? QString::number(*activeHub->pendingOps) : QString();
    column->addWidget(new ui::InfoLine(QStringLiteral("Ana bilgisayar"), name));
    column->addWidget(new ui::InfoLine(QStringLiteral("Son görülme"), core::dateLabel(seen)));
    column->addWidget(new ui::InfoLine(QStringLiteral("Bekleyen işlem"), pending));
    column->addWidget(hubText(QStringLiteral("Eski ana bilgisayar devre dışı kalır; açık adisyonlar yeni ana bilgisayara aktarılır."), 13,
                              QFont::Normal, ui::palette::ink));
    // Stays null when no confirmation is asked. typed() then gives an empty string, so a confirmed
    // dialog yields an empty value rather than none.
    ui::AppTextField* field = nullptr;
    if (confirmationRequired) {
        auto* banner = new ui::InlineBanner(QStringLiteral("Eski ana bilgisayar hâlâ çalışıyor veya buluta gönderilmemiş işlemleri var. "
                                                           "Bu işlemler kaybolabilir."),
                                            ui::StatusTone::danger);
        banner->setObjectName(QStringLiteral("hub-replace-warning"));
        column->addWidget(banner);
        ui::AppTextField::Options options;
        options.label = QStringLiteral("Onaylamak için restoran adını yazın");
        options.hint = restaurantName;
        options.maxLength = 120;
        options.fieldKey = QStringLiteral("hub-replace-name");
        field = new ui::AppTextField(options);
        field->lineEdit()->setAccessibleName(options.label);
        column->addWidget(field);
    }
    frame->setContent(content);
    const QPointer<ui::AppTextField> fieldGuard(field);
    auto* cancel = new ui::AppButton(
        QStringLiteral("Vazgeç"),
        [guard] {
            if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
                route->close();
        },
        ui::ButtonTone::secondary);
    cancel->setObjectName(QStringLiteral("hub-replace-cancel"));
    auto* confirm = new ui::AppButton(QStringLiteral("Eski ana bilgisayarı devre dışı bırak"), {}, ui::ButtonTone::danger);
    confirm->setObjectName(QStringLiteral("hub-replace-confirm"));
    const auto typed = [fieldGuard] { return fieldGuard ? pos::jsTrim(fieldGuard->text()) : QString(); };
    const auto press = [guard, typed] {
        if (ui::Route* route = guard ? ui::enclosingRoute(guard) : nullptr)
            route->close(QVariant(typed()));
    };
    const QPointer<ui::AppButton> confirmGuard(confirm);
    // Gives the confirm button its action or takes it away with an empty function. With
    // confirmation required, "   " trims to nothing and leaves no action, while " A " gives one.
    const auto follow = [confirmGuard, typed, press, confirmationRequired] {
        if (confirmGuard)
            confirmGuard->setOnPressed(!confirmationRequired || !typed().isEmpty() ? std::function<void()>(press) : std::function<void()>());
    };
    // The button was built without an action, so this first run is what enables it when no name is
    // asked.
    follow();
    // The button is the connection's context object, so the connection ends when the button is
    // destroyed.
    if (field)
        QObject::connect(field->lineEdit(), &QLineEdit::textChanged, confirm, [follow] { follow(); });
    frame->addAction(cancel);
    frame->addAction(confirm);
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("hub-replace-dialog");
    options.maxWidth = 420;
    options.barrierDismissible = false;
    ui::Route* route = ui::openModal(context, frame, std::move(options));
    const std::optional<QVariant> result = co_await route->result();
    // None means the user backed out. It must stay distinct from an empty string, which is a
    // confirmation without a typed name.
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace features::hub_admin
