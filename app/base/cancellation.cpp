#include "base/cancellation.h"

#include <algorithm>

namespace core {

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
    const bool first = !m_cancelled;
    m_cancelled = true;
    if (first)
        notifyCancelled();
    return true;
}

std::shared_ptr<void> CancellationToken::onCancel(std::function<void()> fn)
{
    // The shared `none` token never fires: keeping callbacks there would only pile them up.
    if (m_isNone)
        return {};
    const quint64 id = ++m_nextCallback;
    m_callbacks->emplace(id, std::move(fn));
    std::weak_ptr<Callbacks> weak = m_callbacks;
    return std::shared_ptr<void>(nullptr, [weak, id](void*) {
        if (auto callbacks = weak.lock())
            callbacks->erase(id);
    });
}

void CancellationToken::notifyCancelled()
{
    // A callback may end the token's owner or unregister another callback: hold the table and
    // take each entry out before calling it.
    const std::shared_ptr<Callbacks> callbacks = m_callbacks;
    while (!callbacks->empty()) {
        auto entry = callbacks->extract(callbacks->begin());
        entry.mapped()();
    }
}

std::shared_ptr<JoinedCancellationToken> JoinedCancellationToken::create()
{
    return std::make_shared<JoinedCancellationToken>();
}

void JoinedCancellationToken::add(CancellationTokenPtr member)
{
    if (!member)
        member = CancellationToken::none();
    // The hook lives in this token, so `this` outlives every call of it.
    m_memberHooks.push_back(member->onCancel([this] {
        if (isCancelled())
            notifyCancelled();
    }));
    m_members.push_back(std::move(member));
}

bool JoinedCancellationToken::isCancelled() const
{
    if (m_cancelled)
        return true;
    return !m_members.empty() && std::all_of(m_members.begin(), m_members.end(), [](const CancellationTokenPtr& m) { return m->isCancelled(); });
}

} // namespace core
