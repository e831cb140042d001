#pragma once

// Signing out of the shell: the shown pages are asked first (unsent input is lost with the
// session), the user confirms (warned when offline that nobody can sign in until the internet
// is back), and the session's logout runs under the "Çıkış yapılıyor…" progress. It stands on its
// own because it needs only the pages' answers, the session and a window to ask in, and because
// one sign-out at a time must be kept however often it is asked for.

#include "domain/shell_destinations.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace cloud {
class Api;
}

namespace shell {

class ShellSession;

class ShellSignOut final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        /// Where the questions and the progress are shown; its parent chain gives the navigator.
        QWidget* shell = nullptr;
        /// Whether the shell is still open and shown.
        std::function<bool()> shown;
        /// Asks the page shown on a side whether it may go.
        std::function<QCoro::Task<bool>(domain::ShellSide)> canLeave;
        /// Whether the cloud is reachable now.
        std::function<bool()> online;
        ShellSession* session = nullptr;
        cloud::Api* api = nullptr;
    };
    explicit ShellSignOut(Inputs inputs, QObject* parent = nullptr);

    /// Signs out after the pages and the user agreed; a second call while one runs does nothing.
    QCoro::Task<> signOut();
    /// `signOut` without waiting.
    void logout();
    [[nodiscard]] bool signingOut() const { return m_signingOut; }

private:
    static QCoro::Task<> run(QPointer<ShellSignOut> self);

    Inputs m_inputs;
    QPointer<QWidget> m_shell;
    QPointer<ShellSession> m_session;
    bool m_signingOut = false;
};

/// Covers the window with the unclosable "Çıkış yapılıyor…" dialog while `signOut` runs; a
/// failure closes it and goes on to the caller.
QCoro::Task<> showSignOutProgress(QWidget* context, std::function<QCoro::Task<>()> signOut);

} // namespace shell
