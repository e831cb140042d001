/*
 * Reads one announcement from JSON, rejecting it only when it is no object or its id is blank.
 */
#include "cloud/announcement.h"

namespace cloud {

RecordRead<Announcement> Announcement::fromJson(const Json& json)
{
    if (!json.is_object())
        return RecordRead<Announcement>::failed(QStringLiteral("not an object"));
    Announcement announcement;
    announcement.id = recordText(json, "id");
    // Trimmed for the test only; the stored id keeps its spaces.
    if (announcement.id.trimmed().isEmpty())
        return RecordRead<Announcement>::failed(QStringLiteral("no id"));
    announcement.title = recordText(json, "title");
    announcement.body = recordText(json, "body");
    announcement.centerName = recordText(json, "centerName");
    announcement.publishedAt = recordText(json, "publishedAt");
    // The value itself is not examined: even an empty text counts as read.
    announcement.read = !core::field(json, "readAt").is_null();
    return RecordRead<Announcement>::ok(std::move(announcement));
}

} // namespace cloud
