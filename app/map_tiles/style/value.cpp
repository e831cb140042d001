/*
 * Stores keyed entries in flat lists and adds a hash once a list grows, so short lists are scanned
 * and long ones looked up. `insert` and `insertOrAssign` replace what a known key holds and append
 * a new key at the end. Whether the hash is empty decides which mode runs, so the switch has to
 * copy every listed key into it in one go. `ValueKeyHash` must agree with `strictlyEquals`: equal
 * keys need equal hashes.
 */
#include "map_tiles/style/value.h"

#include <bit>

namespace maps {

ValueMap::ValueMap(std::vector<Entry> entries)
{
    m_entries.reserve(entries.size());
    // Going through `insert` merges duplicates: a=1, b=2, a=3 becomes a=3, b=2.
    for (auto& [key, value] : entries)
        insert(key, std::move(value));
}

void ValueMap::insert(const QString& key, Value value)
{
    if (!m_index.isEmpty()) {
        const auto it = m_index.constFind(key);
        if (it != m_index.constEnd()) {
            m_entries[*it].second = std::move(value);
            return;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return;
    }
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
    // Keys arrive one at a time, so this size cannot be skipped. The index holds places, not
    // pointers, and stays valid when the vector reallocates.
    if (m_entries.size() == kIndexedFrom) {
        m_index.reserve(qsizetype(kIndexedFrom) * 2);
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, i);
    }
}

bool operator==(const ValueMap& a, const ValueMap& b)
{
    if (a.m_entries.size() != b.m_entries.size())
        return false;
    for (std::size_t i = 0; i < a.m_entries.size(); ++i) {
        if (a.m_entries[i].first != b.m_entries[i].first || !a.m_entries[i].second.strictlyEquals(b.m_entries[i].second))
            return false;
    }
    return true;
}

const ValueMap& ValueMap::emptyMap()
{
    static const ValueMap empty;
    return empty;
}

void KeyIndex::insertOrAssign(Value key, int slot)
{
    if (!m_hashed.empty()) {
        // From here on `find` reads the hash alone; the list still gets new keys because `size()`
        // counts them.
        const auto [it, added] = m_hashed.insert_or_assign(key, slot);
        if (added)
            m_entries.emplace_back(std::move(key), slot);
        return;
    }
    for (auto& entry : m_entries) {
        if (entry.first.strictlyEquals(key)) {
            entry.second = slot;
            // `find` looks for text keys in `m_texts`, so that copy needs the new slot too.
            if (key.isText()) {
                for (auto& text : m_texts) {
                    if (sameText(text.first, key.text()))
                        text.second = slot;
                }
            }
            return;
        }
    }
    if (key.isText())
        m_texts.emplace_back(key.text(), slot);
    m_entries.emplace_back(std::move(key), slot);
    if (m_entries.size() > kScanLimit) {
        for (const auto& [known, knownSlot] : m_entries)
            m_hashed.emplace(known, knownSlot);
        m_texts.clear(); // hashed from now on
    }
}

std::size_t ValueKeyHash::operator()(const Value& value) const noexcept
{
    switch (value.kind()) {
    case Value::Kind::Null:
        return 0;
    case Value::Kind::Boolean:
        return value.boolean() ? 1 : 2;
    case Value::Kind::Integer:
        return qHash(value.integer());
    case Value::Kind::Double:
        // +0.0 and -0.0 are equal, so they must hash alike; a normalised key of either is 0 anyway.
        return value.real() == 0 ? 0 : qHash(std::bit_cast<quint64>(value.real()));
    case Value::Kind::Text:
        return qHash(value.text());
    case Value::Kind::Color: {
        const Color& c = value.color();
        return qHashMulti(0, c.a, c.r, c.g, c.b);
    }
    case Value::Kind::Array:
    case Value::Kind::Object:
        // Arrays and objects are equal by identity, so the address is hashed and not the content.
        return qHash(value.instance());
    }
    return 0;
}

} // namespace maps
