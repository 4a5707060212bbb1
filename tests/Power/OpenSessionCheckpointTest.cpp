// The open session's checkpoint: renewed every five minutes while the session lasts, removed when
// it ends, and stored as a session at the next start when a run ended without stopping cleanly.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "Models/JSONCoding.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/Paths.h"
#include "Platform/Files/UserDefaults.h"
#include "Platform/Logging/Logger.h"
#include "Power/OpenSessionCheckpoint.h"
#include "Power/PowerMonitorFixture.h"
#include "Services/History/SessionStore.h"
#include "Support/ChildProcess.h"
#include "Support/Eventually.h"
#include "Support/HeldDatabaseLock.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr char kChildRootVariable[] = "PELMOX_CHECKPOINT_CHILD_ROOT";
constexpr char kChildTest[] = "OpenSessionCheckpointChild.RecordsOnBatteryUntilKilled";

// A monitor on a virtual clock whose history file, simulated Mac and defaults all live under
// one root, so that a second process can find what the first one left.
struct CheckpointedMonitor {
    explicit CheckpointedMonitor(const fs::path& root)
        : mac(SimulatedMac::open(root / "sim", clock)),
          registry(std::make_shared<SimulatedRegistry>(mac)),
          database(std::make_shared<PelmoxDatabase>(Paths::underRoot(root), notifications)),
          defaults(root / "defaults.json") {
        PowerMonitor::Environment environment;
        environment.clock = clock;
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        environment.connectionTypes = std::make_shared<ConnectionTypeService>(registry, clock);
        environment.defaults = &defaults;
        monitor = PowerMonitor::create(provider, fallback, database, std::move(environment));
    }
    ~CheckpointedMonitor() {
        monitor.reset();
        database->sync([] {});
    }

