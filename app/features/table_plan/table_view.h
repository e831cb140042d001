#pragma once

// What the table plan knows about one table at one moment: its open checks and occupancy
// entries, guests, minutes occupied, whether it went quiet (idle), ready lines and a requested
// bill; and from these its status chip, colours, facts line and accessible label. A plain value
// computed from the store on every drawing of the plan; never stored or sent.

#include "pos/client/pos_store.h"
#include "pos/models/check.h"
#include "pos/models/config.h"
#include "pos/widgets/floor_drawing.h"
#include "ui/icons.h"
#include "ui/status.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace features::table_plan {

/// The state colours of the table plan.
namespace tableColours {
inline const QColor freeBorder {0xCB, 0xD5, 0xD0};
inline const QColor freeFill {Qt::white};
inline const QColor billBorder {0xA3, 0x5F, 0x00};
inline const QColor billFill {0xFF, 0xF3, 0xDD};
inline const QColor busyBorder {0x0B, 0x7A, 0x57};
inline const QColor busyFill {0xE6, 0xF3, 0xEE};
inline const QColor idle {0xB4, 0x2E, 0x2E};
inline const QColor busyChair {0xCB, 0xD5, 0xD0};
inline const QColor freeChair {0xE3, 0xE8, 0xE5};
inline const QColor ready {0x12, 0x7A, 0x45};
inline const QColor badge {0x0F, 0x1F, 0x1B};
inline const QColor nameFree {0x5F, 0x6F, 0x69};
inline const QColor nameBusy {0x13, 0x20, 0x1C};
} // namespace tableColours

/// A table's status: label, tone and icon.
struct TableStatus {
    QString label;
    ui::StatusTone tone = ui::StatusTone::neutral;
    ui::Icon icon = ui::Icon::none;
    friend bool operator==(const TableStatus&, const TableStatus&) = default;
};

/// The minutes after the last activity at which an open check makes its table idle.
inline constexpr qint64 kTableIdleMinutes = 30;

struct TableView {
    pos::PosTable table;
    QString areaName;
    QList<pos::PosCheck> checks; // open checks of the table, by number
    QList<pos::PosCheckOccupancy> occupancy; // open entries known only in summary, by number
    qint64 minutes = 0;
    bool idle = false;

    /// Reads the store through its table queries and its hub clock. Occupancy entries of checks
    /// the store holds in full are the same checks and are not counted twice.
    static TableView of(const pos::client::PosStore& store, const pos::PosTable& table, const QString& areaName);

    [[nodiscard]] bool free() const { return checks.isEmpty() && occupancy.isEmpty(); }
    [[nodiscard]] bool occupancyOnly() const { return checks.isEmpty() && !occupancy.isEmpty(); }
    [[nodiscard]] qint64 entryCount() const { return checks.size() + occupancy.size(); }
    [[nodiscard]] qint64 totalKurus() const;
    [[nodiscard]] qint64 guests() const;
    [[nodiscard]] std::optional<QString> waiterName() const;
    [[nodiscard]] bool hasReady() const;
    [[nodiscard]] bool billRequested() const;
    [[nodiscard]] TableStatus status() const;
    /// "{guests} kişi" and "{minutes} dk" joined by " · " (each when it applies).
    [[nodiscard]] QString facts() const;
    [[nodiscard]] QString semanticsLabel() const;
    /// (border, fill) by state: free, bill requested, any other occupied table.
    [[nodiscard]] std::pair<QColor, QColor> colours() const;
    /// The drawing style on the floor: red and wider border when idle.
    [[nodiscard]] pos::kit::FloorTableStyle style() const;
};

} // namespace features::table_plan
