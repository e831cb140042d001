/*
 * Makes UUID texts of versions 7 and 4 and remembers, in memory and up to a fixed capacity, the
 * ids from newPosId that no payload has claimed yet. takeFreshPosIds claims those it finds in a
 * payload, and maskPosIds can then replace them with their list positions, so payloads that differ
 * only in fresh ids come out alike. The version 7 clock state and the unsent ids are process-wide,
 * each behind its own mutex.
 */
#include "pos/models/ids.h"

#include "base/clock.h"
#include "base/json.h"

#include <QHash>
#include <QRandomGenerator>

#include <array>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace pos {

namespace {

// Sixteen bytes give 32 lower-case digits, and hyphens before bytes 4, 6, 8 and 10 make the
// 8-4-4-4-12 form of 36 characters.
QString canonical(const std::array<std::uint8_t, 16>& bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QString text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += QLatin1Char('-');
        text += QLatin1Char(kHex[bytes[i] >> 4]);
        text += QLatin1Char(kHex[bytes[i] & 0x0F]);
    }
    return text;
}

// Overwrites bytes 8 to 15; fixing the top two bits of byte 8 leaves 62 random bits.
void putRandomTail(std::array<std::uint8_t, 16>& bytes)
{
    const quint64 random = QRandomGenerator::system()->generate64();
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(8 + i)] = std::uint8_t(random >> (56 - 8 * i));
    bytes[8] = std::uint8_t((bytes[8] & 0x3F) | 0x80); // variant 10
}

// Time order within one process: identifiers of the same millisecond share the timestamp and
// take the next value of a 12-bit counter (started at a random point in its lower half), and an
// exhausted counter borrows the next millisecond. A clock that steps back by more than a second
// is followed instead, so a corrected clock does not freeze the timestamps.
struct V7State {
    std::mutex mutex;
    // -1 means that no id has been made yet.
    qint64 lastMs = -1;
    quint32 counter = 0;
};

V7State& v7State()
{
    static V7State state;
    return state;
}

// A list in insertion order plus a hash from id to list position, so taking an id needs no search
// through the list. Both must hold the same ids. It does no locking; callers hold unsentMutex.
class UnsentIds {
public:
    void insert(const QString& id)
    {
        if (m_index.contains(id))
            return;
        m_order.push_back(id);
        m_index.insert(id, std::prev(m_order.end()));
        // Drops the oldest ids once over capacity; a dropped id is no longer reported as unsent or
        // found in a payload.
        while (qsizetype(m_order.size()) > kUnsentPosIdCapacity) {
            m_index.remove(m_order.front());
            m_order.pop_front();
        }
    }
    bool take(const QString& id)
    {
        const auto found = m_index.constFind(id);
        if (found == m_index.constEnd())
            return false;
        // The list entry goes first, because its iterator is read from the hash entry erased next.
        m_order.erase(found.value());
        m_index.erase(found);
        return true;
    }
    bool contains(const QString& id) const { return m_index.contains(id); }
    qsizetype size() const { return qsizetype(m_order.size()); }

private:
    std::list<QString> m_order;
    QHash<QString, std::list<QString>::iterator> m_index;
};

// Touched from the user-interface thread only, but a lock costs nothing next to making an id.
std::mutex& unsentMutex()
{
    static std::mutex mutex;
    return mutex;
}

UnsentIds& unsent()
{
    static UnsentIds ids;
    return ids;
}

// Needs unsentMutex held. Only whole string values are matched, not object keys. Taking an id
// removes it, so one that occurs twice is listed once, at its first place.
void walkFresh(const Json& value, QStringList& found)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const QString text = QString::fromStdString(value.get_ref<const std::string&>());
        if (unsent().take(text))
            found.push_back(text);
        break;
    }
    case Json::value_t::object:
    case Json::value_t::array:
        for (const auto& element : value)
            walkFresh(element, found);
        break;
    default:
        break;
    }
}

void mask(Json& value, const std::unordered_map<std::string, int>& positions)
{
    switch (value.type()) {
    case Json::value_t::string: {
        const auto found = positions.find(value.get_ref<const std::string&>());
        if (found != positions.end())
            value = "#" + std::to_string(found->second);
        break;
    }
    case Json::value_t::object:
    case Json::value_t::array:
        for (auto& element : value)
            mask(element, positions);
        break;
    default:
        break;
    }
}

} // namespace

QString newUuidV7()
{
    qint64 ms = core::Clock::current().nowMs();
    quint32 counter = 0;
    {
        V7State& state = v7State();
        std::lock_guard lock(state.mutex);
        // With lastMs at 10000, a reading of 9000 keeps 10000 and advances the counter, while 8999
        // is followed.
        const bool steppedBack = ms < state.lastMs - 1000;
        if (state.lastMs >= 0 && ms <= state.lastMs && !steppedBack) {
            ms = state.lastMs;
            if (++state.counter > 0xFFF) {
                ++ms;
                // Restarting below 0x800 leaves at least 2048 further values before the next
                // overflow.
                state.counter = QRandomGenerator::system()->bounded(0x800u);
            }
        } else {
            state.counter = QRandomGenerator::system()->bounded(0x800u);
        }
        // Stores a borrowed millisecond too, so the next call continues from it while the clock is
        // still behind.
        state.lastMs = ms;
        counter = state.counter;
    }
    std::array<std::uint8_t, 16> bytes {};
    // The low 48 bits go out highest byte first, so the texts sort by time.
    const auto unixMs = static_cast<quint64>(ms) & 0xFFFFFFFFFFFFull;
    for (int i = 0; i < 6; ++i)
        bytes[std::size_t(i)] = std::uint8_t(unixMs >> (40 - 8 * i));
    // Version 7 and the counter's top four bits share this byte: counter 0xABC gives 0x7A, then
    // 0xBC.
    bytes[6] = std::uint8_t(0x70 | ((counter >> 8) & 0x0F));
    bytes[7] = std::uint8_t(counter & 0xFF);
    putRandomTail(bytes);
    return canonical(bytes);
}

QString newUuidV4()
{
    std::array<std::uint8_t, 16> bytes {};
    const quint64 high = QRandomGenerator::system()->generate64();
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(i)] = std::uint8_t(high >> (56 - 8 * i));
    bytes[6] = std::uint8_t((bytes[6] & 0x0F) | 0x40);
    putRandomTail(bytes);
    return canonical(bytes);
}

QString newPosId()
{
    // Made before locking, so the two mutexes are not held together.
    QString id = newUuidV7();
    std::lock_guard lock(unsentMutex());
    unsent().insert(id);
    return id;
}

QString newPosCommandId()
{
    // Not registered as unsent, so takeFreshPosIds does not report command ids.
    return newUuidV7();
}

QStringList takeFreshPosIds(const Json& payload)
{
    QStringList found;
    std::lock_guard lock(unsentMutex());
    // Claims the ids: a second call with the same payload finds none of them.
    walkFresh(payload, found);
    return found;
}

Json maskPosIds(Json payload, const QStringList& ids)
{
    if (ids.isEmpty())
        return payload;
    std::unordered_map<std::string, int> positions;
    for (int i = 0; i < ids.size(); ++i) {
        const std::string key = ids[i].toStdString();
        positions.emplace(key, i); // the first occurrence wins
    }
    mask(payload, positions);
    return payload;
}

bool isUnsentPosId(const QString& id)
{
    std::lock_guard lock(unsentMutex());
    return unsent().contains(id);
}

qsizetype unsentPosIdCount()
{
    std::lock_guard lock(unsentMutex());
    return unsent().size();
}

} // namespace pos
