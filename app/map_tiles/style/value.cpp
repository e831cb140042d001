#include "map_tiles/style/value.h"

#include <bit>

namespace maps {

bool Value::strictlyEquals(const Value& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::Null:
        return true;
    case Kind::Boolean:
        return m_scalar.boolean == other.m_scalar.boolean;
    case Kind::Integer:
        return m_scalar.integer == other.m_scalar.integer;
    case Kind::Double:
        return m_scalar.real == other.m_scalar.real;
    case Kind::Text:
        return m_text == other.m_text;
    case Kind::Color:
        return m_scalar.color == other.m_scalar.color;
    case Kind::Array:
    case Kind::Object:
        return m_shared == other.m_shared;
    }
    return false;
}

ValueMap::ValueMap(std::vector<Entry> entries)
{
    m_entries.reserve(entries.size());
    for (auto& [key, value] : entries)
        insert(key, std::move(value));
}

void ValueMap::insert(const QString& key, Value value)
{
    for (auto& entry : m_entries) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    m_entries.emplace_back(key, std::move(value));
}

const Value* ValueMap::find(const QString& key) const
{
    for (const auto& entry : m_entries) {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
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
        return qHash(value.instance());
    }
    return 0;
}

} // namespace maps
