/*
 * Hands out the dialog provider in use and implements the Qt one. A pick builds a QFileDialog from
 * the request, then suspends in chosenFile until the user has answered.
 */
#include "platform/open_file_dialog.h"

#include "base/current.h"
#include "platform/dialog_result.h"

#include <QFileDialog>

namespace platform {

namespace {
core::CurrentSlot<OpenFileDialogs> g_current;
} // namespace

OpenFileDialogs& OpenFileDialogs::current()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static QtOpenFileDialogs qtDialogs;
    return g_current.get(qtDialogs);
}

OpenFileDialogs* OpenFileDialogs::setCurrent(OpenFileDialogs* dialogs)
{
    return g_current.install(dialogs);
}

QCoro::Task<std::optional<QString>> QtOpenFileDialogs::pickOpenPath(QWidget* parent, OpenFileRequest request)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("open-file-dialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    // Each extension goes in twice because file name matching can be case-sensitive: "jpg" gives
    // "*.jpg *.JPG".
    for (const QString& extension : request.extensions)
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(request.typeLabel, patterns.join(u' ')));
    dialog->setDirectory(startFolder(QStandardPaths::PicturesLocation));
    co_return co_await chosenFile(dialog);
}

} // namespace platform
