#pragma once

#include "base/async.h"
#include "map_tiles/core/cancellation.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <unordered_map>

namespace maps {

/// Joins concurrent requests for one key into one operation. Each flight runs on a joined token
/// that counts as cancelled only when every caller that joined it has cancelled; a caller without
/// a token keeps the flight alive. The table entry goes when the operation ends, so the next
/// request for the key starts afresh.
template<typename Key, typename Value, typename Hash = std::hash<Key>>
class SingleFlight {
public:
    using Operation = std::function<QCoro::Task<Value>(std::shared_ptr<JoinedCancellationToken>)>;

    SingleFlight() = default;
    SingleFlight(const SingleFlight&) = delete;
    SingleFlight& operator=(const SingleFlight&) = delete;

    /// The outcome of the flight for `key`, starting `operation` when none is running. Errors of
    /// the operation reach every caller.
    QCoro::Task<Value> run(const Key& key, Operation operation, CancellationTokenPtr cancellation = nullptr)
    {
        auto it = m_flights.find(key);
        if (it != m_flights.end()) {
            it->second.token->add(std::move(cancellation));
            return it->second.result.task();
        }
        auto token = JoinedCancellationToken::create();
        token->add(std::move(cancellation));
        const quint64 id = ++m_lastId;
        // The entry is in the table before the operation starts: an operation that finishes
        // without suspending removes it again at once.
        m_flights.emplace(key, Flight {id, token, {}});
        auto result = core::SharedResult<Value>::start(finish(m_alive, this, key, id, operation(token)));
        auto entry = m_flights.find(key);
        if (entry != m_flights.end() && entry->second.id == id)
            entry->second.result = result;
        return result.task();
    }

    /// Forgets every flight; callers already waiting still get their flight's outcome.
    void clear() { m_flights.clear(); }

    [[nodiscard]] bool isRunning(const Key& key) const { return m_flights.count(key) != 0; }
    [[nodiscard]] std::size_t size() const { return m_flights.size(); }

private:
    struct Flight {
        quint64 id;
        std::shared_ptr<JoinedCancellationToken> token;
        core::SharedResult<Value> result;
    };

    static QCoro::Task<Value> finish(std::weak_ptr<char> alive, SingleFlight* self, Key key, quint64 id, QCoro::Task<Value> work)
    {
        try {
            Value value = co_await std::move(work);
            forget(alive, self, key, id);
            co_return value;
        } catch (...) {
            forget(alive, self, key, id);
            throw;
        }
    }

    static void forget(const std::weak_ptr<char>& alive, SingleFlight* self, const Key& key, quint64 id)
    {
        if (alive.expired())
            return;
        auto it = self->m_flights.find(key);
        if (it != self->m_flights.end() && it->second.id == id)
            self->m_flights.erase(it);
    }

    std::unordered_map<Key, Flight, Hash> m_flights;
    quint64 m_lastId = 0;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace maps
