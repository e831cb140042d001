// The cloud's server-sent event stream, cut into chunks at places the input chooses.

#include "fuzz.h"

#include "cloud/realtime_events.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the chunk size, so every chunking of the same stream is tried.
    const qsizetype chunk = 1 + data[0] % 64;
    const QByteArray stream = fuzz::bytesOf(data + 1, size - 1);
    cloud::RealtimeEventReader reader;
    std::vector<cloud::RealtimeBlock> blocks;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        if (reader.feed(stream.mid(at, chunk), blocks) != cloud::RealtimeEventReader::Status::ok)
            break;
    }
    std::optional<QString> cursor;
    for (const cloud::RealtimeBlock& block : blocks) {
        if (block.event) {
            if (!block.event->is_object())
                fuzz::fail("an event that is not an object");
            cursor = cloud::nextRealtimeCursor(cursor, *block.event);
        }
        (void)cloud::realtimeEventChangesState(block.type);
    }
    return 0;
}

std::vector<QByteArray> fuzz::builtinSeeds()
{
    return {QByteArrayLiteral("\x07"
                              "event: order.message.created\r\ndata: {\"id\":\"evt-1\",\r\ndata:   \"text\":\"\xc5\x9e"
                              "i\xc5\x9f 5 \xe2\x82\xac\"}\r\n\r\n"
                              ": keep-alive\n\nevent:order.status.updated\ndata:{\"id\":\"evt-2\"}\n\n"
                              "event: realtime.snapshot-required\ndata: {}\n\n")};
}
