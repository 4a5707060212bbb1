// The helper link over the real PelmoxHelper's socket: on-demand start, replies by id, how the
// link ends, and the daemon's identity checked before anything is sent.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <future>

#include "Helper/HelperSocketClient.h"
#include "Helper/HelperState.h"
#include "Services/HelperClient/HelperProxy.h"
#include "Services/HelperClient/HelperSocketLink.h"
#include "Support/DaemonFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

// What a link reported, filled in from its own thread.
struct LinkEvents {
    // A promise can be set only once and throws the second time, so the handlers below set it on
    // the first call alone.
    std::promise<void> interrupted;
    std::promise<void> invalidated;
    // The counters let a test state that the other kind of ending did not happen, which a promise
    // cannot show without waiting.
    std::atomic<int> interruptions{0};
    std::atomic<int> invalidations{0};

    // The handlers hold this, so a link that can still call them must not outlive these events.
    // fetch_add returns the value before the addition, so 0 marks the first call.
    void attach(HelperLink& link) {
        link.setInterruptionHandler([this] {
            if (interruptions.fetch_add(1) == 0) interrupted.set_value();
        });
        link.setInvalidationHandler([this] {
            if (invalidations.fetch_add(1) == 0) invalidated.set_value();
        });
    }
};

class HelperSocketLinkTest : public DaemonFixture {
protected:
    // The test starts the daemon under its own user, so that user is trusted unless a test passes
    // another list. The start callback keeps its own copy of service and does not reach back into
    // the fixture.
    HelperSocketLink::Endpoint endpoint(std::vector<uid_t> trusted = {::getuid()}) {
        return {service->config().socketPath(), std::move(trusted),
                [service = service] { return service->startDaemonIfNeeded(); }, 5s};
    }

    // Registration alone starts no daemon; the approval is needed too.
    void allowService() {
        service->registerService();
        service->setApproved(true);
    }

    // Sends one request on a new link to `to` and waits for the link to be invalidated: how that
    // request failed. The link is kept in `kept` when given.
    static std::optional<HelperLinkFailure> failureOfFirstRequest(HelperSocketLink::Endpoint to,
                                                                  std::shared_ptr<HelperSocketLink>* kept = nullptr) {
        auto link = std::make_shared<HelperSocketLink>(std::move(to));
        if (kept) *kept = link;
        LinkEvents events;
        events.attach(*link);
        std::promise<HelperLinkFailure> failure;
        // Sent before resume(), so the request waits in the link until the connection is tried.
        // The callback must run once only, as it sets a promise.
        link->send(HelperRequest{}, {}, [&failure](const HelperLinkFailure& f) { failure.set_value(f); });
        link->resume();
        auto invalidated = events.invalidated.get_future();
        auto failed = failure.get_future();
        // An empty result means that the link or the request did not end in time, not that the
        // request succeeded.
        if (invalidated.wait_for(15s) != std::future_status::ready) return std::nullopt;
        if (failed.wait_for(1s) != std::future_status::ready) return std::nullopt;
        // The link may live on through kept, while the events end with this function, so their
        // handlers are taken off first.
        link->setInvalidationHandler({});
        link->setInterruptionHandler({});
        return failed.get();
    }

    // Gives nothing when the limit passes. Reading a result uses the future up, so each future can
    // be passed only once after it is ready.
    template <typename T>
    static std::optional<T> within(std::future<T>& future, std::chrono::seconds limit = 15s) {
        if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
        return future.get();
    }
};

TEST_F(HelperSocketLinkTest, StartsTheDaemonOnDemandAndAnswersById) {
    allowService();
    auto link = std::make_shared<HelperSocketLink>(endpoint());
    LinkEvents events;
    events.attach(*link);
    std::promise<HelperLinkFailure> proxyError;
    // This promise takes one failure at most: the ping and the first getState are answered before
    // the kill, which leaves a single request that can still fail.
    const HelperProxy proxy(link, [&proxyError](const HelperLinkFailure& failure) {
        proxyError.set_value(failure);
    });
    std::promise<std::uint64_t> pid;
    std::promise<std::optional<nlohmann::json>> state;
    proxy.ping([&pid](std::uint64_t value) { pid.set_value(value); });  // queued until the link is up
    proxy.getState([&state](std::optional<nlohmann::json> data) { state.set_value(std::move(data)); });
    link->resume();

    auto pidFuture = pid.get_future();
    const auto answeredPid = within(pidFuture);
    ASSERT_TRUE(answeredPid);
    const auto daemon = service->runningDaemonPid();
    ASSERT_TRUE(daemon);
    // The answer carries the process id of the daemon that the service started, and the link reads
    // the same id from its peer, so all three must agree.
    EXPECT_EQ(*answeredPid, static_cast<std::uint64_t>(*daemon));
    EXPECT_EQ(link->peerPID(), *daemon);
    auto stateFuture = state.get_future();
    const auto data = within(stateFuture);
    // The outer value is missing when the wait ran out, the inner one when the reply held no
    // state.
    ASSERT_TRUE(data && *data);
    EXPECT_NO_THROW(HelperState::fromJson(**data, HelperState::DateForm::referenceSeconds));

    // The daemon dies after the link has worked: an interruption, and waiting requests fail.
    std::promise<void> never;
    proxy.getState([](std::optional<nlohmann::json>) {});
    ASSERT_EQ(::kill(*daemon, SIGKILL), 0);
    auto interrupted = events.interrupted.get_future();
    ASSERT_EQ(interrupted.wait_for(15s), std::future_status::ready);
    // A link that has worked ends as an interruption and not also as an invalidation, which is how
    // its owner can tell a lost daemon from one that was never reached.
    EXPECT_EQ(events.invalidations.load(), 0);
    ASSERT_TRUE(waitUntilGone(*daemon));

    std::promise<HelperLinkFailure> late;
    link->send(HelperRequest{}, {}, [&late](const HelperLinkFailure& failure) { late.set_value(failure); });
    auto lateFuture = late.get_future();
    ASSERT_EQ(lateFuture.wait_for(1s), std::future_status::ready) << "an ended link fails requests at once";
}

