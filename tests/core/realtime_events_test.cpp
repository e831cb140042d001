/*
 * Feeds raw bytes of a server-sent event stream to the reader and checks the blocks, events and
 * status it gives back. The reader keeps unfinished bytes, lines and blocks between calls, so a
 * test holds on to one reader for the whole of a stream. Each finished block carries its type and,
 * if its data was usable, an event object. A separate table checks how such an event moves the
 * cursor that marks the last position in the stream.
 */
#include "cloud/realtime_events.h"

#include <gtest/gtest.h>

using cloud::RealtimeBlock;
using cloud::RealtimeEventReader;

namespace {

// One reader takes all the chunks, so what a chunk leaves unfinished carries over to the next.
// Feeding stops at the first status other than ok; `last` receives that status, and the blocks
// completed before it are still returned.
std::vector<RealtimeBlock> readAll(const std::vector<QByteArray>& chunks, RealtimeEventReader::Status* last = nullptr)
{
    RealtimeEventReader reader;
    std::vector<RealtimeBlock> blocks;
    RealtimeEventReader::Status status = RealtimeEventReader::Status::ok;
    for (const QByteArray& chunk : chunks) {
        status = reader.feed(chunk, blocks);
        if (status != RealtimeEventReader::Status::ok)
            break;
    }
    if (last)
        *last = status;
    return blocks;
}

} // namespace

TEST(RealtimeEventReader, BuildsEventsFromBlocksWhateverTheChunking)
{
    // "Ş" is two bytes in UTF-8 and "€" three: the chunk borders cut through both, through the CR
    // LF pair and through the blank line.
    const QByteArray stream = QByteArrayLiteral("event: order.message.created\r\ndata: {\"id\":\"evt-1\",\r\ndata:   \"text\":\"Şiş 5 €\"}\r\n\r\n"
                                                ": keep-alive\n\nevent:order.status.updated\ndata:{\"id\":\"evt-2\"}\n\n");
    // 1000 is longer than the stream and delivers it in one piece; the small sizes must give
    // exactly the same blocks.
    for (int size : {1, 2, 3, 7, 1000}) {
        SCOPED_TRACE(size);
        std::vector<QByteArray> chunks;
        for (int at = 0; at < stream.size(); at += size)
            chunks.push_back(stream.mid(at, size));
        RealtimeEventReader::Status status;
        const auto blocks = readAll(chunks, &status);
        EXPECT_EQ(status, RealtimeEventReader::Status::ok);
        ASSERT_EQ(blocks.size(), 3u); // the comment's blank line ends an empty block
        ASSERT_TRUE(blocks[0].event);
        EXPECT_EQ(blocks[0].type, "order.message.created");
        // The type comes from the event line and is added to the data, which does not contain one
        // here.
        EXPECT_EQ(*blocks[0].event, Json({{"type", "order.message.created"}, {"id", "evt-1"}, {"text", "Şiş 5 €"}}));
        EXPECT_EQ(blocks[1].type, "");
        EXPECT_FALSE(blocks[1].event);
        ASSERT_TRUE(blocks[2].event);
        // This block has no space after its colons, and the values read the same.
        EXPECT_EQ(*blocks[2].event, Json({{"type", "order.status.updated"}, {"id", "evt-2"}}));
    }
}

TEST(RealtimeEventReader, ReadsDataAsTheCloudMeansIt)
{
    struct Case {
        const char* name;
        QByteArray block;
        std::optional<Json> event;
    };
    // The first row is valid JSON only once its two data lines are joined; as an array it then
    // adds nothing to the type. A row without an event still expects a block: it ends at the blank
    // line and keeps its type, but has nothing to publish.
    const std::vector<Case> cases = {
        {"data lines joined with a line feed", "event: a\ndata: [1,\ndata: 2]\n\n", Json({{"type", "a"}})},
        {"a type inside the data wins", "event: a\ndata: {\"type\":\"b\",\"x\":1}\n\n", Json({{"type", "b"}, {"x", 1}})},
        {"data that is not a map gives the type alone", "event: a\ndata: \"text\"\n\n", Json({{"type", "a"}})},
        {"data that is not JSON is dropped", "event: a\ndata: {oops\n\n", std::nullopt},
        {"a block without data publishes nothing", "event: a\nid: 7\nretry: 10\n\n", std::nullopt},
        {"a line named like data but without a colon is ignored", "event: a\ndata\n\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = readAll({c.block});
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].type, "a");
        EXPECT_EQ(blocks[0].event, c.event);
    }
}

