#pragma once

#include <memory>
#include <vector>

namespace maps {

class CancellationToken;
using CancellationTokenPtr = std::shared_ptr<CancellationToken>;

/// A flag that a caller sets to say it no longer wants a result. Work reads it only at its check
/// points; nothing resets it. Tokens live on the user-interface thread only.
class CancellationToken {
public:
    CancellationToken() = default;
    virtual ~CancellationToken() = default;
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    [[nodiscard]] static CancellationTokenPtr create();
    /// The shared token that is never cancelled; it stands in wherever a caller gives none.
    [[nodiscard]] static const CancellationTokenPtr& none();

    /// Sets the flag and answers true (the shared `none` token stays uncancelled and answers false).
    bool cancel();
    [[nodiscard]] virtual bool isCancelled() const { return m_cancelled; }

protected:
    bool m_cancelled = false;

private:
    bool m_isNone = false;
};

/// The token of shared work: cancelled when its own flag is set, or when it holds at least one
/// member and every member counts as cancelled.
class JoinedCancellationToken final : public CancellationToken {
public:
    [[nodiscard]] static std::shared_ptr<JoinedCancellationToken> create();

    /// Adds a waiter's token; a missing one counts as `none`, which keeps the work alive.
    void add(CancellationTokenPtr member);
    [[nodiscard]] bool isCancelled() const override;
    [[nodiscard]] std::size_t memberCount() const { return m_members.size(); }

private:
    std::vector<CancellationTokenPtr> m_members;
};

/// Reads a possibly missing token: a missing token is never cancelled.
[[nodiscard]] inline bool isCancelled(const CancellationTokenPtr& token)
{
    return token && token->isCancelled();
}

} // namespace maps
