/*
 * Follows an export from the save dialog to the file on disk and the toast that reports it.
 * saveExport asks for a path, completes the extension, runs the producer of the chosen format,
 * writes the file and shows a toast with two actions, or one fixed danger text when a step fails.
 * The fixture replaces the process-wide ExportHooks, so each test chooses the dialog's answer and
 * sees what was shown, opened or revealed. The last two tests put default hooks back to check the
 * link to the dialogs, the launcher and the toast host.
 */
#include "domain/export.h"

#include "platform/desktop_launcher.h"
#include "platform/file_dialogs.h"
#include "support/fake_platform.h"
#include "support/log_capture.h"
#include "support/run_task.h"
#include "support/utf8.h"
#include "ui/toasts.h"
#include "widgets/export_toast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

using namespace core;
using namespace domain;
using testing_support::runTask;

namespace {

// A file that cannot be opened also gives empty bytes, so compare with non-empty content or check
// that the file exists.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small workbook that the writer accepts; the cells of the row line up with the two columns.
std::vector<XlsxSheet> oneSheet()
{
    XlsxSheet sheet;
    sheet.name = q("Ürünler");
    sheet.columns = {{q("Ürün"), XlsxKind::text}, {q("Ciro"), XlsxKind::money}};
    sheet.dataRows = {{q("Ayran"), 1250}};
    return {sheet};
}

// Replaces the process-wide hooks for one test: the dialog answers from a list, toasts and
// opened paths are recorded, and the defaults come back afterwards.
class ExportSaving : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A copy, taken before the hooks change. The reference on the next line is what makes the
        // assignments reach the shared object.
        m_saved = ExportHooks::current();
        auto& hooks = ExportHooks::current();
        // This lambda is not a coroutine itself. It hands its captured pointer to a static one as
        // an argument, which is copied into the coroutine frame; a coroutine lambda would reach
        // its captures through the closure, which may be gone when it resumes.
        hooks.pickPath = [this](QWidget*, QString suggested, ExportFormat format) -> QCoro::Task<std::optional<QString>> {
            return answer(this, suggested, format);
        };
        hooks.toast = [this](QWidget* context, const ExportToast& toast) {
            toasts.push_back(toast);
            toastContexts.push_back(context);
        };
        hooks.open = [this](const QString& path) {
            opened.push_back(path);
            return true;
        };
        hooks.reveal = [this](const QString& path) {
            revealed.push_back(path);
            return true;
        };
        hooks.isDesktopHost = [] { return true; };
    }
    // The replaced hooks point to this fixture, so they must be gone before it is destroyed.
    void TearDown() override { ExportHooks::current() = m_saved; }

    static QCoro::Task<std::optional<QString>> answer(ExportSaving* self, QString suggested, ExportFormat format)
    {
        self->asked.emplace_back(suggested, format);
        // Runs while the dialog counts as open, so a test can change the world before the answer
        // arrives, such as deleting the screen.
        if (self->beforeAnswer)
            self->beforeAnswer();
        // A copy: QCoro moves from an lvalue given to co_return.
        std::optional<QString> answer = self->chosen;
        co_return answer;
    }

    QString path(const char* name) const { return m_dir.filePath(q(name)); }

    // Empty functions are replaced by producers that count their calls; a producer given by the
    // test leaves the counters alone. The coroutine is run to its end, so the file and the toasts
    // can be checked as soon as this returns.
    std::optional<QString> save(ExportFormat format, std::function<QByteArray()> csv = {}, std::function<std::vector<XlsxSheet>()> sheets = {})
    {
        if (!csv)
            csv = [this] {
                ++csvCalls;
                return QByteArray("\xEF\xBB\xBF"
                                  "\xC3\x9Cr\xC3\xBCn;Kategori;Adet;Net (TL)\r\n");
            };
        if (!sheets)
            sheets = [this] {
                ++sheetCalls;
                return oneSheet();
            };
        return runTask(saveExport(&screen, q("satis-raporu"), csv, format, sheets));
    }

    QWidget screen;
    // The dialog's answer; nullopt stands for a cancelled dialog.
    std::optional<QString> chosen;
    std::function<void()> beforeAnswer;
    std::vector<std::pair<QString, ExportFormat>> asked;
    std::vector<ExportToast> toasts;
    std::vector<QWidget*> toastContexts;
    std::vector<QString> opened;
    std::vector<QString> revealed;
    int csvCalls = 0;
    int sheetCalls = 0;

