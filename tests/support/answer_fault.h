#pragma once

// A fault of the program itself while a cloud answer is read: the reader throws a real JSON type
// error (a text read as a number), the kind of failure that is neither the network nor the server.

#include "base/json.h"
#include "cloud/answer_reading.h"

#include <QtGlobal>

#include <atomic>

namespace testing_support {

class AnswerFault final {
public:
    AnswerFault()
    {
        core::setAnswerParseObserver([this](qsizetype bytes) {
            if (bytes >= m_minBytes.load() && m_armed.exchange(false))
                (void)Json("metin").get<int>();
        });
    }
    ~AnswerFault() { core::setAnswerParseObserver({}); }
    AnswerFault(const AnswerFault&) = delete;
    AnswerFault& operator=(const AnswerFault&) = delete;

    /// The next answer read of at least `minBytes` fails with the fault; later ones read as usual.
    void arm(qsizetype minBytes = 0)
    {
        m_minBytes = minBytes;
        m_armed = true;
    }
    /// After `arm`: whether the fault has struck.
    [[nodiscard]] bool struck() const { return !m_armed.load(); }

private:
    std::atomic<bool> m_armed {false};
    std::atomic<qsizetype> m_minBytes {0};
};

} // namespace testing_support
