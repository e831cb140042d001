#pragma once

// A page of the shell as its feature declares it: the rail's icon, how its page is made, the
// count on its entry and what the shell asks of the page while it is shown. Each feature folder
// has one registration file; the shell composes those and knows no page of its own.

#include "domain/shell_destinations.h"
#include "ui/status.h"
#include "widgets/shell_icons.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace core {
class Preferences;
} // namespace core

namespace cloud {
class Api;
class Workspace;
} // namespace cloud

namespace domain {
class DesktopUpdates;
} // namespace domain

namespace pos::client {
class PosStore;
} // namespace pos::client

namespace printing {
class ReceiptPrinting;
}

namespace widgets {

class ShellPages;

/// What the shell hands a destination to make its page and count its badge. What changes during
/// the session (the courier prefill, the one-shot requests to pages) is in `pages`, which
/// notifies its `changed()`.
struct DestinationContext {
    cloud::Api* api = nullptr;
    cloud::Workspace* workspace = nullptr;
    core::Preferences* preferences = nullptr;
    /// The update checker; none where the host has none.
    domain::DesktopUpdates* updates = nullptr;
    ShellPages* pages = nullptr;
    /// The store of the session's point-of-sale connection (or the one handed down); may be none.
    pos::client::PosStore* posStore = nullptr;
    /// The session's receipt printing; none on a host that prints no receipts.
    printing::ReceiptPrinting* receipts = nullptr;
    std::optional<QString> userId;
    /// Unsent message texts by conversation, shared by every messages view of the session.
    std::shared_ptr<std::map<QString, QString>> messageDrafts;
    /// Goes to another destination of the shell.
    std::function<void(domain::ShellDestination)> go;
    /// Whether the user may open a destination now, in the shell's current state.
    std::function<bool(domain::ShellDestination)> can;
    /// Whether the shell is open and shows the salon side now.
    std::function<bool()> salonShown;
};

struct ShellDestinationEntry {
    domain::ShellDestination id = domain::ShellDestination::settings;
    ShellGlyph icon = ShellGlyph::settings;
    /// Makes the page whenever the shell shows the destination anew.
    std::function<QWidget*(const DestinationContext&)> page;
    /// The count on the destination's entries (rail, bottom bar); none: never a badge.
    std::function<int(const DestinationContext&)> badge;
    ui::StatusTone badgeTone = ui::StatusTone::danger;
    /// The badge's tone where it follows what the count holds; none: `badgeTone`.
    std::function<ui::StatusTone(const DestinationContext&)> badgeToneOf;
    /// The destination chosen again while its page shows (`page` is the side's page holder).
    std::function<void(QWidget* page)> chosenAgain;
    /// Asked before the shown page is left or replaced; none: it is left at once.
    std::function<QCoro::Task<bool>(QWidget* page)> canLeave;
    /// What the feature runs beside its page for the whole session (toasts, watchers), on `shell`.
    std::function<void(QWidget* shell, const DestinationContext&)> attach;
};

/// The destinations of the program. The shell fills it once with the features' registrations;
/// a destination added later (a test, an optional module) shows in every shell built after.
class DestinationRegistry final {
public:
    static DestinationRegistry& instance();

    /// Adds `entry`, or replaces the entry with the same id.
    void add(ShellDestinationEntry entry);
    void remove(domain::ShellDestination d);
    [[nodiscard]] const ShellDestinationEntry* find(domain::ShellDestination d) const;
    [[nodiscard]] const std::vector<ShellDestinationEntry>& entries() const { return m_entries; }

private:
    std::vector<ShellDestinationEntry> m_entries;
};

/// A page added beyond the built-in ones for as long as the object lives.
class AddedDestination final {
public:
    AddedDestination(domain::DestinationFacts facts, ShellDestinationEntry entry);
    ~AddedDestination();
    AddedDestination(const AddedDestination&) = delete;
    AddedDestination& operator=(const AddedDestination&) = delete;
    [[nodiscard]] domain::ShellDestination id() const { return m_id; }

private:
    domain::ShellDestination m_id;
};

} // namespace widgets
