#include "domain/export.h"

#include "base/dropped_failure.h"
#include "base/reported_failure.h"
#include "platform/desktop_launcher.h"
#include "platform/file_dialogs.h"
#include "platform/host_os.h"

#include <QPointer>
#include <QSaveFile>
#include <QUrl>
#include <QWidget>

#include <stdexcept>

namespace domain {

namespace {

QString fileTypeLabel(ExportFormat format)
{
    return format == ExportFormat::excel ? QStringLiteral("Excel çalışma kitabı") : QStringLiteral("CSV");
}

QString successMessage(ExportFormat format)
{
    return format == ExportFormat::excel ? QStringLiteral("Excel dosyası kaydedildi.") : QStringLiteral("CSV dosyası kaydedildi.");
}

QCoro::Task<std::optional<QString>> pickWithDialog(QWidget* parent, QString suggestedName, ExportFormat format)
{
    // A named request: g++ 12 destroys an aggregate temporary inside co_await twice.
    platform::SaveFileRequest request {suggestedName, fileTypeLabel(format), exportExtension(format)};
    co_return co_await platform::FileDialogs::current().pickSavePath(parent, std::move(request));
}

// Writes through a temporary file in the same folder that replaces the target only once all
// bytes are on the disk: a failed write leaves an existing file as it was.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        throw std::runtime_error(file.errorString().toStdString());
    }
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

void runIgnoringFailure(const std::function<bool(const QString&)>& action, const QString& path)
{
    try {
        if (action)
            (void)action(path);
    } catch (...) {
        // Opening the file is a convenience; its failure is not worth a message.
        core::logDroppedFailure(u"opening the exported file");
    }
}

void showToast(const ExportHooks& hooks, QWidget* context, ExportToast toast)
{
    if (hooks.toast)
        hooks.toast(context, toast);
}

} // namespace

QString exportExtension(ExportFormat format)
{
    return format == ExportFormat::excel ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

QString exportFileName(const QString& baseName, ExportFormat format)
{
    return baseName + u'.' + exportExtension(format);
}

ExportHooks ExportHooks::defaults()
{
    ExportHooks hooks;
    hooks.pickPath = pickWithDialog;
    hooks.open = [](const QString& path) { return platform::DesktopLauncher::current().openUrl(QUrl::fromLocalFile(path)); };
    hooks.reveal = [](const QString& path) { return platform::DesktopLauncher::current().revealFile(path); };
    hooks.isDesktopHost = [] { return platform::isDesktopHost(); };
    return hooks;
}

ExportHooks& ExportHooks::current()
{
    static ExportHooks hooks = defaults();
    return hooks;
}

QCoro::Task<std::optional<QString>> saveExport(QWidget* context, QString baseName, std::function<QByteArray()> csv, ExportFormat format,
                                               std::function<std::vector<XlsxSheet>()> sheets)
{
    // Copies: a hook replaced while this save waits must not change it halfway.
    const ExportHooks hooks = ExportHooks::current();
    QPointer<QWidget> screen = context;

    if (hooks.isDesktopHost && !hooks.isDesktopHost()) {
        showToast(hooks, context, {QStringLiteral("Dışa aktarma bilgisayar uygulamasında yapılır."), ExportToast::Tone::success, {}});
        co_return std::nullopt;
    }

    std::optional<QString> written;
    bool failed = false;
    try {
        if (!hooks.pickPath)
            throw std::runtime_error("no save dialog");
        // Named locals only: g++ 12 mishandles temporaries with destructors inside a co_await.
        QString suggested = exportFileName(baseName, format);
        auto picking = hooks.pickPath(context, std::move(suggested), format);
        std::optional<QString> chosen = co_await std::move(picking);
        if (!chosen || chosen->isEmpty())
            co_return std::nullopt;

        QString path = *chosen;
        const QString suffix = u'.' + exportExtension(format);
        if (!path.toLower().endsWith(suffix))
            path += suffix;

        QByteArray bytes;
        if (format == ExportFormat::excel) {
            if (!sheets)
                throw std::runtime_error("no sheets");
            bytes = buildXlsx(sheets());
        } else {
            if (!csv)
                throw std::runtime_error("no CSV");
            bytes = csv();
        }
        writeAtomically(path, bytes);

        if (screen) {
            ExportToast toast {successMessage(format), ExportToast::Tone::success, {}};
            toast.actions.emplace_back(QStringLiteral("Aç"), [open = hooks.open, path] { runIgnoringFailure(open, path); });
            toast.actions.emplace_back(QStringLiteral("Klasörde göster"), [reveal = hooks.reveal, path] { runIgnoringFailure(reveal, path); });
            showToast(hooks, screen, std::move(toast));
        }
        written = path;
    } catch (...) {
        // The user sees the one save failure text; what went wrong (a full disk, a refused
        // folder, a producer's fault) goes to the log.
        (void)core::reportFailure(u"saving an export");
        failed = true;
    }
    if (failed) {
        if (screen) {
            showToast(hooks, screen, {QStringLiteral("Dosya kaydedilemedi. Başka bir klasör seçip yeniden deneyin."), ExportToast::Tone::danger, {}});
        }
    }
    co_return written;
}

} // namespace domain
