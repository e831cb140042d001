#include "base/cancellation.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Cancellation, TokensStayCancelledAndJoinedTokensNeedEveryMember)
{
    auto a = core::CancellationToken::create();
    EXPECT_TRUE(a->cancel());
    EXPECT_TRUE(a->isCancelled());
    EXPECT_FALSE(core::CancellationToken::none()->cancel());
    EXPECT_FALSE(core::CancellationToken::none()->isCancelled());

    auto joined = core::JoinedCancellationToken::create();
    EXPECT_FALSE(joined->isCancelled()); // no members yet
    auto b = core::CancellationToken::create();
    auto c = core::CancellationToken::create();
    joined->add(b);
    joined->add(c);
    b->cancel();
    EXPECT_FALSE(joined->isCancelled());
    c->cancel();
    EXPECT_TRUE(joined->isCancelled());
    joined->add(nullptr); // a caller without a token keeps it alive
    EXPECT_FALSE(joined->isCancelled());

    auto outer = core::JoinedCancellationToken::create();
    auto inner = core::JoinedCancellationToken::create();
    inner->add(a);
    outer->add(inner);
    EXPECT_TRUE(outer->isCancelled());
    auto own = core::JoinedCancellationToken::create();
    own->add(nullptr);
    own->cancel();
    EXPECT_TRUE(own->isCancelled());
}

TEST(Cancellation, CallbacksRunOnceAndUnregisterWithTheirHandle)
{
    auto token = core::CancellationToken::create();
    std::vector<int> calls;
    auto first = token->onCancel([&] { calls.push_back(1); });
    auto dropped = token->onCancel([&] { calls.push_back(2); });
    auto third = token->onCancel([&] { calls.push_back(3); });
    dropped.reset();
    token->cancel();
    token->cancel();
    EXPECT_EQ(calls, (std::vector<int> {1, 3}));
    // A callback registered on a token already cancelled is not called: callers check first.
    auto late = token->onCancel([&] { calls.push_back(4); });
    EXPECT_EQ(calls.size(), 2u);
    // The `none` token keeps nothing it would never call.
    EXPECT_EQ(core::CancellationToken::none()->onCancel([&] { calls.push_back(5); }), nullptr);
    // A handle outliving its token is harmless.
    auto shortLived = core::CancellationToken::create();
    auto orphan = shortLived->onCancel([] {});
    shortLived.reset();
    orphan.reset();
}

TEST(Cancellation, CallbackMayDropAnotherCallbackOrTheTokenItself)
{
    auto token = core::CancellationToken::create();
    std::vector<int> calls;
    std::shared_ptr<void> second;
    auto first = token->onCancel([&] {
        calls.push_back(1);
        second.reset();
    });
    second = token->onCancel([&] { calls.push_back(2); });
    auto* raw = token.get();
    auto last = token->onCancel([&] {
        calls.push_back(3);
        token.reset(); // the owner lets go of the token while it is calling back
    });
    raw->cancel();
    EXPECT_EQ(calls, (std::vector<int> {1, 3}));
    EXPECT_EQ(token, nullptr);
}

TEST(Cancellation, JoinedTokenCallsBackWhenItsLastMemberCancels)
{
    struct Case {
        const char* name;
        int members; ///< tokens joined
        bool callerWithoutToken; ///< a caller that gave no token joins as well
        int cancelled; ///< how many of the tokens cancel
        bool ownCancel;
        bool expectCalled;
    };
    const Case cases[] = {
        {"one of two", 2, false, 1, false, false},
        {"all of two", 2, false, 2, false, true},
        {"all but a caller without token", 2, true, 2, false, false},
        {"own flag", 2, false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto joined = core::JoinedCancellationToken::create();
        std::vector<core::CancellationTokenPtr> members;
        for (int i = 0; i < c.members; ++i)
            members.push_back(core::CancellationToken::create());
        for (const auto& m : members)
            joined->add(m);
        if (c.callerWithoutToken)
            joined->add(nullptr);
        int called = 0;
        auto hook = joined->onCancel([&] { ++called; });
        for (int i = 0; i < c.cancelled; ++i)
            members[i]->cancel();
        if (c.ownCancel)
            joined->cancel();
        EXPECT_EQ(called, c.expectCalled ? 1 : 0);
        EXPECT_EQ(joined->isCancelled(), c.expectCalled);
    }

    // Nested joins pass the call on; a joined token dropped before its members cancel is harmless.
    auto leaf = core::CancellationToken::create();
    auto inner = core::JoinedCancellationToken::create();
    inner->add(leaf);
    auto outer = core::JoinedCancellationToken::create();
    outer->add(inner);
    int outerCalls = 0;
    auto outerHook = outer->onCancel([&] { ++outerCalls; });
    auto gone = core::JoinedCancellationToken::create();
    gone->add(leaf);
    gone.reset();
    leaf->cancel();
    EXPECT_EQ(outerCalls, 1);
}
