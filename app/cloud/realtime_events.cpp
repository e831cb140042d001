/*
 * Cuts a server-sent event stream into blocks and derives from each event where to resume. feed
 * decodes a chunk, hands every finished line to line(), and keeps the unfinished rest for the next
 * call. line() gathers the type and data until a blank line turns them into a RealtimeBlock. The
 * reader carries state between calls, so one instance belongs to one connection and its chunks
 * must arrive in order.
 */
#include "cloud/realtime_events.h"
#include "base/json.h"

#include <algorithm>

namespace cloud {

namespace {

bool isHeartbeat(const QString& type)
{
    return type.contains(QLatin1String("heartbeat"), Qt::CaseInsensitive);
}

} // namespace

RealtimeEventReader::Status RealtimeEventReader::feed(const QByteArray& bytes, std::vector<RealtimeBlock>& blocks)
{
    const QString text = m_decoder.decode(bytes);
    if (m_decoder.hasError())
        return Status::malformed;
    m_partial += text;

    // The characters before m_searched were looked through by an earlier call: a long line
    // arriving in small chunks is searched once, not once per chunk.
    qsizetype from = 0;
    while (true) {
        const qsizetype newline = m_partial.indexOf(QLatin1Char('\n'), std::max(from, m_searched));
        if (newline < 0)
            break;
        qsizetype end = newline;
        // The CR is dropped only if it belongs to this line; for an empty line end equals from,
        // and the character before it is the previous line's end.
        if (end > from && m_partial.at(end - 1) == QLatin1Char('\r'))
            --end;
        const Status status = line(QStringView(m_partial).mid(from, end - from), blocks);
        if (status != Status::ok)
            return status;
        from = newline + 1;
    }
    m_partial.remove(0, from);
    // The rest holds no line end, so the next search starts behind it. With "data: ab" left over,
    // the next call begins at position 8.
    m_searched = m_partial.size();
    // A line that never ends counts against the same bound as finished ones.
    if (m_blockChars + m_partial.size() > kMaxBlockChars)
        return Status::tooLarge;
    return Status::ok;
}

RealtimeEventReader::Status RealtimeEventReader::line(QStringView text, std::vector<RealtimeBlock>& blocks)
{
    // Counted before the line is looked at, so lines that are ignored below also use up the bound.
    // Line ends are not counted.
    m_blockChars += text.size();
    if (m_blockChars > kMaxBlockChars)
        return Status::tooLarge;

    if (!text.isEmpty()) {
        if (text.startsWith(QLatin1String("event:")))
            m_type = text.mid(6).trimmed().toString();
        else if (text.startsWith(QLatin1String("data:"))) {
            QStringView rest = text.mid(5);
            qsizetype skip = 0;
            while (skip < rest.size() && rest.at(skip).isSpace())
                ++skip;
            m_data.append(rest.mid(skip).toString());
        }
        // Lines with other prefixes, such as "id:" or a comment, are accepted and ignored.
        return Status::ok;
    }

    RealtimeBlock block;
    block.type = m_type;
    if (!m_data.isEmpty()) {
        const QByteArray utf8 = m_data.join(QLatin1Char('\n')).toUtf8();
        const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
        // The depth is checked before parsing, so overly nested data is discarded like invalid
        // JSON. Parsing with exceptions off reports bad data as a discarded value.
        const Json parsed = core::nestedDeeperThan(view, core::kMaxJsonDepth) ? Json(Json::value_t::discarded) : Json::parse(view, nullptr, false);
        if (!parsed.is_discarded()) {
            Json event = Json::object();
            // Written first so that a "type" inside the data replaces it; block.type keeps the
            // "event:" name either way. Data that is valid JSON but no object, such as 5, leaves
            // an event holding only this key.
            event["type"] = m_type.toStdString();
            if (parsed.is_object()) {
                for (const auto& [key, value] : parsed.items())
                    event[key] = value;
            }
            block.event = std::move(event);
        }
    }
    // A blank line produces a block even when nothing was gathered; its type is then empty and its
    // event absent.
    blocks.push_back(std::move(block));
    m_data.clear();
    m_type.clear();
    m_blockChars = 0;
    return Status::ok;
}

std::optional<QString> nextRealtimeCursor(const std::optional<QString>& cursor, const Json& event)
{
    const Json& type = core::field(event, "type");
    if (!type.is_string())
        return cursor;
    const QString name = QString::fromStdString(type.get<std::string>());
    if (name == QLatin1String("realtime.snapshot-required"))
        return std::nullopt;
    if (name == QLatin1String("session.ended") || name == QLatin1String("connected") || isHeartbeat(name))
        return cursor;
    const Json& id = core::field(event, "id");
    if (id.is_string() && !id.get<std::string>().empty())
        return QString::fromStdString(id.get<std::string>());
    // An event without a usable id leaves the resume point where it was.
    return cursor;
}

bool realtimeEventChangesState(const QString& type)
{
    return !type.isEmpty() && !isHeartbeat(type) && type != QLatin1String("connected");
}

} // namespace cloud
