/*
 * Drives the save and open dialogs, the dialog-result awaiter and the Linux folder launcher with
 * real widgets and a real child process. A dialog test starts a pick coroutine without awaiting
 * it, finds the dialog among the parent's children, acts on it as a user would, then waits until
 * the shared outcome reports done. That order is required, because the coroutine stays suspended
 * until its dialog is finished or destroyed. The launcher and start-folder tests change
 * environment variables of the whole process and put them back.
 */
#include "platform/desktop_launcher.h"
#include "platform/dialog_result.h"
#include "platform/file_dialogs.h"
#include "platform/open_file_dialog.h"

#include "support/run_task.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

using testing_support::waitUntil;

namespace {

// Polls until a visible file dialog of that object name exists below the parent. The visibility
// check skips a finished dialog that still waits for its deletion, which matters when one window
// opens several in turn. Gives null when the wait runs out, so callers assert on it first.
QFileDialog* openDialogOf(QWidget* parent, const char* name = "save-file-dialog")
{
    QFileDialog* found = nullptr;
    waitUntil([&] {
        for (QFileDialog* dialog : parent->findChildren<QFileDialog*>(q(name))) {
            if (dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

// Shared by a test and its coroutine. An empty path means both "not finished" and "cancelled";
// only done tells the two apart.
struct Outcome {
    bool done = false;
    std::optional<QString> path;
};

// The request and outcome are taken by value, so they live in the coroutine's frame after the
// caller's temporaries are gone. The parent may die during the await and is not touched
// afterwards. done is set last, so whoever sees it also sees the path.
QCoro::Task<> pick(QWidget* parent, platform::SaveFileRequest request, std::shared_ptr<Outcome> outcome)
{
    platform::QtFileDialogs dialogs;
    outcome->path = co_await dialogs.pickSavePath(parent, request);
    outcome->done = true;
}

QCoro::Task<> pickOpen(QWidget* parent, std::shared_ptr<Outcome> outcome)
{
    platform::QtOpenFileDialogs dialogs;
    platform::OpenFileRequest request;
    request.typeLabel = q("Görsel");
    request.extensions = QStringList {q("png")};
    outcome->path = co_await dialogs.pickOpenPath(parent, request);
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
    // QFileDialog declares accept() protected; through the QDialog base it is public, and the
    // virtual call still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->path, dir.filePath(q("yeni rapor.xlsx")));
    EXPECT_TRUE(waitUntil([&] {
        // Plain event processing may leave deleteLater() requests pending at this loop level, so
        // they are delivered by hand.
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

    // On the heap, so that it can be destroyed while the pick is still suspended.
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
// The QPointer clears itself when the dialog is destroyed, so its state at resumption shows
// whether the waiter ran too early. Destruction has to count as Rejected.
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
    // A QCoro task starts at once and runs to its first suspension, so the waiter is already in
    // place when the dialog is deleted.
    auto task = awaitDialog(dialog, gone);
    // Captures nothing: a coroutine's parameters are kept in its frame, while captures would stay
    // in the lambda object.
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
        // The enclosing block closes the script before the launch, as Linux refuses to execute a
        // file still open for writing.
        QFile script(bin.filePath(q("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Records the argument count, then each argument on its own line: a single argument /tmp/x
        // gives "1", then "/tmp/x".
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + savedPath);

    QTemporaryDir folder;
    const QString file = folder.filePath(q("satış; rapor $(x).xlsx"));
    platform::LinuxDesktopLauncher launcher;
    const bool started = launcher.revealFile(file);
    // Restored before the assertion, which would leave the test on failure with PATH still
    // changed.
    qputenv("PATH", savedPath);
    ASSERT_TRUE(started);
    // The shell creates the record file before printf fills it, so the wait is for content, not
    // existence.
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

namespace {
/// A home folder of the test's own, for as long as it lives.
class OwnHome {
public:
    OwnHome()
        : m_home(qgetenv("HOME"))
        , m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(q(".config")).toUtf8()); // no user-dirs.dirs: the default folders
    }
    ~OwnHome()
    {
        // Runs before m_dir is destroyed, so the variables no longer name the temporary folder
        // when it is removed.
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};
} // namespace

TEST(QtFileDialogs, OpenInTheUsersFolderOfTheirKindOrHomeNeverTheWorkingFolder)
{
    struct Case {
        const char* dialog;
        const char* folder;
        bool folderExists;
        const char* opensIn;
    };
    const Case cases[] = {
        {"save-file-dialog", "Documents", true, "Documents"},
        {"save-file-dialog", "Documents", false, ""},
        {"open-file-dialog", "Pictures", true, "Pictures"},
        {"open-file-dialog", "Pictures", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + (c.folderExists ? " with " : " without ") + c.folder);
        // Must precede the pick, so that the dialog looks up its start folder under the temporary
        // home.
        OwnHome home;
        if (c.folderExists) {
            ASSERT_TRUE(QDir(home.path()).mkpath(q(c.folder)));
        }
        QWidget window;
        window.show();
        auto outcome = std::make_shared<Outcome>();
        if (std::string(c.dialog) == "save-file-dialog")
            (void)pick(&window, {q("rapor.xlsx"), q("Excel çalışma kitabı"), q("xlsx")}, outcome);
        else
            (void)pickOpen(&window, outcome);
        QFileDialog* dialog = openDialogOf(&window, c.dialog);
        ASSERT_NE(dialog, nullptr);
        const QString expected = QDir(home.path()).filePath(q(c.opensIn));
        const std::string opened = QDir::cleanPath(dialog->directory().absolutePath()).toStdString();
        EXPECT_EQ(opened, QDir::cleanPath(expected).toStdString());
        EXPECT_NE(opened, QDir::cleanPath(QDir::currentPath()).toStdString());
        // Lets the coroutine finish before this round's window and home go away.
        dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    }
}
