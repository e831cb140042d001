#pragma once

// Reading the cloud's server-sent event stream: bytes in, event blocks out. The bytes are decoded
// as UTF-8 across chunk borders (a letter may be split between two chunks), lines end with LF or
// CR LF, and the text held between two blank lines is bounded so that a stream that never ends an
// event cannot grow without limit.

#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <optional>
#include <vector>

namespace cloud {

/// One block of the stream, ended by a blank line.
struct RealtimeBlock {
    /// The "event:" name ("" when the block had none).
    QString type;
    /// {"type": type} with the keys of the JSON data written over it; absent when the block had
    /// no data lines or its data was not JSON.
    std::optional<Json> event;
};

class RealtimeEventReader final {
public:
    enum class Status {
        ok,
        tooLarge, ///< more than `kMaxBlockChars` characters without a blank line
        malformed, ///< bytes that are not UTF-8
    };

    /// Characters of lines allowed between two blank lines.
    static constexpr qsizetype kMaxBlockChars = 1048576;

    /// Reads the next bytes of the stream; every block they complete is appended to `blocks`.
    /// After a status other than `ok` the stream must be dropped.
    Status feed(const QByteArray& bytes, std::vector<RealtimeBlock>& blocks);

private:
    Status line(QStringView text, std::vector<RealtimeBlock>& blocks);

    QStringDecoder m_decoder {QStringDecoder::Utf8}; // keeps a split letter for the next chunk
    QString m_partial; // the start of a line whose end has not arrived
    qsizetype m_searched = 0; // characters of m_partial known to hold no line end
    QString m_type;
    QStringList m_data;
    qsizetype m_blockChars = 0;
};

/// The cursor after `event`: dropped by "realtime.snapshot-required"; kept by "session.ended",
/// "connected" and heartbeats (and when the type is no text); otherwise the event's "id" when it
/// is a non-empty text.
[[nodiscard]] std::optional<QString> nextRealtimeCursor(const std::optional<QString>& cursor, const Json& event);

/// Whether a stream event means the loaded state may be stale ("connected" and heartbeats do not).
[[nodiscard]] bool realtimeEventChangesState(const QString& type);

} // namespace cloud
