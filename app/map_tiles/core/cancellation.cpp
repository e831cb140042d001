/*
 * Implements cancellation by polling: a plain token reports its flag, and a joined token combines
 * its own flag with its members' state. That state is worked out at each query, so cancelling a
 * member needs no notification.
 */
#include "map_tiles/core/cancellation.h"

#include <algorithm>

namespace maps {

CancellationTokenPtr CancellationToken::create()
{
    return std::make_shared<CancellationToken>();
}

const CancellationTokenPtr& CancellationToken::none()
{
    static const CancellationTokenPtr token = [] {
        auto made = std::make_shared<CancellationToken>();
        made->m_isNone = true;
        return made;
    }();
    return token;
}

bool CancellationToken::cancel()
{
    if (m_isNone)
        return false;
    m_cancelled = true;
    return true;
}

std::shared_ptr<JoinedCancellationToken> JoinedCancellationToken::create()
{
    return std::make_shared<JoinedCancellationToken>();
}

void JoinedCancellationToken::add(CancellationTokenPtr member)
{
    m_members.push_back(member ? std::move(member) : CancellationToken::none());
}

bool JoinedCancellationToken::isCancelled() const
{
    if (m_cancelled)
        return true;
    // all_of is true for an empty list, so without the first test a memberless token would count
    // as cancelled.
    return !m_members.empty()
        && std::all_of(m_members.begin(), m_members.end(), [](const CancellationTokenPtr& m) { return m->isCancelled(); });
}

} // namespace maps
