#include "platform/file_dialogs.h"

#include "base/current.h"
#include "platform/dialog_result.h"

#include <QFileDialog>
#include <QPointer>

namespace platform {

namespace {
core::CurrentSlot<FileDialogs> g_current;
} // namespace

FileDialogs& FileDialogs::current()
{
    static QtFileDialogs qtDialogs;
    return g_current.get(qtDialogs);
}

FileDialogs* FileDialogs::setCurrent(FileDialogs* dialogs)
{
    return g_current.install(dialogs);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::pickSavePath(QWidget* parent, SaveFileRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("save-file-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.typeLabel, request.extension));
    dialog->selectFile(request.suggestedName);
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

FakeFileDialogs::FakeFileDialogs()
    : InstalledWhileAlive(this)
{
}

QCoro::Task<std::optional<QString>> FakeFileDialogs::pickSavePath(QWidget*, SaveFileRequest request)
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
