/*
 * Runs one sign-out as a coroutine: ask both pages, ask the user, then end the session under a
 * progress dialog. Any wait may outlast the objects involved, so the steps hold guarded pointers
 * and check them again after each answer. The signing-out flag is set at the start and cleared on
 * every way out while the object lives, which keeps a second request from starting meanwhile.
 */
#include "shell/shell_sign_out.h"

#include "base/async.h"
#include "cloud/api.h"
#include "pos/print_bridge/print_bridge_controller.h"
#include "shell/shell_session.h"
#include "ui/dialogs.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QWidget>

namespace shell {

using domain::ShellSide;

QCoro::Task<> showSignOutProgress(QWidget* context, std::function<QCoro::Task<>()> signOut)
{
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("sign-out-progress"));
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(14);
    row->addWidget(new ui::VelmoraLoader(28, content, QStringLiteral("Çıkış yapılıyor")));
    row->addWidget(ui::plainLabel(QStringLiteral("Çıkış yapılıyor…"), ui::appFont(14, QFont::DemiBold), ui::palette::ink, content));
    ui::RouteOptions options;
    options.kind = ui::RouteKind::dialog;
    options.name = QStringLiteral("sign-out-progress");
    // Together with canPop below, this leaves closing the dialog to the code after the wait.
    options.barrierDismissible = false;
    options.fitContent = true;
    options.canPop = [] { return false; };
    // Guarded, because the route may be gone by the time the sign-out ends.
    QPointer<ui::Route> route = ui::openModal(context, content, std::move(options));
    // The failure is kept until the dialog is closed and only then thrown on; otherwise the
    // unclosable dialog would stay on the screen.
    std::exception_ptr failure;
    try {
        auto task = signOut();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (route && route->isOpen())
        route->close(std::nullopt);
    if (failure)
        std::rethrow_exception(failure);
}

// The guarded copies are taken from m_inputs, since the parameter has been moved from by then.
// This relies on m_inputs being declared before them.
ShellSignOut::ShellSignOut(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
    , m_shell(m_inputs.shell)
    , m_session(m_inputs.session)
{
}

void ShellSignOut::logout()
{
    auto task = signOut();
    core::fireAndForget(std::move(task), QStringLiteral("sign-out"));
}

QCoro::Task<> ShellSignOut::signOut()
{
    // The static coroutine gets a guarded pointer instead of `this`, so it can notice after each
    // wait that the object was deleted.
    return run(QPointer<ShellSignOut>(this));
}

QCoro::Task<> ShellSignOut::run(QPointer<ShellSignOut> self)
{
    if (!self || self->m_signingOut)
        co_return;
    self->m_signingOut = true;
    try {
        // What is being typed is lost with the session: the shown pages are asked first.
        for (ShellSide side : {ShellSide::salon, ShellSide::paket}) {
            auto ask = self->m_inputs.canLeave(side);
            const bool leave = co_await std::move(ask);
            if (!self)
                co_return;
            // One refusal ends the whole attempt, and the flag is released so the user can try
            // again.
            if (!leave) {
                self->m_signingOut = false;
                co_return;
            }
        }
        // The shell may have closed while the pages were being asked.
        if (!self->m_shell || !self->m_inputs.shown()) {
            self->m_signingOut = false;
            co_return;
        }
        ui::ConfirmRequest request;
        request.title = QStringLiteral("Çıkış Yap");
        request.action = QStringLiteral("Çıkış yap");
        if (self->m_inputs.online()) {
            request.body = QStringLiteral("Divavuda oturumunuz bu cihazda kapatılacak.");
        } else {
            request.body = QStringLiteral("İnternet yokken çıkış yaparsanız internet gelene kadar bu cihazda kimse giriş yapamaz.");
            request.danger = true;
        }
        auto asking = ui::DialogService::current().confirm(self->m_shell, request);
        const bool confirmed = co_await std::move(asking);
        if (!self)
            co_return;
        // Checked again, because the dialog may have stayed open for any length of time.
        if (!confirmed || !self->m_shell || !self->m_inputs.shown()) {
            self->m_signingOut = false;
            co_return;
        }
        // Called at once by the progress, while the session stands.
        const QPointer<ShellSession> session = self->m_session;
        cloud::Api* api = self->m_inputs.api;
        // Captures copies and not `self`, so the operation does not depend on this object. If the
        // session is gone, the logout goes straight to the api.
        std::function<QCoro::Task<>()> operation = [session, api]() { return session ? session->logout() : api->logout(); };
        auto progress = showSignOutProgress(self->m_shell, operation);
        co_await std::move(progress);
        if (self)
            self->m_signingOut = false;
    } catch (...) {
        if (self)
            self->m_signingOut = false;
        throw;
    }
}

} // namespace shell