private:
    QTemporaryDir m_dir;
    ExportHooks m_saved;
};

// The same text for every failure; the cause goes to the log.
const QString kFailure = QString::fromUtf8("Dosya kaydedilemedi. Başka bir klasör seçip yeniden deneyin.");

} // namespace

TEST(ExportNames, FileNameIsBaseDotExtension)
{
    EXPECT_EQ(exportFileName(q("rapor"), ExportFormat::excel), q("rapor.xlsx"));
    EXPECT_EQ(exportFileName(q("satis-raporu-2025-03-01-2025-03-07"), ExportFormat::csv), q("satis-raporu-2025-03-01-2025-03-07.csv"));
}

TEST_F(ExportSaving, NotADesktopHostShowsTheNoticeAndOpensNoDialog)
{
    ExportHooks::current().isDesktopHost = [] { return false; };
    // A path is ready, so the empty result below must come from the host check and not from a
    // cancelled dialog.
    chosen = path("rapor");
    EXPECT_EQ(save(ExportFormat::excel), std::nullopt);
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, q("Dışa aktarma bilgisayar uygulamasında yapılır."));
    EXPECT_EQ(sheetCalls, 0);
}

TEST_F(ExportSaving, CancelledDialogWritesAndShowsNothing)
{
    chosen = std::nullopt;
    EXPECT_EQ(save(ExportFormat::csv), std::nullopt);
    ASSERT_EQ(asked.size(), 1u);
    // The suggested name already carries the extension of the format.
    EXPECT_EQ(asked[0].first, q("satis-raporu.csv"));
    EXPECT_TRUE(toasts.empty());
    // The producers may be costly and must not run before a path has been chosen.
    EXPECT_EQ(csvCalls + sheetCalls, 0);
}

TEST_F(ExportSaving, ExtensionIsAddedUnlessThePathEndsInIt)
{
    struct Case {
        const char* chosen;
        ExportFormat format;
        const char* written;
    };
    // The ending is compared without regard to case and kept as typed. Another ending is extended
    // and not replaced: rapor.csv saved as Excel becomes rapor.csv.xlsx, and "nokta." gets the
    // full ".csv" after its own dot.
    const Case cases[] = {
        {"rapor", ExportFormat::excel, "rapor.xlsx"},         {"RAPOR.XLSX", ExportFormat::excel, "RAPOR.XLSX"},
        {"rapor.csv", ExportFormat::excel, "rapor.csv.xlsx"}, {"liste", ExportFormat::csv, "liste.csv"},
        {"Liste.Csv", ExportFormat::csv, "Liste.Csv"},        {"liste.xlsx", ExportFormat::csv, "liste.xlsx.csv"},
        {"nokta.", ExportFormat::csv, "nokta..csv"},
    };
    for (const auto& c : cases) {
        chosen = path(c.chosen);
        csvCalls = sheetCalls = 0;
        EXPECT_EQ(save(c.format), path(c.written)) << c.chosen;
        EXPECT_TRUE(QFile::exists(path(c.written))) << c.written;
        // Only the chosen format's producer runs.
        EXPECT_EQ(csvCalls, c.format == ExportFormat::csv ? 1 : 0) << c.chosen;
        EXPECT_EQ(sheetCalls, c.format == ExportFormat::excel ? 1 : 0) << c.chosen;
        if (c.format == ExportFormat::excel) {
            // An xlsx file is a zip archive, and these four bytes begin one.
            EXPECT_TRUE(readAll(path(c.written)).startsWith("PK\x03\x04")) << c.written;
        }
    }
}

