/*
 * Builds the save dialog from a request and leaves opening, awaiting and deleting it to
 * `chosenFile`; the dialogs in use can be swapped process-wide.
 */
#include "platform/file_dialogs.h"

#include "base/current.h"
#include "platform/dialog_result.h"

#include <QFileDialog>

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
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("save-file-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Label "Excel" and extension "xlsx" give "Excel (*.xlsx)". Both are filled in by one call, so
    // a "%2" inside the label stays literal text.
    dialog->setNameFilter(QStringLiteral("%1 (*.%2)").arg(request.typeLabel, request.extension));
    dialog->setDirectory(startFolder(QStandardPaths::DocumentsLocation));
    dialog->selectFile(request.suggestedName);
    co_return co_await chosenFile(dialog);
}

} // namespace platform
