#pragma once

// The restaurant's delivery tracking center as the centers list gives it: its name and logo
// for the shell's brand and the messages, and whether its operations are set up.

#include "base/json.h"
#include "cloud/cloud_record.h"

#include <QString>

namespace cloud {

struct Center {
    QString id;
    QString name;
    /// The logo's path under the API ("/center-logos/…"), checked where it is turned into an
    /// address.
    QString logoUrl;
    QString supportPhone;
    /// "COMPLETED" once the center's operations are set up.
    QString operationsSetupStatus;
    /// The record as the cloud sent it, keys this record does not name included: the readings
    /// that still take the cloud's JSON (the logo view, the messages' center, notification
    /// categories) receive it.
    Json raw = Json::object();

    /// Whether a center was read: false until the first load found the restaurant's center.
    [[nodiscard]] bool loaded() const { return !raw.empty(); }
    /// The name with runs of white space made one blank and trimmed; "Takip merkezi" when that
    /// leaves nothing.
    [[nodiscard]] QString displayName() const;

    /// Null reads as no center (an empty record); any other value that is no object is none.
    /// Keys of the wrong type read as absent.
    [[nodiscard]] static RecordRead<Center> fromJson(const Json& json);
    bool operator==(const Center&) const = default;
};

} // namespace cloud
