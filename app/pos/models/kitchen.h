/*
 * Holds the kitchen's data as plain value structs that are copied, compared member by member and
 * converted to and from JSON. A ticket and a check view each own their lines in a list, and the
 * two line types are separate structs. Enum members start as unknown and counters at 1 until a
 * value is assigned.
 */
#pragma once

// The kitchen's two views, both made by the hub: tickets (one fired batch of a check for one
// station) and checks as the kitchen sees them.

#include "base/json_fwd.h"
#include "pos/models/check.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pos {

// Equality covers the options in order, so the same options listed differently make two unequal
// lines.
struct PosKitchenTicketLine {
    QString lineId;
    QString name;
    qint64 quantity = 1;
    QStringList options; // the chosen options as shown
    std::optional<QString> note;
    PosKitchenStatus kitchenStatus = PosKitchenStatus::unknown;
    bool voided = false;

    static PosKitchenTicketLine fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosKitchenTicketLine&, const PosKitchenTicketLine&) = default;
};

struct PosKitchenTicket {
    QString id;
    QString checkId;
    qint64 checkNumber = 1;
    // An absent name and an empty one are different values: the comparison treats nullopt and ""
    // as unequal.
    std::optional<QString> tableName;
    std::optional<QString> areaName;
    PosOrderType orderType = PosOrderType::unknown;
    std::optional<QString> waiterName;
    QString stationId;
    QString firedAt;
    qint64 course = 1;
    QList<PosKitchenTicketLine> lines;

    static PosKitchenTicket fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosKitchenTicket&, const PosKitchenTicket&) = default;
};

struct PosKitchenLine {
    QString id;
    QString name;
    qint64 quantity = 1;
    QStringList options;
    std::optional<QString> note;
    qint64 course = 1;
    // Optional here, while a ticket names its station in a plain string, so test it before use.
    std::optional<QString> stationId;
    QString fireBatchId;
    PosKitchenStatus kitchenStatus = PosKitchenStatus::unknown;
    QString firedAt;
    std::optional<QString> preparingAt;
    std::optional<QString> readyAt;
    std::optional<QString> servedAt;
    bool voided = false;

    static PosKitchenLine fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosKitchenLine&, const PosKitchenLine&) = default;
};

struct PosKitchenCheckView {
    QString id;
    qint64 number = 1;
    QString businessDate;
    PosOrderType orderType = PosOrderType::unknown;
    std::optional<QString> tableName;
    std::optional<QString> areaName;
    std::optional<QString> waiterName;
    PosCheckStatus status = PosCheckStatus::unknown;
    qint64 hubEpoch = 1;
    qint64 version = 1;
    QList<PosKitchenLine> lines;

    static PosKitchenCheckView fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    // The epoch comes first and the version second. Both are qint64, so the compiler would not
    // notice a swap.
    [[nodiscard]] PosEntityVersion entityVersion() const { return {hubEpoch, version}; }
    friend bool operator==(const PosKitchenCheckView&, const PosKitchenCheckView&) = default;
};

} // namespace pos