TEST(RealtimeEventReader, RefusesEndlessBlocksAndBrokenText)
{
    const qsizetype limit = RealtimeEventReader::kMaxBlockChars;
    struct Case {
        const char* name;
        std::vector<QByteArray> chunks;
        RealtimeEventReader::Status status;
    };
    // 6 + 594 = 600 characters before the line feed, well below the limit for a single line.
    const QByteArray line600 = "data: " + QByteArray(594, 'x') + "\n";
    // The division may drop up to 599 characters, and the two extra lines more than make up for
    // that. No blank line stands between them, so they all count towards one block.
    std::vector<QByteArray> manyLines(limit / 600 + 2, line600);
    // The prefix takes 6 characters, so this line is exactly at the limit; its line feeds do not
    // count. The second block passes only if the count starts again after the first.
    std::vector<QByteArray> exactlyAtLimit = {"data: " + QByteArray(limit - 6, 'x') + "\n\n", "data: {}\n\n"};
    // The line that never ends has to be refused while it is still pending, since waiting for its
    // newline would let it grow without bound. Data that is not JSON, as in the row at the limit,
    // is no reason for a bad status; bytes that cannot be UTF-8 are.
    const std::vector<Case> cases = {
        {"one line over the limit", {"data: " + QByteArray(limit, 'x') + "\n\n"}, RealtimeEventReader::Status::tooLarge},
        {"many short lines over the limit", manyLines, RealtimeEventReader::Status::tooLarge},
        {"a line that never ends", {"data: " + QByteArray(limit / 2, 'x'), QByteArray(limit / 2 + 1, 'x')}, RealtimeEventReader::Status::tooLarge},
        {"exactly the limit, then a new block", exactlyAtLimit, RealtimeEventReader::Status::ok},
        {"bytes that are not UTF-8", {"data: \"\xff\xfe\"\n\n"}, RealtimeEventReader::Status::malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealtimeEventReader::Status status;
        readAll(c.chunks, &status);
        EXPECT_EQ(status, c.status);
    }
}

TEST(RealtimeCursor, MovesOnlyWithEventsThatCarryState)
{
    const std::optional<QString> old = QStringLiteral("evt-1");
    struct Case {
        Json event;
        std::optional<QString> cursor;
    };
    // An id counts only if it is a string with something in it, and only on an event with a string
    // type that carries state. Session, connection and heartbeat events leave the cursor alone,
    // the last whatever its letter case. A required snapshot clears the cursor even though it has
    // an id, because the old position is no longer a valid place to resume from.
    const std::vector<Case> cases = {
        {{{"type", "order.status.updated"}, {"id", "evt-2"}}, QStringLiteral("evt-2")},
        {{{"type", "order.status.updated"}, {"id", ""}}, old},
        {{{"type", "order.status.updated"}, {"id", 9}}, old},
        {{{"type", "order.status.updated"}}, old},
        {{{"type", "realtime.snapshot-required"}, {"id", "evt-3"}}, std::nullopt},
        {{{"type", "session.ended"}, {"id", "evt-3"}}, old},
        {{{"type", "connected"}, {"id", "evt-3"}}, old},
        {{{"type", "Realtime.HEARTBEAT"}, {"id", "evt-3"}}, old},
        {{{"type", 5}, {"id", "evt-3"}}, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.dump());
        EXPECT_EQ(cloud::nextRealtimeCursor(old, c.event), c.cursor);
    }
    EXPECT_EQ(cloud::nextRealtimeCursor(std::nullopt, Json({{"type", "order.status.updated"}, {"id", "evt-4"}})), QStringLiteral("evt-4"));
}

// A line of a megabyte arriving a few bytes at a time: every chunk must cost in proportion to
// its own size. Searching the whole pending line again on each chunk took minutes here.
TEST(RealtimeEventReader, ALongLineInTinyChunksIsReadOnceAndWhole)
{
    // The 64 characters left free hold the 28 of the head, the closing quote and brace, and up to
    // 3 that the last chunk may add.
    const qsizetype payload = RealtimeEventReader::kMaxBlockChars - 64;
    const QByteArray head = QByteArrayLiteral("data: {\"id\":\"evt-9\",\"note\":\"");
    const QByteArray tail = QByteArrayLiteral("\"}\n\n");
    RealtimeEventReader reader;
    std::vector<RealtimeBlock> blocks;
    ASSERT_EQ(reader.feed(head, blocks), RealtimeEventReader::Status::ok);
    const QByteArray chunk(4, 'x');
    for (qsizetype sent = 0; sent < payload; sent += chunk.size())
        ASSERT_EQ(reader.feed(chunk, blocks), RealtimeEventReader::Status::ok) << sent;
    EXPECT_TRUE(blocks.empty());
    ASSERT_EQ(reader.feed(tail, blocks), RealtimeEventReader::Status::ok);
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_TRUE(blocks[0].event);
    EXPECT_EQ((*blocks[0].event)["id"], "evt-9");
    // Whole chunks of 4 are sent until the payload is reached, so the length is rounded up: a
    // payload of 10 would arrive as 12.
    EXPECT_EQ((*blocks[0].event)["note"].get<std::string>().size(), std::size_t((payload + 3) / 4 * 4));

    // The next line still ends where its own newline is, and one more character is refused.
    ASSERT_EQ(reader.feed("data: {\"id\":\"evt-10\"}\n\n", blocks), RealtimeEventReader::Status::ok);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ((*blocks[1].event)["id"], "evt-10");
    // Exactly the limit with no newline: the line stays pending and is still accepted, so the
    // single character after it is what goes over.
    const QByteArray full(RealtimeEventReader::kMaxBlockChars, 'y');
    EXPECT_EQ(reader.feed(full, blocks), RealtimeEventReader::Status::ok);
    EXPECT_EQ(reader.feed("y", blocks), RealtimeEventReader::Status::tooLarge);
}