TEST_F(ExportSaving, CsvIsWrittenByteForByteAndTheToastOffersOpenAndFolder)
{
    chosen = path("satis.csv");
    // The literal is split because "a" is a hex digit and would otherwise join the escape before
    // it. The length is given because the data contains a zero byte, at which a plain C string
    // would end: 3 + 5 + 9 + 2 = 19 bytes.
    const QByteArray bytes("\xEF\xBB\xBF"
                           "a;b\r\n\"x;y\";2\r\n\x00z",
                           19);
    EXPECT_EQ(save(ExportFormat::csv, [&] { return bytes; }), path("satis.csv"));
    EXPECT_EQ(readAll(path("satis.csv")), bytes);

    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, q("CSV dosyası kaydedildi."));
    EXPECT_EQ(toasts[0].tone, ExportToast::Tone::success);
    EXPECT_EQ(toastContexts[0], &screen);
    ASSERT_EQ(toasts[0].actions.size(), 2u);
    EXPECT_EQ(toasts[0].actions[0].first, q("Aç"));
    EXPECT_EQ(toasts[0].actions[1].first, q("Klasörde göster"));
    // The actions are run by hand, as a click would; both must receive the path that was written.
    toasts[0].actions[0].second();
    toasts[0].actions[1].second();
    EXPECT_EQ(opened, std::vector<QString> {path("satis.csv")});
    EXPECT_EQ(revealed, std::vector<QString> {path("satis.csv")});

    // A failing action is ignored without a message.
    ExportHooks::current().open = [](const QString&) -> bool { throw std::runtime_error("no viewer"); };
    chosen = path("ikinci");
    (void)save(ExportFormat::excel);
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].message, q("Excel dosyası kaydedildi."));
    // The open hook now throws. The action has to catch this itself, and no further toast may
    // follow.
    EXPECT_NO_THROW(toasts[1].actions[0].second());
    EXPECT_EQ(toasts.size(), 2u);
}

TEST_F(ExportSaving, FailuresEndWithTheDangerToast)
{
    struct Case {
        const char* what;
        std::function<QByteArray()> csv;
        std::function<std::vector<XlsxSheet>()> sheets;
        ExportFormat format;
        const char* chosen;
    };
    // The failures arise at different steps: in the workbook writer, in the producer, when opening
    // a file in a missing folder, and when a folder already has the chosen name. Empty functions
    // select the fixture's own producers.
    const Case cases[] = {
        {"the writer refuses an empty workbook", {}, [] { return std::vector<XlsxSheet> {}; }, ExportFormat::excel, "bos"},
        {"a producer fails", []() -> QByteArray { throw std::runtime_error("x"); }, {}, ExportFormat::csv, "hata"},
        {"the folder does not exist", {}, {}, ExportFormat::csv, "yok/klasor/rapor"},
        {"the path is a folder", {}, {}, ExportFormat::csv, "klasor.csv"},
    };
    // The name already ends in .csv, so nothing is appended and the save meets this folder.
    ASSERT_TRUE(QDir(path("")).mkdir(q("klasor.csv")));
    for (const auto& c : cases) {
        toasts.clear();
        chosen = path(c.chosen);
        // The user sees one fixed text; why the save failed must still reach the log.
        const testing_support::LogCapture log;
        EXPECT_EQ(save(c.format, c.csv, c.sheets), std::nullopt) << c.what;
        ASSERT_EQ(toasts.size(), 1u) << c.what;
        EXPECT_EQ(toasts[0].message, kFailure) << c.what;
        EXPECT_EQ(toasts[0].tone, ExportToast::Tone::danger) << c.what;
        EXPECT_TRUE(toasts[0].actions.empty()) << c.what;
        const QStringList logged = log.messagesOf(q("velmora.failure"));
        ASSERT_EQ(logged.size(), 1) << c.what;
        EXPECT_TRUE(logged[0].startsWith(q("saving an export failed"))) << c.what << ": " << logged[0].toStdString();
    }
    // The refused workbook must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(path("bos.xlsx")));

    // A failing dialog is a failure too.
    ExportHooks::current().pickPath = [](QWidget*, QString, ExportFormat) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error("dialog");
    };
    toasts.clear();
    EXPECT_EQ(save(ExportFormat::excel), std::nullopt);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, kFailure);
}

TEST_F(ExportSaving, AFailedWriteLeavesTheExistingFileIntact)
{
    chosen = path("eski.csv");
    {
        QFile old(*chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("onceki dosya");
    }
    // The file-size limit makes the disk refuse the large write half-way (EFBIG), as a full
    // disk would; the signal it raises is ignored so that the write just fails.
    const QByteArray big(1 << 20, 'x');
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process, which would take the whole test run with it.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, the process may raise it
    // again afterwards.
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto result = save(ExportFormat::csv, [&] { return big; });
    // Restored before any check, because a failing ASSERT returns at once and would leave the
    // limit on the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, std::nullopt);
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].message, kFailure);
    // The old content can survive only if the new bytes do not go straight into the existing file.
    EXPECT_EQ(readAll(*chosen), QByteArray("onceki dosya"));
    EXPECT_EQ(QDir(path("")).entryList(QDir::Files), QStringList {q("eski.csv")}) << "no temporary file is left";
}

