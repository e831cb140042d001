/*
 * Keeps one process-wide list of shell entries, at most one per id, that glyph lookup reads too,
 * and lets an AddedDestination object hold a domain destination and its entry together for its
 * lifetime.
 */
#include "widgets/shell_destination.h"

#include <algorithm>

namespace widgets {

DestinationRegistry& DestinationRegistry::instance()
{
    static DestinationRegistry registry;
    return registry;
}

void DestinationRegistry::add(ShellDestinationEntry entry)
{
    for (ShellDestinationEntry& known : m_entries) {
        if (known.id == entry.id) {
            known = std::move(entry);
            return;
        }
    }
    m_entries.push_back(std::move(entry));
}

void DestinationRegistry::remove(domain::ShellDestination d)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [d](const auto& entry) { return entry.id == d; }), m_entries.end());
}

// The pointer leads into the vector, so a later add or remove may leave it dangling.
const ShellDestinationEntry* DestinationRegistry::find(domain::ShellDestination d) const
{
    for (const ShellDestinationEntry& entry : m_entries) {
        if (entry.id == d)
            return &entry;
    }
    return nullptr;
}

AddedDestination::AddedDestination(domain::DestinationFacts facts, ShellDestinationEntry entry)
    : m_id(domain::addDestination(std::move(facts)))
{
    entry.id = m_id;
    DestinationRegistry::instance().add(std::move(entry));
}

AddedDestination::~AddedDestination()
{
    // Undone in reverse order of the constructor: the entry goes first, then the domain's id.
    DestinationRegistry::instance().remove(m_id);
    domain::removeDestination(m_id);
}

} // namespace widgets
