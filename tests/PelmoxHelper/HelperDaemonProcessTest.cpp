// End to end: the real PelmoxHelper process with a development config, a simulated Mac and a
// state directory of its own, spoken to over its socket.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "Helper/HelperVersion.h"
#include "PelmoxHelper/DaemonProcessFixture.h"
#include "PelmoxHelper/HelperImpl.h"
#include "PelmoxHelper/ListenerFixture.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/System/CommandLine.h"
#include "Support/TempDir.h"

namespace pelmox::test {
namespace {

constexpr auto deadline = processDeadline;

using HelperDaemonProcessTest = DaemonProcessFixture;

TEST_F(HelperDaemonProcessTest, HoldsTheLimitWhileAClientIsConnectedAndReleasesItAfterTheLast) {
    // The only client lives in the block below. Leaving the block destroys it, and that disconnect
    // is what starts the release delay.
    start();
    {
        const auto client = connect();
        EXPECT_EQ(client->daemonPID(), daemon_->pid());
        // The reply carries the process id of whoever answered, which ties the socket to the child
        // started here.
        EXPECT_EQ(call(*client, 1, HelperMethod::ping).processID, static_cast<std::uint64_t>(daemon_->pid()));

        EXPECT_EQ(call(*client, 2, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(2));
        // Dates in a reply are read in the referenceSeconds form, so the parser has to be told
        // which form to expect.
        const HelperState state = HelperState::fromJson(call(*client, 3, HelperMethod::getState).data,
                                                       HelperState::DateForm::referenceSeconds);
        EXPECT_EQ(state.chargeLimit, 80);
        EXPECT_TRUE(state.hasLimitSet());
        EXPECT_EQ(state.helperVersion, std::string(helperReleaseVersion));

        // The battery is above the limit: the simulated controller is told to stop charging.
        EXPECT_TRUE(eventually([this] { return chargingInhibited(); }));

        // 101 is the first value above the accepted range of 20 to 100. The refusal arrives as an
        // ordinary reply with an error in it.
        const HelperReply refused = call(*client, 4, HelperMethod::setChargeLimit, 101);
        ASSERT_TRUE(refused.error);
        EXPECT_EQ(refused.error->code, 400);
        EXPECT_EQ(refused.error->message, "Charge limit must be between 20 and 100 (got 101).");
    }
    // The last client has gone: after the release delay charging belongs to the system again,
    // and the stored limit stays for the next client.
    EXPECT_TRUE(eventually([this] { return !chargingInhibited(); }));
    // Still 80: neither the refused 101 nor the release of charging changed the stored limit.
    EXPECT_EQ(storedState().chargeLimit, 80);
    EXPECT_TRUE(daemon_->isRunning());

    // This client sends nothing. Being connected is enough for the daemon to apply the stored
    // limit again, and the variable keeps the connection open while the test waits.
    const auto returning = connect();
    EXPECT_TRUE(eventually([this] { return chargingInhibited(); }));
}

// Killed while it held the battery at 80 %, its state file lost with the crash: the app (here a
// socket client) reconnecting before the release delay and staying, without setting a limit,
// does not keep charging blocked.
TEST_F(HelperDaemonProcessTest, ChargingReturnsAfterACrashThatLostTheStateFileWhileAClientReconnects) {
    // Three seconds leave room to reconnect and look at the controller before the restarted daemon
    // releases it.
    nlohmann::json slower = config();
    slower["clientReleaseDelaySeconds"] = 3;
    start(slower);
    {
        const auto client = connect();
        ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(1));
        ASSERT_TRUE(eventually([this] { return chargingInhibited(); }));
        // SIGKILL cannot be handled, so the daemon gets no chance to restore the keys. Waiting for
        // the exit makes sure the old process can no longer write its state file after it is
        // removed.
        daemon_->signal(SIGKILL);
        daemon_->waitForExit(deadline);
    }
    std::filesystem::remove(stateDir() / "state.json");
    start(slower);
    const auto reconnected = connect();
    // Checked once, without waiting: the simulated controller keeps its keys across the crash, and
    // this must run before the delay ends.
    EXPECT_TRUE(chargingInhibited()) << "left as the crashed run had it";
    EXPECT_TRUE(eventually([this] { return !chargingInhibited(); })) << "returned within the release delay";
    const HelperState state = HelperState::fromJson(call(*reconnected, 2, HelperMethod::getState).data,
                                                   HelperState::DateForm::referenceSeconds);
    // Shows that charging came back with no limit known, not because a limit was restored.
    EXPECT_FALSE(state.hasLimitSet());
}

TEST_F(HelperDaemonProcessTest, SigtermRestoresEveryKeyAndExitsWithZero) {
    start();
    const auto client = connect();
    ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(1));
    ASSERT_TRUE(eventually([this] { return chargingInhibited(); }));