    // One reading `after` the previous one.
    void tick(const PowerSnapshot& reading, Duration after = 30s) {
        clock->advance(after);
        provider->set(reading);
        monitor->pollQueue().sync([this] { monitor->poll(); });
    }
    // start() has stored a left-over session (and heard back from the history) and seeded the
    // histories.
    void start() {
        monitor->start();
        monitor->pollQueue().sync([] {});
        monitor->stop();
        settle();
    }
    // Every write queued so far has run, and the monitor has heard what became of them.
    void settle() {
        database->sync([] {});
        monitor->pollQueue().sync([] {});
    }
    std::vector<SessionRecord> sessions() {
        database->sync([] {});
        return database->sessions().queryRecentSessions(100);
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    NotificationCenter notifications;
    std::shared_ptr<SimulatedMac> mac;
    std::shared_ptr<SimulatedRegistry> registry;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>(clock);
    std::shared_ptr<ScriptedProvider> fallback = std::make_shared<ScriptedProvider>(clock);
    std::shared_ptr<PelmoxDatabase> database;
    UserDefaults defaults;
    std::shared_ptr<PowerMonitor> monitor;
};

double checkpointEnd(const UserDefaults& defaults) {
    const auto value = defaults.value(OpenSessionCheckpoint::defaultsKey);
    return value ? referenceSeconds(decodeDate(value->at("endTime"))) : -1;
}

TEST(OpenSessionCheckpointTest, RenewedEveryFiveMinutesAndRemovedWhenTheSessionEnds) {
    TempDir root;
    CheckpointedMonitor run(root.path());
    run.tick(batterySnapshot(-10), 0s);
    const double start = referenceSeconds(run.clock->now());
    for (int i = 0; i < 9; ++i) run.tick(batterySnapshot(-10));
    EXPECT_EQ(checkpointEnd(run.defaults), -1) << "270 s into the session";
    run.tick(batterySnapshot(-10));
    EXPECT_DOUBLE_EQ(checkpointEnd(run.defaults), start + 300);
    for (int i = 0; i < 11; ++i) run.tick(batterySnapshot(-10));
    EXPECT_DOUBLE_EQ(checkpointEnd(run.defaults), start + 600);
    EXPECT_TRUE(run.sessions().empty());

    // Plugged in: the session is stored as it ends, and its checkpoint goes.
    run.tick(batterySnapshot(20, true, true));
    EXPECT_EQ(run.sessions().size(), 1u);
    EXPECT_FALSE(run.defaults.value(OpenSessionCheckpoint::defaultsKey));

    // A clean quit ends the next session the same way.
    for (int i = 0; i < 11; ++i) run.tick(batterySnapshot(20, true, true));
    ASSERT_TRUE(run.defaults.value(OpenSessionCheckpoint::defaultsKey));
    run.monitor->storeOpenSession();
    EXPECT_EQ(run.sessions().size(), 2u);
    EXPECT_FALSE(run.defaults.value(OpenSessionCheckpoint::defaultsKey));
}

TEST(OpenSessionCheckpointTest, LeftOverThatIsShortOrUnreadableIsDropped) {
    TempDir root;
    {
        UserDefaults defaults(root / "defaults.json");
        SessionRecord brief;
        brief.id = UUID::random();
        brief.startTime = WallTime(std::chrono::seconds(1'700'000'000));
        brief.endTime = brief.startTime + 60s;
        OpenSessionCheckpoint checkpoint(defaults);
        checkpoint.update(brief);
        ASSERT_FALSE(defaults.value(OpenSessionCheckpoint::defaultsKey)) << "under five minutes";
        ASSERT_TRUE(defaults.set(OpenSessionCheckpoint::defaultsKey,
                                 {{"id", brief.id.uuidString()}, {"startTime", 0}}));
    }
    LogCapture capture;
    CheckpointedMonitor run(root.path());
    run.start();
    EXPECT_TRUE(run.sessions().empty());
    EXPECT_EQ(capture.count(LogLevel::error, "open session checkpoint unreadable at endTime"), 1u);
    EXPECT_FALSE(run.defaults.value(OpenSessionCheckpoint::defaultsKey));
}

std::optional<std::string> checkpointId(const UserDefaults& defaults) {
    const auto value = defaults.value(OpenSessionCheckpoint::defaultsKey);
    if (!value) return std::nullopt;
    return value->at("id").get<std::string>();
}

// Another program holds the history file when the next run starts: the killed run's session
// stays checkpointed, and no checkpoint of the new session replaces it, until the history has
// taken it at a later sample.
TEST(OpenSessionCheckpointTest, LeftOverStaysCheckpointedUntilTheHistoryHasIt) {
    TempDir root;
    SessionRecord killed;
    killed.id = UUID::random();
    killed.startTime = WallTime(std::chrono::seconds(1'700'000'000));
    killed.endTime = killed.startTime + 600s;
    killed.startPct = 90;
    killed.endPct = 80;
    killed.mode = PowerSessionMode::battery;
    {
        UserDefaults defaults(root / "defaults.json");
        OpenSessionCheckpoint(defaults).update(killed);
        ASSERT_EQ(checkpointId(defaults), killed.id.uuidString());
        const PelmoxDatabase history(Paths::underRoot(root.path()));  // the file exists
    }
    auto lock = std::make_unique<HeldDatabaseLock>(Paths::underRoot(root.path()).databaseFile());
    ASSERT_TRUE(lock->held());
    CheckpointedMonitor run(root.path());
    run.start();
    EXPECT_EQ(checkpointId(run.defaults), killed.id.uuidString()) << "the history could not take it";
    // Five minutes of a new session, long enough for its own checkpoint.
    run.tick(batterySnapshot(-10), 0s);
    for (int i = 0; i < 10; ++i) run.tick(batterySnapshot(-10));
    run.settle();
    EXPECT_EQ(checkpointId(run.defaults), killed.id.uuidString()) << "not written over";

    lock.reset();
    run.tick(batterySnapshot(-10));
    run.settle();
    const auto sessions = run.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].id, killed.id);
    run.tick(batterySnapshot(-10));
    EXPECT_NE(checkpointId(run.defaults), killed.id.uuidString()) << "gone once stored";
    EXPECT_TRUE(checkpointId(run.defaults)) << "the new session is checkpointed again";
}

// The child half of the next test: records ten minutes on battery on its virtual clock, says
// so, and waits to be killed. It exists only in the child, so a test listing never shows it.
void recordOnBatteryUntilKilled(const fs::path& root) {
    CheckpointedMonitor run(root);
    run.tick(batterySnapshot(-10), 0s);
    for (int i = 0; i < 19; ++i) run.tick(batterySnapshot(-10));
    run.database->sync([] {});
    ASSERT_EQ(writeFileAtomically(root / "ready",
                                  std::to_string(referenceSeconds(run.clock->now())), 0600),
              std::nullopt);
    std::this_thread::sleep_for(60s);
    ADD_FAILURE() << "not killed";
}

class CheckpointChild : public testing::Test {
public:
    explicit CheckpointChild(fs::path root) : root_(std::move(root)) {}
    void TestBody() override { recordOnBatteryUntilKilled(root_); }

private:
    fs::path root_;
};

[[maybe_unused]] const bool childRegistered = [] {
    const char* root = std::getenv(kChildRootVariable);
    if (root == nullptr) return false;
    testing::RegisterTest("OpenSessionCheckpointChild", "RecordsOnBatteryUntilKilled", nullptr, nullptr,
                          __FILE__, __LINE__, [path = fs::path(root)]() -> testing::Test* {
                              return new CheckpointChild(path);
                          });
    return true;
}();

TEST(OpenSessionCheckpointTest, KilledRunLeavesItsSessionForTheNextStart) {
    TempDir root;
    ChildProcess child(fs::read_symlink("/proc/self/exe"), {std::string("--gtest_filter=") + kChildTest},
                       {std::string(kChildRootVariable) + "=" + root.path().string()});
    std::optional<std::string> lastTick;
    ASSERT_TRUE(eventually([&] { return (lastTick = readWholeFile(root / "ready")) || !child.isRunning(); }, 60s));
    ASSERT_TRUE(lastTick) << "the child did not record";
    child.signal(SIGKILL);
    EXPECT_EQ(child.waitForExit(20s), std::nullopt) << "died from the signal";

    // Ten minutes on battery, checkpointed at 5 minutes; the last 270 s are lost.
    const double end = std::stod(*lastTick);
    CheckpointedMonitor next(root.path());
    EXPECT_TRUE(next.sessions().empty()) << "the killed run stored nothing";
    next.start();
    const auto sessions = next.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_DOUBLE_EQ(referenceSeconds(sessions[0].startTime), end - 570);
    EXPECT_DOUBLE_EQ(referenceSeconds(sessions[0].endTime), end - 270);
    EXPECT_EQ(sessions[0].mode, PowerSessionMode::battery);
    EXPECT_NEAR(sessions[0].totalWh, 9.996 * 300 / 3600, 1e-9);  // 833 mA at 12 V
    EXPECT_DOUBLE_EQ(sessions[0].collectedDuration, 300);
    next.settle();
    EXPECT_FALSE(next.defaults.value(OpenSessionCheckpoint::defaultsKey));

    // Stored once: a later start finds nothing left over.
    next.start();
    EXPECT_EQ(next.sessions().size(), 1u);
}

}  // namespace
}  // namespace pelmox::test
