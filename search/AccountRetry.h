#pragma once

#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kova {

class NavigationQueue;

// Asks the service for an account again while none is stored, so that a first start
// without the service gets one as soon as the service answers: before a search or a
// favorite action, and every interval meanwhile. The request goes on the main loader's
// queue, never more than one waiting or loading at a time.
class AccountRetry {
public:
    static constexpr std::chrono::milliseconds DefaultInterval = std::chrono::minutes(5);

    // `haveAccount` tells whether an account is stored; `queueRequest` puts an account
    // request on the loader's queue.
    AccountRetry(const NavigationQueue& queue, std::function<bool()> haveAccount,
                 std::function<void()> queueRequest);

    // Whether an account request is to go on the queue now: no account, and no account
    // request waiting or loading.
    static bool due(bool haveAccount, const NavigationQueue& queue);
    // Queues an account request when one is due; true when it did.
    bool requestIfDue();

    // No account is stored: the interval's requests run until one is.
    void missing();
    // An account request ended without an account.
    void failed();
    // An account is stored: nothing more is asked.
    void stored();

    // A request failed and no account came since: what the user has to be told.
    bool hasFailed() const { return m_failed; }
    bool scheduled() const { return m_timer.isActive(); }
    // From the next request of the interval on (for tests).
    void setInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

private:
    const NavigationQueue& m_queue;
    std::function<bool()> m_haveAccount;
    std::function<void()> m_queueRequest;
    QTimer m_timer;
    bool m_failed = false;
};

// What the status bar says for a while when an account request has failed.
inline const QString AccountRetryText = QStringLiteral("未能取得用户帐号，稍后自动重试");

} // namespace kova
