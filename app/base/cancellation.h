#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace core {

class CancellationToken;
using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

/// A flag that a caller sets to say it no longer wants a result (an HTTP exchange, a map tile, a
/// stream). Work reads it at its check points or registers a callback to abort at once; nothing
/// resets it. Tokens live on the user-interface thread only.
class CancellationToken {
public:
    CancellationToken() = default;
    virtual ~CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    [[nodiscard]] static CancellationTokenPtr create();
    /// The shared token that is never cancelled; it stands in wherever a caller gives none.
    [[nodiscard]] static const CancellationTokenPtr& none();

    /// Sets the flag, calls the registered callbacks and answers true (the shared `none` token
    /// stays uncancelled and answers false).
    bool cancel();
    [[nodiscard]] virtual bool isCancelled() const { return m_cancelled; }

    /// Registers `fn`, called once when the token becomes cancelled (not when it already is: check
    /// `isCancelled` first). Returns a handle whose destruction unregisters it.
    [[nodiscard]] std::shared_ptr<void> onCancel(std::function<void()> fn);

protected:
    /// Calls and forgets every registered callback; one unregistered meanwhile is skipped.
    void notifyCancelled();

    bool m_cancelled = false;

private:
    using Callbacks = std::map<quint64, std::function<void()>>;

    bool m_isNone = false;
    quint64 m_nextCallback = 0;
    std::shared_ptr<Callbacks> m_callbacks = std::make_shared<Callbacks>();
};

/// The token of shared work: cancelled when its own flag is set, or when it holds at least one
/// member and every member counts as cancelled. Its callbacks run when the last member cancels.
class JoinedCancellationToken final : public CancellationToken {
public:
    [[nodiscard]] static std::shared_ptr<JoinedCancellationToken> create();

    /// Adds a waiter's token; a missing one counts as `none`, which keeps the work alive.
    void add(CancellationTokenPtr member);
    [[nodiscard]] bool isCancelled() const override;
    [[nodiscard]] std::size_t memberCount() const { return m_members.size(); }

private:
    std::vector<CancellationTokenPtr> m_members;
    std::vector<std::shared_ptr<void>> m_memberHooks;
};

/// Reads a possibly missing token: a missing token is never cancelled.
[[nodiscard]] inline bool isCancelled(const CancellationTokenPtr& token)
{
    return token && token->isCancelled();
}

} // namespace core
