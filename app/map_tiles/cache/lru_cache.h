#pragma once

#include <QtGlobal>

#include <functional>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace maps {

/// A least-recently-used map bounded by an entry count and optionally by a cost budget. Entries
/// that the cache drops or replaces on its own go to `onEvict`. The cost limit never drops the
/// last entry: a single value costlier than the whole budget stays until something newer arrives.
template <typename K, typename V, typename Hash = std::hash<K>>
class LruCache {
public:
    using CostOf = std::function<qint64(const V&)>;
    using OnEvict = std::function<void(const K&, const V&)>;

    explicit LruCache(int maxEntries, CostOf costOf = {}, std::optional<qint64> maxCost = std::nullopt, OnEvict onEvict = {})
        : m_maxEntries(std::max(0, maxEntries))
        , m_costOf(std::move(costOf))
        , m_maxCost(maxCost)
        , m_onEvict(std::move(onEvict))
    {
    }
    LruCache(const LruCache&) = delete;
    LruCache& operator=(const LruCache&) = delete;

    /// The value, which becomes the most recent; none when absent.
    std::optional<V> get(const K& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        m_entries.splice(m_entries.end(), m_entries, it->second);
        return it->second->second;
    }

    /// The value without touching the recency order.
    [[nodiscard]] std::optional<V> peek(const K& key) const
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        return it->second->second;
    }

    [[nodiscard]] bool contains(const K& key) const { return m_index.count(key) != 0; }

    void put(const K& key, V value)
    {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            auto entry = it->second;
            std::pair<K, V> old = std::move(*entry);
            m_entries.erase(entry);
            m_index.erase(it);
            m_totalCost -= costOf(old.second);
            if (m_onEvict && !sameObject(old.second, value))
                m_onEvict(old.first, old.second);
        }
        m_totalCost += costOf(value);
        m_entries.emplace_back(key, std::move(value));
        m_index[key] = std::prev(m_entries.end());
        shrink();
    }

    /// Takes the entry out without `onEvict`: the caller now holds the value.
    std::optional<V> remove(const K& key)
    {
        auto it = m_index.find(key);
        if (it == m_index.end())
            return std::nullopt;
        V value = std::move(it->second->second);
        m_entries.erase(it->second);
        m_index.erase(it);
        m_totalCost -= costOf(value);
        return value;
    }

    /// Empties the cache (the total is 0 first), then evicts every entry, least recent first.
    void clear()
    {
        auto entries = std::move(m_entries);
        m_entries.clear();
        m_index.clear();
        m_totalCost = 0;
        if (m_onEvict) {
            for (const auto& entry : entries)
                m_onEvict(entry.first, entry.second);
        }
    }

    /// Drops, least recent first, every entry that passes `test`, calling `onEvict` for each.
    void removeWhere(const std::function<bool(const K&, const V&)>& test)
    {
        std::vector<K> doomed;
        for (const auto& entry : m_entries) {
            if (test(entry.first, entry.second))
                doomed.push_back(entry.first);
        }
        for (const K& key : doomed) {
            if (auto value = remove(key); value && m_onEvict)
                m_onEvict(key, *value);
        }
    }

    void setMaxCost(std::optional<qint64> budget)
    {
        m_maxCost = budget;
        shrink();
    }

    [[nodiscard]] int size() const { return int(m_entries.size()); }
    [[nodiscard]] qint64 totalCost() const { return m_totalCost; }
    [[nodiscard]] int maxEntries() const { return m_maxEntries; }
    [[nodiscard]] std::optional<qint64> maxCost() const { return m_maxCost; }
    /// Keys from least to most recent.
    [[nodiscard]] std::vector<K> keys() const
    {
        std::vector<K> out;
        for (const auto& entry : m_entries)
            out.push_back(entry.first);
        return out;
    }

    /// The cache's `get` as a lookup function.
    [[nodiscard]] std::function<std::optional<V>(const K&)> lookup()
    {
        return [this](const K& key) { return get(key); };
    }

private:
    qint64 costOf(const V& value) const { return m_costOf ? m_costOf(value) : 0; }

    static bool sameObject(const V& a, const V& b)
    {
        if constexpr (requires { a.get() == b.get(); })
            return a.get() == b.get(); // shared handles: the very same object
        else if constexpr (requires { a.isSharedWith(b); })
            return a.isSharedWith(b);
        else if constexpr (requires { a.cacheKey() == b.cacheKey(); })
            return a.cacheKey() == b.cacheKey(); // QImage: the same shared image data
        else
            return &a == &b;
    }

    void shrink()
    {
        while (!m_entries.empty() && (int(m_entries.size()) > m_maxEntries || (m_maxCost && m_totalCost > *m_maxCost && m_entries.size() >= 2))) {
            std::pair<K, V> oldest = std::move(m_entries.front());
            m_index.erase(oldest.first);
            m_entries.pop_front();
            m_totalCost -= costOf(oldest.second);
            if (m_onEvict)
                m_onEvict(oldest.first, oldest.second);
        }
    }

    int m_maxEntries;
    CostOf m_costOf;
    std::optional<qint64> m_maxCost;
    OnEvict m_onEvict;
    std::list<std::pair<K, V>> m_entries;
    std::unordered_map<K, typename std::list<std::pair<K, V>>::iterator, Hash> m_index;
    qint64 m_totalCost = 0;
};

} // namespace maps
