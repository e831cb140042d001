/*
 * Plain values with member-wise equality let a client hold the hub's state and follow its changes.
 * PosBootstrap is the starting point and converts both ways; after it, each message is read into a
 * PosHubEvent, whose variant holds exactly one event type, and the receiver asks for it with is or
 * as. Hello and op events bring a cursor of their own. A sync event is applied with
 * PosHubSyncState::updatedBy, which returns a new state and leaves the old one as it was. The enum
 * tables tie enumerators to their wire texts and, for print jobs, to Turkish labels.
 */
#pragma once

// The hub's whole working state in one snapshot, and the event messages that keep it current.

#include "base/json_fwd.h"
#include "pos/models/check.h"
#include "pos/models/commands.h"
#include "pos/models/config.h"
#include "pos/models/hub.h"
#include "pos/models/kitchen.h"
#include "pos/models/shift.h"
#include "pos/models/staff.h"
#include "pos/models/stock.h"
#include "pos/models/wire_enum.h"
#include "pos/models/wire_types.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

namespace pos {

// Identity of the hub that the snapshot came from. Whether accounts are supported is worked out
// from version at each call, so the answer changes as soon as a snapshot with another version
// replaces this one.
struct PosBootstrapHub {
    QString hubId;
    QString restaurantId;
    QString restaurantName;
    qint64 hubEpoch = 1;
    std::optional<QString> version; // written only when present

    static PosBootstrapHub fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// Customer accounts (and so transfer and on-account payments) need hub 0.2.0 or later.
    [[nodiscard]] bool supportsAccounts() const { return posVersionAtLeast(version); }
    friend bool operator==(const PosBootstrapHub&, const PosBootstrapHub&) = default;
};

// Declared early because updatedBy takes the event by reference before its definition further
// down. A reference in a declaration does not need the complete type.
struct PosHubSyncEvent;

/// The hub's synchronisation state with the cloud.
struct PosHubSyncState {
    bool cloudOnline = false;
    qint64 pendingOps = 0;
    // Sync events do not carry this or dayEndOverdue, so after updatedBy both are still as old as
    // the snapshot they came from.
    std::optional<QString> lastPushAt;
    bool dayEndOverdue = false;
    bool clockSuspect = false;

    static PosHubSyncState fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    /// The state after a sync event: its three values, the push time and day-end flag kept.
    [[nodiscard]] PosHubSyncState updatedBy(const PosHubSyncEvent& event) const;
    friend bool operator==(const PosHubSyncState&, const PosHubSyncState&) = default;
};

// Equality covers the cursor and serverTime as well, so two snapshots with the same checks and
// products still differ when they were taken at different times.
struct PosBootstrap {
    PosCursor cursor; // the event stream resumes after it
    QString serverTime;
    PosBootstrapHub hub;
    std::optional<QString> openBusinessDate;
    PosHubMe me;
    QString masterVersion;
    PosRestaurantConfig config;
    QList<PosMenuProduct> products;
    QList<PosStaffName> staff;
    QList<PosSoldOut> soldOut;
    QList<PosStockLevel> stockLevels;
    QList<PosCheck> openChecks;
    QList<PosKitchenCheckView> kitchenChecks;
    // Much slimmer than openChecks: an occupancy has the table, status, guest count and opening
    // time of a check, but no lines, payments or totals.
    QList<PosCheckOccupancy> occupancy;
    std::optional<PosShift> openShift;
    PosHubSyncState sync;

