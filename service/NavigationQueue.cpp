/*
 * Runs one page loader's navigations one at a time. request either starts a navigation at once or
 * queues it, complete or abandon frees the loader, and next then starts the front of the queue.
 * Only start sets m_current and builds the address, so a queued navigation's address function runs
 * only when that navigation begins.
 */
#include "service/NavigationQueue.h"

#include <algorithm>

namespace kova {

std::optional<NavigationQueue::Started> NavigationQueue::request(Navigation navigation)
{
    const bool search = navigation.purpose == NavigationPurpose::Search;
    if (!m_current)
        return start(std::move(navigation));
    // A newer search never waits behind an older one: start overwrites m_current, so the older
    // search is dropped without a completion being returned for it.
    if (search && m_current->purpose == NavigationPurpose::Search) {
        // The older search is given up. An account request that waited for it goes in its
        // place, and the newer search right behind it, with the account it brings.
        const auto account = std::find_if(m_waiting.begin(), m_waiting.end(), [](const Navigation& n) {
            return n.purpose == NavigationPurpose::AccountRequest;
        });
        if (account == m_waiting.end())
            return start(std::move(navigation));
        Navigation first = std::move(*account);
        m_waiting.erase(account);
        // For example, with search S1 running and [A, D] waiting, a new search S2 starts A and
        // leaves [S2, D]. S2's address is then built only after A completes.
        m_waiting.push_front(std::move(navigation));
        return start(std::move(first));
    }
    if (search)
        drop(NavigationPurpose::Search); // only the newest search is wanted
    m_waiting.push_back(std::move(navigation));
    return std::nullopt;
}

NavigationQueue::Navigation NavigationQueue::complete()
{
    // With nothing under way, complete returns a default Navigation, whose purpose None is read by
    // nobody.
    Navigation done = m_current ? std::move(*m_current) : Navigation{};
    m_current.reset();
    return done;
}

void NavigationQueue::abandon()
{
    m_current.reset();
}

std::optional<NavigationQueue::Started> NavigationQueue::next()
{
    // next never preempts a navigation: it starts nothing while one is current.
    if (m_current || m_waiting.empty())
        return std::nullopt;
    Navigation navigation = std::move(m_waiting.front());
    m_waiting.pop_front();
    return start(std::move(navigation));
}

int NavigationQueue::drop(NavigationPurpose purpose)
{
    // std::erase_if on a deque returns how many elements it removed.
    return static_cast<int>(
        std::erase_if(m_waiting, [purpose](const Navigation& n) { return n.purpose == purpose; }));
}

bool NavigationQueue::waiting(NavigationPurpose purpose) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(),
                       [purpose](const Navigation& n) { return n.purpose == purpose; });
}

NavigationQueue::Started NavigationQueue::start(Navigation navigation)
{
    const NavigationPurpose purpose = navigation.purpose;
    // A navigation without an address function starts with an empty url.
    const QString url = navigation.address ? navigation.address() : QString();
    m_current = std::move(navigation);
    return {purpose, url};
}

} // namespace kova
