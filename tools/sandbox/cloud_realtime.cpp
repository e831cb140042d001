// The realtime stream: server-sent events from a bounded log, resumed after a Last-Event-ID, a
// snapshot asked for when the cursor is unknown, and a keep-alive comment every 15 s.

#include "cloud.h"

#include <httplib.h>

#include <QString>

#include <chrono>

namespace sandbox {

namespace {

// Delivers published events to connected clients as server-sent events. publish() numbers each
// event, appends it to m_events and wakes the waiting streams; installRealtime() admits a client
// and sets its starting position; pumpStream() then runs repeatedly per connection, turning newer
// events into text and writing it. The log, the counter and the stop flag are shared under
// m_mutex, while each Stream belongs to one connection. A stream keeps only its last sequence
// number, so a client that falls behind the bounded log misses the dropped events.
constexpr std::size_t kEventLogSize = 1000;
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

} // namespace

struct Cloud::Stream {
    qint64 lastSeq = 0;
    std::string pending;
    std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
};

// Takes no lock itself, yet changes the log that pumpStream() reads under m_mutex, so the caller
// must already hold that mutex. Sequence numbers rise by one, which keeps m_events sorted.
void Cloud::publish(const std::string& type, Json payload)
{
    Event event;
    event.seq = m_nextEventSeq++;
    event.type = type;
    event.data = {{"id", "evt-" + std::to_string(event.seq)}, {"type", type}, {"createdAt", nowIso()}, {"payload", std::move(payload)}};
    m_events.push_back(std::move(event));
    while (m_events.size() > kEventLogSize) {
        m_events.pop_front();
    }
    m_eventsChanged.notify_all();
}

bool Cloud::pumpStream(Stream& stream, httplib::DataSink& sink)
{
    // Text left from the handler, such as the connected event, goes out first without waiting. The
    // lock ends with this block, so a slow client cannot hold m_mutex during the write.
    if (stream.pending.empty()) {
        std::unique_lock lock(m_mutex);
        const auto hasNews = [&] { return m_stopping || (!m_events.empty() && m_events.back().seq > stream.lastSeq); };
        m_eventsChanged.wait_for(lock, std::chrono::seconds(1), hasNews);
        if (m_stopping) {
            return false;
        }
        for (const Event& event : m_events) {
            if (event.seq > stream.lastSeq) {
                stream.pending += "id: " + event.data["id"].get<std::string>() + "\nevent: " + event.type + "\ndata: " + event.data.dump() + "\n\n";
                stream.lastSeq = event.seq;
            }
        }
    }
    if (stream.pending.empty() && std::chrono::steady_clock::now() - stream.lastWrite >= kKeepAliveEvery) {
        stream.pending = ": keep-alive\n\n";
    }
    if (stream.pending.empty()) {
        // Returning true with nothing written keeps the connection open for another call; false
        // ends it.
        return true;
    }
    if (!sink.write(stream.pending.data(), stream.pending.size())) {
        return false;
    }
    stream.pending.clear();
    stream.lastWrite = std::chrono::steady_clock::now();
    return true;
}

void Cloud::installRealtime(httplib::Server& server)
{
    noteServed("GET", "/realtime/events");
    server.Get(kCloudVersionPrefix + "/realtime/events", [this](const httplib::Request& request, httplib::Response& response) {
        auto stream = std::make_shared<Stream>();
        {
            std::lock_guard lock(m_mutex);
            try {
                const Caller caller = authenticate(request);
                admit(caller, "GET", "/realtime/events", request, Json());
            } catch (const HttpError& error) {
                response.status = error.status;
                response.set_content(errorBody(error).dump(), "application/json");
                return;
            }
            const qint64 newest = m_events.empty() ? m_nextEventSeq - 1 : m_events.back().seq;
            const qint64 oldestKept = m_events.empty() ? m_nextEventSeq : m_events.front().seq;
            stream->lastSeq = newest;
            stream->pending = "event: connected\ndata: {}\n\n";
            const std::string cursor = request.get_header_value("Last-Event-ID");
            if (!cursor.empty()) {
                const auto seq = cursor.rfind("evt-", 0) == 0 ? core::parseWholeNumber(QString::fromStdString(cursor.substr(4)))
                                                              : std::optional<qint64>();
                // The lower bound is one below the oldest kept event: with 5 to 1004 in the log,
                // cursor 4 has missed nothing, but cursor 3 has lost event 4 and needs a snapshot.
                if (seq && *seq <= newest && *seq >= oldestKept - 1) {
                    stream->lastSeq = *seq; // resume: the events after the cursor follow
                } else {
                    stream->pending += "event: realtime.snapshot-required\ndata: "
                                       + Json {{"type", "realtime.snapshot-required"}, {"payload", Json::object()}}.dump() + "\n\n";
                }
            }
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_chunked_content_provider("text/event-stream",
                                              [this, stream](std::size_t, httplib::DataSink& sink) { return pumpStream(*stream, sink); });
    });
}

} // namespace sandbox
