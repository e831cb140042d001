#include "platform/dialog_result.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace platform {

namespace {

// Resumed by whichever comes first: the dialog's `finished` or its destruction.
class DialogAwaiter {
public:
    explicit DialogAwaiter(QDialog* dialog)
        : m_dialog(dialog)
        , m_state(std::make_shared<State>())
    {
    }

    bool await_ready() const noexcept { return m_dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state->handle = handle;
        auto finish = [state = m_state](int result) {
            if (state->done)
                return;
            state->done = true;
            state->result = result;
            state->handle.resume();
        };
        QObject::connect(m_dialog, &QDialog::finished, m_dialog, finish);
        // No context object: the connection must still fire while the dialog is being destroyed.
        // The waiter resumes only after the destruction has ended: `destroyed` comes from inside
        // ~QObject, before the caller's QPointer to the dialog is cleared, and a caller resumed
        // there would use a half-destroyed dialog.
        QObject::connect(m_dialog, &QObject::destroyed,
                         [finish]() mutable { QTimer::singleShot(0, qApp, [finish]() mutable { finish(QDialog::Rejected); }); });
    }

    int await_resume() const { return m_state->done ? m_state->result : int(QDialog::Rejected); }

private:
    struct State {
        bool done = false;
        int result = QDialog::Rejected;
        std::coroutine_handle<> handle;
    };

    QPointer<QDialog> m_dialog;
    std::shared_ptr<State> m_state;
};

} // namespace

QCoro::Task<int> dialogResult(QDialog* dialog)
{
    DialogAwaiter awaiter(dialog);
    co_return co_await awaiter;
}

QCoro::Task<std::optional<QString>> chosenFile(QFileDialog* opened)
{
    QPointer<QFileDialog> dialog = opened;
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();

    const int result = co_await dialogResult(dialog);
    std::optional<QString> path;
    if (dialog) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
            path = chosen.first();
        dialog->deleteLater();
    }
    co_return path;
}

QString startFolder(QStandardPaths::StandardLocation kind)
{
    const QString folder = QStandardPaths::writableLocation(kind);
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    return QDir::homePath();
}

} // namespace platform
