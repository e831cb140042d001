#pragma once

#include "base/json.h"

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <functional>

namespace cloud {

/// Answers larger than this are decoded and parsed on a worker thread: a list of several MiB
/// takes the JSON reader long enough to freeze the window. Smaller ones are read at once, where
/// the hop to a worker would cost more than it saves.
inline constexpr qsizetype kInlineAnswerBytes = 256 << 10;

/// The JSON of a cloud answer, read as UTF-8 unless `contentType` names another character set;
/// null for an empty body or one that is not JSON.
QCoro::Task<Json> readAnswerJson(QByteArray body, QByteArray contentType);
/// The same read, on this thread and at once (for answers up to `kInlineAnswerBytes`).
[[nodiscard]] Json readAnswerJsonNow(const QByteArray& body, const QByteArray& contentType);

/// For tests: called on the thread that parses an answer, with the answer, before the parse. An
/// empty function stops it. Set it only while no answer is being read.
void setAnswerParseObserver(std::function<void(const QByteArray& body)> observer);

} // namespace cloud