TEST_F(ExportSaving, ScreenClosedDuringTheDialogStillWritesWithoutAToast)
{
    // Deleted by beforeAnswer while the dialog is open, so the test must not delete it again; the
    // QPointer confirms that it is gone.
    auto* transient = new QWidget;
    QPointer<QWidget> guard = transient;
    beforeAnswer = [transient] { delete transient; };
    chosen = path("kapandi");
    // The CSV producer may be empty, since the Excel format does not call it. After the dialog
    // saveExport must not touch the screen, yet the file the user asked for is still written.
    const auto result = runTask(saveExport(transient, q("rapor"), {}, ExportFormat::excel, [] { return oneSheet(); }));
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(result, path("kapandi.xlsx"));
    EXPECT_TRUE(QFile::exists(path("kapandi.xlsx")));
    EXPECT_TRUE(toasts.empty());
}

TEST(ExportDefaults, DefaultHooksUseThePlatformDialogAndLauncher)
{
    QTemporaryDir dir;
    testing_support::FakeFileDialogs dialogs;
    testing_support::FakeDesktopLauncher launcher;
    // Taken from defaults() and called directly, so the process-wide hooks stay as they are. The
    // two fakes are never handed over: the default hooks reach them through the platform layer.
    const ExportHooks hooks = ExportHooks::defaults();
    QWidget screen;

    dialogs.answers = {dir.filePath(q("a"))};
    EXPECT_EQ(runTask(hooks.pickPath(&screen, q("rapor.xlsx"), ExportFormat::excel)), dir.filePath(q("a")));
    dialogs.answers = {std::nullopt};
    EXPECT_EQ(runTask(hooks.pickPath(&screen, q("rapor.csv"), ExportFormat::csv)), std::nullopt);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].suggestedName, q("rapor.xlsx"));
    EXPECT_EQ(dialogs.requests[0].typeLabel, q("Excel çalışma kitabı"));
    EXPECT_EQ(dialogs.requests[0].extension, q("xlsx"));
    EXPECT_EQ(dialogs.requests[1].typeLabel, q("CSV"));
    EXPECT_EQ(dialogs.requests[1].extension, q("csv"));

    // The blank and the letter ş check that the path survives: open passes it as a file URL,
    // reveal as a plain path.
    EXPECT_TRUE(hooks.open(q("/tmp/şube raporu.xlsx")));
    EXPECT_TRUE(hooks.reveal(q("/tmp/şube raporu.xlsx")));
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], QUrl::fromLocalFile(q("/tmp/şube raporu.xlsx")));
    EXPECT_EQ(launcher.revealed, std::vector<QString> {q("/tmp/şube raporu.xlsx")});
    EXPECT_TRUE(hooks.isDesktopHost());
}

TEST_F(ExportSaving, DefaultMessagesAppearOnTheShellsToastHost)
{
    // Only the toast hook becomes the real one; reveal still records, which the last check relies
    // on.
    ExportHooks::current().toast = widgets::showExportToast;
    auto* page = new QWidget;
    ui::ToastHost host(page);
    host.resize(800, 600);
    host.show();
    chosen = path("host");
    // The page is passed as the context, and the toast must find the host built on it.
    const auto result = runTask(saveExport(page, q("rapor"), {}, ExportFormat::excel, [] { return oneSheet(); }));
    ASSERT_EQ(result, path("host.xlsx"));

    ASSERT_EQ(host.visibleIds().size(), 1u);
    ui::ToastCard* card = host.cardOf(host.visibleIds().front());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->text(), q("Excel dosyası kaydedildi."));
    QStringList buttons;
    // Buttons without a text are left out of the comparison.
    for (auto* button : card->findChildren<QPushButton*>())
        if (!button->text().isEmpty())
            buttons << button->text();
    EXPECT_TRUE(buttons.contains(q("Aç")) && buttons.contains(q("Klasörde göster"))) << buttons.join(u',').toStdString();
    for (auto* button : card->findChildren<QPushButton*>()) {
        if (button->text() == q("Klasörde göster")) {
            button->click();
            // Leaves the loop at once, because the click may close the card and with it the
            // buttons still in the list.
            break;
        }
    }
    EXPECT_EQ(revealed, std::vector<QString> {path("host.xlsx")});
}
