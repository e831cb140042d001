#pragma once

// One announcement of the restaurant's center (a broadcast notification), as the announcements
// list gives it: what the announcement popup shows and marks read.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

namespace cloud {

struct Announcement {
    QString id;
    QString title;
    QString body;
    /// The sending center's name when the announcement carries one.
    QString centerName;
    /// When it was published, as the cloud wrote it; lists are ordered by its instant.
    QString publishedAt;
    /// The cloud holds a read mark for it ("readAt" is not null).
    bool read = false;

    /// A record for an object with a non-empty text "id"; other keys of the wrong type read as
    /// absent.
    [[nodiscard]] static RecordRead<Announcement> fromJson(const Json& json);
    bool operator==(const Announcement&) const = default;
};

} // namespace cloud
