#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Concurrency/MainThreadAwait.h"
#include "Platform/Concurrency/Task.h"
#include "Services/HelperClient/HelperLink.h"
#include "Services/HelperClient/HelperProxy.h"

namespace pelmox {

class HelperManager;

// The helper manager's one connection to the daemon: opening it with the peer requirement and
// the first pings, sharing concurrent attempts, reacting to invalidation and interruption with
// a bounded reconnect, reading the helper's state over it, and tearing it down.
//
// A part of the HelperManager, which owns it, publishes what it learns and must outlive it.
// Main thread only. Its timed work reaches the manager weakly and ends with it.
class DaemonConnection {
public:
    explicit DaemonConnection(HelperManager& manager);
    DaemonConnection(const DaemonConnection&) = delete;
    DaemonConnection& operator=(const DaemonConnection&) = delete;

    // Opens the connection, or joins the attempt under way. Throws what the attempt threw.
    Task<void> establish();
    // The link goes and what was known about the helper behind it with it.
    void teardown();
    // The manager goes: a pending reconnect is cancelled, the link dropped without a word.
    void shutdown();

    // The current link; null between connections.
    const std::shared_ptr<HelperLink>& link() const { return link_; }
    // The command interface over the current link (which must exist): a failure of it, while it
    // is still the current one, ends the connection.
    HelperProxy proxy();
    // Whether `attempt`, a link being opened, was ended by an interruption.
    bool wasInterrupted(const std::shared_ptr<HelperLink>& attempt) const {
        return attempt && interrupted_.lock() == attempt;
    }
    // Why the helper's address cannot be used, when the link of this attempt said so.
    const std::optional<std::string>& unusableAddress() const { return unusableAddress_; }

    // Reads the helper's state and capabilities and publishes them (each read bounded by the
    // reply limit); ends at once without a connection.
    Task<void> refreshState();

    // The channel is dead (or stopped answering): tear down, and publish what the registration
    // says.
    void handleInvalidation();
    // The helper went away: reconnect later, three times at most.
    void handleInterruption();
    // Stops a scheduled reconnect from running.
    void cancelReconnect();
    // A fresh start (a reset): the next connection is a cold one, with all its reconnects.
    void forgetHistory();
    void resetReconnectAttempts() { reconnectAttempt_ = 0; }
    // A connection answered once in this process: later ones are warm.
    bool hasEverConnected() const { return hasEverConnected_; }

private:
    Task<void> perform();
    static Task<void> reconnectAfter(std::weak_ptr<HelperManager> weak, double delaySeconds,
                                     std::shared_ptr<bool> cancelled);

    HelperManager& manager_;
    std::shared_ptr<HelperLink> link_;
    std::weak_ptr<HelperLink> interrupted_;
    bool hasEverConnected_ = false;
    std::optional<std::string> unusableAddress_;
    int reconnectAttempt_ = 0;
    std::shared_ptr<bool> reconnectTask_;
    std::optional<SharedOutcome<bool>> inFlight_;
};

}  // namespace pelmox