    daemon_->signal(SIGTERM);
    // The client is still connected here, so an open connection must not hold up the shutdown.
    EXPECT_EQ(daemon_->waitForExit(deadline), 0);
    expectEveryKeyNeutral();
    const HelperState stored = storedState();
    // Restoring the keys does not erase the user's choice: the limit stays stored for the next
    // run.
    EXPECT_EQ(stored.chargeLimit, 80);
    EXPECT_FALSE(stored.forceDischargeActive);
    // symlink_status does not follow links, so even a dangling link left at the socket path would
    // count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(socketPath())));
    // No value means the connection ended without another message.
    EXPECT_EQ(client->receiveMessage(), std::nullopt);
}

// Whatever asks the daemon to end, it puts the keys back first; a user signal neither ends it
// nor keeps a later SIGTERM from doing so.
TEST_F(HelperDaemonProcessTest, EveryWayToEndItRestoresTheKeysAndUserSignalsChangeNothing) {
    using End = std::function<void(HelperSocketClient&, ChildProcess&)>;
    struct Case {
        const char* name;
        std::vector<int> harmlessSignals;  // sent first; it must go on serving
        // Takes both the client and the process, because quit travels over the socket while the
        // signals go to the process.
        End end;
    };
    // The number is captured by value, since the returned function is called long after this one
    // has returned.
    const auto sending = [](int number) -> End {
        return [number](HelperSocketClient&, ChildProcess& daemon) { daemon.signal(number); };
    };
    const std::vector<Case> cases = {
        {"SIGINT", {}, sending(SIGINT)},
        {"SIGABRT", {}, sending(SIGABRT)},
        {"SIGHUP", {}, sending(SIGHUP)},
        {"SIGQUIT", {}, sending(SIGQUIT)},
        {"SIGUSR2, then SIGTERM", {SIGUSR2}, sending(SIGTERM)},
        {"SIGUSR1, then SIGINT", {SIGUSR1}, sending(SIGINT)},
        {"quit", {}, [](HelperSocketClient& client, ChildProcess&) { client.send(requestOf(9, HelperMethod::quit)); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row needs a daemon of its own, as the previous row ended the last one.
        start();
        const auto client = connect();
        ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 80), HelperReply::succeeded(1));
        ASSERT_TRUE(eventually([this] { return chargingInhibited(); }));
        // An answered ping with the same process id shows that the signal left this very process
        // serving.
        for (const int number : row.harmlessSignals) {
            daemon_->signal(number);
            EXPECT_EQ(call(*client, 2, HelperMethod::ping).processID, static_cast<std::uint64_t>(daemon_->pid()));
        }
        row.end(*client, *daemon_);
        // Exit code 0 matters most for SIGABRT and SIGQUIT: their default action would kill the
        // process by signal, with no exit code and the keys left as they were.
        EXPECT_EQ(daemon_->waitForExit(deadline), 0);
        expectEveryKeyNeutral();
        EXPECT_FALSE(storedState().forceDischargeActive);
    }
}

TEST_F(HelperDaemonProcessTest, ClientsThatAreNotAllowedAreRefused) {
    struct Case {
        const char* name;
        const char* member;
        nlohmann::json value;
    };
    // Each row replaces one allow list and leaves the other as the fixture wrote it, so either
    // check must be enough to refuse.
    const std::vector<Case> cases = {
        {"another executable", "allowedClientExecutables", {"/usr/bin/true"}},
        {"another user", "allowedClientUids", {::getuid() + 1}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        nlohmann::json json = config();
        json[row.member] = row.value;
        start(json);
        // Taken after start-up and before the client connects, so writes the daemon makes while
        // starting do not count against the refusal.
        const HelperDate lastWriteBefore = storedState().lastWriteAt;
        const auto client = connect();
        HelperRequest request = requestOf(1, HelperMethod::setChargeLimit);
        request.percent = 60;
        try {
            client->send(request);
        } catch (const HelperClientError&) {
            // Closed before the request went out: refused all the same.
        }
        // Refusal looks the same whether or not the request got out: the connection ends without a
        // reply.
        EXPECT_EQ(client->receiveMessage(), std::nullopt);
        EXPECT_NE(storedState().chargeLimit, 60);
        EXPECT_EQ(storedState().lastWriteAt, lastWriteBefore);
        EXPECT_FALSE(chargingInhibited());
        daemon_->signal(SIGTERM);
        EXPECT_EQ(daemon_->waitForExit(deadline), 0);
    }
}

TEST_F(HelperDaemonProcessTest, MalformedAndOversizedFramesDoNotHurtIt) {
    start();
    // A frame is a four-byte big-endian length followed by that many bytes of JSON. The prefixes
    // are built with an explicit length of 4, because a literal starting with a zero byte would
    // otherwise give an empty string. 00 01 00 01 reads as 65537, and 7f ff ff ff as 2147483647
    // with no body following.
    const std::vector<std::string> hostile = {
        std::string("\x00\x01\x00\x01", 4) + std::string(4096, 'x'),  // announces 64 KiB + 1
        std::string("\x7f\xff\xff\xff", 4),
        std::string("\x00\x00\x00\x05", 4) + "hello",
        std::string("\x00\x00\x00\x02", 4) + "[]",
        std::string("\x00\x00\x00\x03", 4) + "{\"i",  // cut short by the close
    };
    for (const auto& bytes : hostile) {
        const auto client = connect();
        client->sendBytes(bytes);
    }
    const auto client = connect();
    // A well-formed frame whose request lacks its percent. It gets an error reply and the
    // connection stays usable, as the ping below on the same client shows.
    client->sendBytes(encodeHelperFrame({{"id", 5}, {"method", "setChargeLimit"}}));
    const auto refused = client->receiveMessage();
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["error"]["code"], 400);
    EXPECT_EQ(call(*client, 6, HelperMethod::ping).processID, static_cast<std::uint64_t>(daemon_->pid()));
    EXPECT_TRUE(daemon_->isRunning());
}

// Sleep and the lid come from the machine file the way a person would set them; either stops a
// running discharge in the daemon.
TEST_F(HelperDaemonProcessTest, SleepAndTheLidInTheMachineFileStopADischarge) {
    using Reason = HelperImpl::DischargeStopReason;
    struct Case {
        const char* name;
        void (*set)(SimulatedSystemState&, bool);
        Reason reason;
    };
    const Case cases[] = {
        {"asleep", [](SimulatedSystemState& s, bool on) { s.asleep = on; }, Reason::systemWillSleep},
        {"lidClosed", [](SimulatedSystemState& s, bool on) { s.lidClosed = on; }, Reason::lidClosed},
    };
    // Opens the machine file anew for each edit, separately from the daemon, which has to notice
    // the change by itself.
    const auto editMachine = [this](const Case& row, bool on) {
        SimulatedMac::open(simDir(), Clock::system())->update([&](SimulatedMachine& m) {
            row.set(m.system, on);
        });
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        start();
        const auto client = connect();
        // The fixture's battery is above 80 %, so a limit of 50 leaves more than 30 points to
        // discharge.
        ASSERT_EQ(call(*client, 1, HelperMethod::setChargeLimit, 50), HelperReply::succeeded(1));
        HelperRequest discharge = requestOf(2, HelperMethod::forceDischarge);
        discharge.flag = true;
        ASSERT_EQ(client->call(discharge), HelperReply::succeeded(2));
        // No waiting here: the discharge must already be in the state file when its reply arrives.
        ASSERT_TRUE(storedState().forceDischargeActive);

        editMachine(row, true);
        EXPECT_TRUE(eventually([this] { return !storedState().forceDischargeActive; }));
        // The stored reason is the banner text for this row's cause, so stopping for another cause
        // would fail.
        EXPECT_EQ(storedState().lastDischargeAbortReason, HelperImpl::bannerCopy(row.reason));
        EXPECT_TRUE(daemon_->isRunning());

        daemon_->signal(SIGTERM);
        EXPECT_EQ(daemon_->waitForExit(deadline), 0);
        // The flag stays in the machine file after the daemon exits. Without clearing it, the lid
        // row would start with the Mac still asleep.
        editMachine(row, false);
    }
}

TEST(HelperDaemonArgumentsTest, WrongArgumentsEndItBeforeAnythingIsTouched) {
    // "--conf" is not the option "--config", so the usage exit code is expected and the path after
    // it plays no part.
    ChildProcess daemon(PELMOX_HELPER_BINARY, {"--conf", "/nonexistent"});
    EXPECT_EQ(daemon.waitForExit(deadline), exitUsageError);
}

// A service manager must see a daemon without its config fail, and the person must read why.
TEST(HelperDaemonArgumentsTest, AMissingOrUnsafeConfigEndsItWithTheReason) {
    TempDir dir;
    const auto unsafe = dir.path() / "unsafe.json";
    {
        // Both required lists are present, so this file would load if its mode were stricter. The
        // inner block closes the stream before the mode is changed.
        std::ofstream(unsafe) << R"({"allowedClientUids": [], "allowedClientExecutables": []})";
    }
    std::filesystem::permissions(unsafe, std::filesystem::perms(0666));
    const struct {
        std::filesystem::path config;
        std::string reason;
    } cases[] = {
        {dir.path() / "missing.json", "cannot be opened"},
        {unsafe, "is writable by others than its owner"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.config.string());
        const auto errors = dir.path() / "stderr.txt";
        ChildProcess daemon(PELMOX_HELPER_BINARY, {"--config", row.config.string()}, {}, {{}, errors});
        // Waiting for the exit first means the redirected error output is complete when it is
        // read.
        EXPECT_EQ(daemon.waitForExit(deadline), 1);
        std::stringstream text;
        text << std::ifstream(errors).rdbuf();
        EXPECT_THAT(text.str(), testing::HasSubstr("cannot use the config"));
        EXPECT_THAT(text.str(), testing::HasSubstr(row.reason));
    }
}

}  // namespace
}  // namespace pelmox::test
