#pragma once

// A fault of the program itself while a cloud answer is read: the reader throws a real JSON type
// error (a text read as a number), the kind of failure that is neither the network nor the server.

#include "base/json.h"
#include "cloud/answer_reading.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace testing_support {

class AnswerFault final {
public:
    AnswerFault()
    {
        cloud::setAnswerParseObserver([this](const QByteArray& body) {
            if (body.size() < m_minBytes.load())
                return;
            {
                std::lock_guard lock(m_mutex);
                if (!m_marker.isEmpty() && !body.contains(m_marker))
                    return;
            }
            if (m_armed.exchange(false))
                (void)Json("metin").get<int>();
        });
    }
    ~AnswerFault() { cloud::setAnswerParseObserver({}); }
    AnswerFault(const AnswerFault&) = delete;
    AnswerFault& operator=(const AnswerFault&) = delete;

    /// The next answer read of at least `minBytes` fails with the fault; later ones read as usual.
    void arm(qsizetype minBytes = 0) { armFor({}, minBytes); }
    /// The next answer that holds `marker` fails: other reads still in flight (a side read of the
    /// same screen) pass untouched.
    void armFor(const QByteArray& marker, qsizetype minBytes = 0)
    {
        {
            std::lock_guard lock(m_mutex);
            m_marker = marker;
        }
        m_minBytes = minBytes;
        m_armed = true;
    }
    /// After `arm`: whether the fault has struck.
    [[nodiscard]] bool struck() const { return !m_armed.load(); }

private:
    std::atomic<bool> m_armed {false};
    std::atomic<qsizetype> m_minBytes {0};
    std::mutex m_mutex;
    QByteArray m_marker;
};

} // namespace testing_support
