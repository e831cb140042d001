/*
 * Swaps the process-wide Qt message handler for one that stores messages, and restores the old one
 * at the end. Qt passes the handler no user data, so it finds the capture through one atomic
 * pointer. A mutex guards the list, because messages may come from several threads.
 */
#include "support/log_capture.h"

#include "support/qt_faults.h"

#include <QStringList>

#include <atomic>

namespace testing_support {

namespace {
std::atomic<LogCapture*> g_active {nullptr};
}

LogCapture::LogCapture()
{
    // The exchange succeeds only from null, so a second capture stops the program before it
    // replaces the handler.
    LogCapture* expected = nullptr;
    if (!g_active.compare_exchange_strong(expected, this))
        qFatal("only one LogCapture may be active");
    m_previous = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_active = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Kept from the output, but not from the check of Qt's fault warnings.
    noteQtMessage(type, message);
    LogCapture* capture = g_active.load();
    if (!capture)
        return;
    std::lock_guard lock(capture->m_mutex);
    capture->m_entries.append({type, QString::fromUtf8(context.category ? context.category : ""), message});
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

QStringList LogCapture::messagesOf(const QString& category) const
{
    QStringList messages;
    for (const Entry& entry : entries()) {
        if (entry.category == category)
            messages.append(entry.message);
    }
    return messages;
}

} // namespace testing_support