TEST_F(HelperSocketLinkTest, NoDaemonToStartIsAnInvalidation) {
    service->registerService();  // registered, but the person has not allowed it
    // The start callback brings up no daemon, so the link never connects and ends as an
    // invalidation, taking the queued request with it.
    const auto failure = failureOfFirstRequest(endpoint());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, HelperLinkFailure::Kind::invalidated);
    EXPECT_FALSE(service->runningDaemonPid());
}

// A socket path longer than a socket address holds can never be reached: the link ends at once,
// saying so in a sentence, for the request in flight and for every later one.
TEST_F(HelperSocketLinkTest, ASocketPathTooLongEndsTheLinkWithASentence) {
    allowService();
    auto deep = endpoint();
    // The folder name alone has 120 bytes, more than the 108 that a Linux socket address holds.
    // The service is allowed, so nothing but the path stands in the way.
    deep.socketPath = dir / std::string(120, 'r') / "helper.sock";
    std::shared_ptr<HelperSocketLink> link;
    const auto first = failureOfFirstRequest(deep, &link);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, HelperLinkFailure::Kind::unusableAddress);
    EXPECT_EQ(first->description, HelperSocketLink::unusableSocketPathSentence(deep.socketPath));
    // The sentence gives the length of the full path in bytes.
    EXPECT_NE(first->description.find(std::to_string(deep.socketPath.native().size()) + " bytes"), std::string::npos);

    std::optional<HelperLinkFailure> later;
    link->send(HelperRequest{}, {}, [&later](const HelperLinkFailure& f) { later = f; });
    // There is no wait here: on an ended link send() calls the failure callback before it returns,
    // with the same kind as the first failure.
    ASSERT_TRUE(later);
    EXPECT_EQ(later->kind, HelperLinkFailure::Kind::unusableAddress);
    EXPECT_FALSE(service->runningDaemonPid());
}

TEST_F(HelperSocketLinkTest, ADaemonOfAnUntrustedUserGetsNothing) {
    allowService();
    // The daemon runs as the test's user, so trusting only the next user id makes the identity
    // check fail on a connection that otherwise works.
    auto link = std::make_shared<HelperSocketLink>(endpoint({::getuid() + 1}));
    LinkEvents events;
    events.attach(*link);
    HelperRequest limit;
    limit.method = HelperMethod::setChargeLimit;
    limit.percent = 60;
    std::promise<HelperLinkFailure> failure;
    link->send(limit, {}, [&failure](const HelperLinkFailure& f) { failure.set_value(f); });
    link->resume();
    auto invalidated = events.invalidated.get_future();
    ASSERT_EQ(invalidated.wait_for(15s), std::future_status::ready);
    auto failed = failure.get_future();
    ASSERT_EQ(failed.wait_for(1s), std::future_status::ready);
    EXPECT_EQ(failed.get().kind, HelperLinkFailure::Kind::invalidated);

    // The daemon never saw the request: its limit is still its default.
    HelperSocketClient trusted(service->config().socketPath(), {{::getuid()}, 5s});
    HelperRequest getState;
    getState.id = 1;
    getState.method = HelperMethod::getState;
    const auto state =
        HelperState::fromJson(trusted.call(getState).data, HelperState::DateForm::referenceSeconds);
    // The check has force because 60 is not the daemon's default; a limit equal to the default
    // would prove nothing.
    EXPECT_NE(state.chargeLimit, 60);
}

TEST_F(HelperSocketLinkTest, InvalidateEndsTheLinkAndCallsItsHandler) {
    allowService();
    auto link = std::make_shared<HelperSocketLink>(endpoint());
    LinkEvents events;
    events.attach(*link);
    std::promise<std::uint64_t> pid;
    // The proxy is a temporary that is gone after this statement; the link keeps the request and
    // its callback.
    HelperProxy(link, {}).ping([&pid](std::uint64_t value) { pid.set_value(value); });
    link->resume();
    auto pidFuture = pid.get_future();
    // The answered ping proves that the link was up, so what follows is the end of a working link.
    ASSERT_TRUE(within(pidFuture));
    link->invalidate();
    auto invalidated = events.invalidated.get_future();
    ASSERT_EQ(invalidated.wait_for(15s), std::future_status::ready);
    // Ending the link from this side counts as an invalidation even after it has worked, unlike
    // the daemon's death, which is an interruption.
    EXPECT_EQ(events.interruptions.load(), 0);
}

}  // namespace
}  // namespace pelmox::test
