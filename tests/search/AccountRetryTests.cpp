// When the account is asked for again: the retry against a real navigation queue.
#include "search/AccountRetry.h"
#include "service/NavigationQueue.h"

#include <gtest/gtest.h>

using namespace kova;

namespace {

class Retry : public ::testing::Test {
protected:
    bool haveAccount = false;
    NavigationQueue queue;
    int requests = 0;
    AccountRetry retry{
        queue, [this] { return haveAccount; },
        [this] {
            ++requests;
            queue.request({NavigationPurpose::AccountRequest, [] { return QStringLiteral("acc"); }});
        }};

    static NavigationQueue::Navigation search()
    {
        return {NavigationPurpose::Search, [] { return QStringLiteral("s"); }};
    }
};

TEST_F(Retry, OneAccountRequestAtATimeAndOnlyWithoutAnAccount)
{
    // A search loading: the account request waits behind it, and no second one is queued.
    queue.request(search());
    EXPECT_TRUE(retry.requestIfDue());
    EXPECT_FALSE(retry.requestIfDue());
    EXPECT_EQ(queue.waitingCount(), 1);
    queue.complete();
    ASSERT_TRUE(queue.next());
    EXPECT_EQ(queue.current(), NavigationPurpose::AccountRequest);
    EXPECT_FALSE(retry.requestIfDue()); // loading
    queue.complete();
    EXPECT_TRUE(retry.requestIfDue()); // it failed: the next action asks again
    EXPECT_EQ(requests, 2);

    queue.complete();
    haveAccount = true;
    EXPECT_FALSE(retry.requestIfDue());
    EXPECT_FALSE(AccountRetry::due(true, NavigationQueue()));
    EXPECT_TRUE(AccountRetry::due(false, NavigationQueue()));
}

} // namespace
