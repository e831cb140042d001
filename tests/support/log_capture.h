#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace testing_support {

/// Records every Qt log message while it lives (and keeps them from the test output), then puts
/// back the handler that was installed before. One capture at a time.
class LogCapture final {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    [[nodiscard]] QList<Entry> entries() const;
    /// The messages of that category, in the order they were logged.
    [[nodiscard]] QStringList messagesOf(const QString& category) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous;
};

} // namespace testing_support
