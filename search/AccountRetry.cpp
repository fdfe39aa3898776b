/*
 * Asks for an account on a timer. missing or failed starts the timer, and each timeout calls
 * requestIfDue, which queues a request only when no account is stored and none is loading or
 * waiting. stored stops the timer and clears the failure flag.
 */
#include "search/AccountRetry.h"

#include "service/NavigationQueue.h"

namespace kova {

AccountRetry::AccountRetry(const NavigationQueue& queue, std::function<bool()> haveAccount,
                           std::function<void()> queueRequest)
    : m_queue(queue), m_haveAccount(std::move(haveAccount)), m_queueRequest(std::move(queueRequest))
{
    m_timer.setInterval(DefaultInterval);
    // The timer is the connection's context object, and it keeps firing at the interval until
    // stored stops it.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { requestIfDue(); });
}

bool AccountRetry::due(bool haveAccount, const NavigationQueue& queue)
{
    return !haveAccount && queue.current() != NavigationPurpose::AccountRequest &&
           !queue.waiting(NavigationPurpose::AccountRequest);
}

bool AccountRetry::requestIfDue()
{
    if (!due(m_haveAccount(), m_queue))
        return false;
    m_queueRequest();
    return true;
}

void AccountRetry::missing()
{
    // QTimer::start would restart a running timer and push its next timeout back, so a repeated
    // call keeps the running schedule.
    if (!m_timer.isActive())
        m_timer.start();
}

void AccountRetry::failed()
{
    m_failed = true;
    missing();
}

void AccountRetry::stored()
{
    m_failed = false;
    m_timer.stop();
}

} // namespace kova