    static PosBootstrap fromJson(const Json& json);
    [[nodiscard]] Json toJson() const;
    friend bool operator==(const PosBootstrap&, const PosBootstrap&) = default;
};

enum class PosSnapshotReason { cursorTooOld, epochChanged, cursorAhead, unknown };
enum class PosPrintJobKind { kitchen, voided, bill, receipt, shift, day, test, drawer, unknown };

// The array size is written out, so a new enumerator needs both a row and a higher count; a row
// beyond the count does not compile.
template <>
struct WireEnumTable<PosSnapshotReason> {
    static constexpr std::string_view typeName = "PosSnapshotReason";
    static constexpr PosSnapshotReason fallback = PosSnapshotReason::unknown;
    static constexpr std::array<WireEnumEntry<PosSnapshotReason>, 4> entries {{
        {PosSnapshotReason::cursorTooOld, "cursorTooOld", "CURSOR_TOO_OLD"},
        {PosSnapshotReason::epochChanged, "epochChanged", "EPOCH_CHANGED"},
        {PosSnapshotReason::cursorAhead, "cursorAhead", "CURSOR_AHEAD"},
        {PosSnapshotReason::unknown, "unknown", ""},
    }};
};

// Rows here have a fourth column, the Turkish label of the job. The enumerator voided stands for
// the wire text "VOID", because void is a C++ keyword and cannot be an enumerator.
template <>
struct WireEnumTable<PosPrintJobKind> {
    static constexpr std::string_view typeName = "PosPrintJobKind";
    static constexpr PosPrintJobKind fallback = PosPrintJobKind::unknown;
    static constexpr std::array<WireEnumEntry<PosPrintJobKind>, 9> entries {{
        {PosPrintJobKind::kitchen, "kitchen", "KITCHEN", "Mutfak fişi"},
        {PosPrintJobKind::voided, "voided", "VOID", "İptal fişi"},
        {PosPrintJobKind::bill, "bill", "BILL", "Hesap fişi"},
        {PosPrintJobKind::receipt, "receipt", "RECEIPT", "Ödeme fişi"},
        {PosPrintJobKind::shift, "shift", "SHIFT", "Kasa raporu"},
        {PosPrintJobKind::day, "day", "DAY", "Gün sonu raporu"},
        {PosPrintJobKind::test, "test", "TEST", "Deneme fişi"},
        {PosPrintJobKind::drawer, "drawer", "DRAWER", "Para çekmecesi"},
        {PosPrintJobKind::unknown, "unknown", "", "Yazdırma"},
    }};
};

// Event messages ------------------------------------------------------------------------------

struct PosHubHelloEvent {
    PosCursor cursor;
    friend bool operator==(const PosHubHelloEvent&, const PosHubHelloEvent&) = default;
};

struct PosHubOpEvent {
    PosCursor cursor;
    PosHubOpAfter after;
    friend bool operator==(const PosHubOpEvent&, const PosHubOpEvent&) = default;
};

// Carries no data: it says only that the master data changed, and the new data has to be obtained
// separately. The equality is needed even without members, because comparing two PosHubEvent
// values compares the alternatives of the variant.
struct PosHubMasterUpdatedEvent {
    friend bool operator==(const PosHubMasterUpdatedEvent&, const PosHubMasterUpdatedEvent&) = default;
};

// PosHubEvent::fromJson drops whatever else the message holds, so the receiver learns that a new
// snapshot is needed but not why.
struct PosHubSnapshotRequiredEvent {
    friend bool operator==(const PosHubSnapshotRequiredEvent&, const PosHubSnapshotRequiredEvent&) = default;
};

struct PosHubPrintFailedEvent {
    QString jobId;
    QString printerName;
    // Nothing when neither the message nor its "job" object gives a number.
    std::optional<qint64> checkNumber;

    /// "<printer> yazıcısına basılamadı."
    [[nodiscard]] QString message() const;
    friend bool operator==(const PosHubPrintFailedEvent&, const PosHubPrintFailedEvent&) = default;
};

// Has three of the five members of PosHubSyncState, so it cannot replace a state; it has to be
// merged with updatedBy.
struct PosHubSyncEvent {
    bool cloudOnline = false;
    qint64 pendingOps = 0;
    bool clockSuspect = false;
    friend bool operator==(const PosHubSyncEvent&, const PosHubSyncEvent&) = default;
};

struct PosHubSupersededEvent {
    friend bool operator==(const PosHubSupersededEvent&, const PosHubSupersededEvent&) = default;
};

struct PosHubUnknownEvent {
    friend bool operator==(const PosHubUnknownEvent&, const PosHubUnknownEvent&) = default;
};

/// One message of the hub's event stream, told apart by its kind.
struct PosHubEvent {
    using Kind = std::variant<PosHubHelloEvent, PosHubOpEvent, PosHubMasterUpdatedEvent, PosHubSnapshotRequiredEvent, PosHubPrintFailedEvent,
                              PosHubSyncEvent, PosHubSupersededEvent, PosHubUnknownEvent>;
    // Without this initialiser a new event would hold the first alternative, a hello with a
    // default cursor, and could be taken for a real message.
    Kind kind = PosHubUnknownEvent {};

    /// Reads "type" exactly ("hello", "op", "master-updated", "snapshot-required",
    /// "print-failed", "sync", "superseded"); anything else is an unknown event.
    static PosHubEvent fromJson(const Json& json);

    // The pointer is null when the event holds another kind. It points into this event, so it must
    // not be used after the event is destroyed or given another kind, nor be taken from a
    // temporary that ends first. T has to be one of the alternatives exactly, or the call does not
    // compile.
    template <typename T>
    [[nodiscard]] const T* as() const
    {
        return std::get_if<T>(&kind);
    }
    template <typename T>
    [[nodiscard]] bool is() const
    {
        return std::holds_alternative<T>(kind);
    }
    friend bool operator==(const PosHubEvent&, const PosHubEvent&) = default;
};

} // namespace pos
