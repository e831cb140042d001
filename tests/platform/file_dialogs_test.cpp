#include "platform/desktop_launcher.h"
#include "platform/dialog_result.h"
#include "platform/file_dialogs.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

using testing_support::waitUntil;

namespace {

QString q(const char* text)
{
    return QString::fromUtf8(text);
}

QFileDialog* openDialogOf(QWidget* parent)
{
    QFileDialog* found = nullptr;
    waitUntil([&] {
        for (QFileDialog* dialog : parent->findChildren<QFileDialog*>(q("save-file-dialog"))) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

struct Outcome {
    bool done = false;
    std::optional<QString> path;
};

QCoro::Task<> pick(QWidget* parent, platform::SaveFileRequest request, std::shared_ptr<Outcome> outcome)
{
    platform::QtFileDialogs dialogs;
    outcome->path = co_await dialogs.pickSavePath(parent, request);
    outcome->done = true;
}

} // namespace

TEST(QtFileDialogs, OffersOneFileTypeAndTheSuggestedName)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    auto outcome = std::make_shared<Outcome>();
    (void)pick(&window, {q("satis-raporu.xlsx"), q("Excel çalışma kitabı"), q("xlsx")}, outcome);

    QFileDialog* dialog = openDialogOf(&window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList {q("Excel çalışma kitabı (*.xlsx)")});
    EXPECT_TRUE(dialog->windowModality() != Qt::NonModal);
    EXPECT_FALSE(outcome->done) << "the dialog is awaited, not run in a loop of its own";

    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.filePath(q("yeni rapor.xlsx")));
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->path, dir.filePath(q("yeni rapor.xlsx")));
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChild<QFileDialog*>() == nullptr;
    })) << "the dialog is deleted";
}

TEST(QtFileDialogs, CancelAndClosingTheWindowGiveNone)
{
    QWidget window;
    window.show();
    auto cancelled = std::make_shared<Outcome>();
    (void)pick(&window, {q("a.csv"), q("CSV"), q("csv")}, cancelled);
    QFileDialog* dialog = openDialogOf(&window);
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->path, std::nullopt);

    auto* closing = new QWidget;
    closing->show();
    auto orphaned = std::make_shared<Outcome>();
    (void)pick(closing, {q("b.csv"), q("CSV"), q("csv")}, orphaned);
    ASSERT_NE(openDialogOf(closing), nullptr);
    delete closing; // takes the open dialog with it
    ASSERT_TRUE(waitUntil([&] { return orphaned->done; }));
    EXPECT_EQ(orphaned->path, std::nullopt);
}

namespace {
QCoro::Task<> awaitDialog(QPointer<QDialog> dialog, std::shared_ptr<bool> goneAtResume)
{
    const int result = co_await platform::dialogResult(dialog);
    EXPECT_EQ(result, int(QDialog::Rejected));
    *goneAtResume = dialog.isNull();
}
} // namespace

TEST(DialogResult, ADestroyedDialogResumesItsWaiterOnlyOnceItIsGone)
{
    auto* dialog = new QDialog;
    dialog->open();
    auto gone = std::make_shared<bool>(false);
    auto resumed = std::make_shared<bool>(false);
    auto task = awaitDialog(dialog, gone);
    auto watch = [](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto watching = watch(std::move(task), resumed);
    delete dialog;
    ASSERT_TRUE(waitUntil([&] { return *resumed; }));
    EXPECT_TRUE(*gone) << "resumed while the dialog was still being destroyed";
}

TEST(LinuxDesktopLauncher, RevealStartsTheFileManagerOnTheFolderDetached)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(q("args.txt"));
    {
        QFile script(bin.filePath(q("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);

    QTemporaryDir folder;
    const QString file = folder.filePath(q("satış; rapor $(x).xlsx"));
    platform::LinuxDesktopLauncher launcher;
    const bool started = launcher.revealFile(file);
    qputenv("PATH", savedPath);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitUntil([&] { return QFile(record).size() > 0; }));
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // One argument, the folder, passed as it is (no shell reads it).
    EXPECT_EQ(QString::fromUtf8(args.readAll()), q("1\n") + folder.path() + q("\n"));
}

TEST(QtFileDialogs, TwoSavesThenTheWindowCloses)
{
    QTemporaryDir dir;
    auto* window = new QWidget;
    window->show();
    for (int round = 0; round < 2; ++round) {
        auto outcome = std::make_shared<Outcome>();
        (void)pick(window, {q("rapor.xlsx"), q("Excel çalışma kitabı"), q("xlsx")}, outcome);
        QFileDialog* dialog = openDialogOf(window);
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath(QStringLiteral("rapor%1.xlsx").arg(round)));
        static_cast<QDialog*>(dialog)->accept();
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    }
    delete window;
}
