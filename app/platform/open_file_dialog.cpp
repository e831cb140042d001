#include "platform/open_file_dialog.h"

#include "base/current.h"
#include "platform/dialog_result.h"

#include <QFileDialog>
#include <QPointer>

namespace platform {

namespace {
core::CurrentSlot<OpenFileDialogs> g_current;
} // namespace

OpenFileDialogs& OpenFileDialogs::current()
{
    static QtOpenFileDialogs qtDialogs;
    return g_current.get(qtDialogs);
}

OpenFileDialogs* OpenFileDialogs::setCurrent(OpenFileDialogs* dialogs)
{
    return g_current.install(dialogs);
}

QCoro::Task<std::optional<QString>> QtOpenFileDialogs::pickOpenPath(QWidget* parent, OpenFileRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("open-file-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString& extension : request.extensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(request.typeLabel, patterns.join(u' ')));
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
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

FakeOpenFileDialogs::FakeOpenFileDialogs()
    : InstalledWhileAlive(this)
{
}

QCoro::Task<std::optional<QString>> FakeOpenFileDialogs::pickOpenPath(QWidget*, OpenFileRequest request)
{
    requests.push_back(std::move(request));
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
    }
    co_return answer;
}

} // namespace platform
