/*
 * Checks how the helper keeps a Mac awake, by paired power assertions and by the SleepDisabled
 * system setting, against simulated system services. IOPMAssertionManager turns one acquire() into
 * two assertions, hands out the id of the first and releases both through it. Time comes from a
 * VirtualClock shared with the simulated assertions, so the four-hour timeout passes at once.
 * ClamshellSleepController writes a setting kept in a temporary directory, which lets a second
 * controller play a later process.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "PelmoxHelper/ClamshellSleepController.h"
#include "PelmoxHelper/IOPMAssertionManager.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/PowerManagement/SimulatedPowerAssertions.h"
#include "Platform/Simulated/PowerManagement/SimulatedSleepSetting.h"
#include "Support/TempDir.h"

namespace pelmox {
namespace {

// Refuses every assertion of one type and passes the rest on.
class RefusingType final : public PowerAssertions {
public:
    RefusingType(std::shared_ptr<PowerAssertions> inner, std::string type) : inner_(std::move(inner)), type_(std::move(type)) {}
    IOReturn create(const PropertyDictionary& properties, IOPMAssertionID& id) override {
        // A refusal returns before the inner object is reached, so a refused type leaves no trace
        // in the simulated system.
        if (stringProperty(properties, "AssertType") == type_) return IOReturnCode::error;
        return inner_->create(properties, id);
    }
    IOReturn release(IOPMAssertionID id) override { return inner_->release(id); }

private:
    std::shared_ptr<PowerAssertions> inner_;
    std::string type_;
};

class PowerAssertionsTest : public ::testing::Test {
protected:
    // The declaration order matters: the simulated system is built from the clock and the manager
    // from the system.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<SimulatedPowerAssertions> system = std::make_shared<SimulatedPowerAssertions>(clock);
    IOPMAssertionManager manager{system};
};

TEST_F(PowerAssertionsTest, AcquireCreatesAPairThatReleasesTogether) {
    const auto id = manager.acquire("Pelmox: force-discharge");
    ASSERT_TRUE(id);
    const auto held = system->held();
    ASSERT_EQ(held.size(), 2u);
    // The caller gets the id of the idle-sleep assertion alone; the manager itself remembers which
    // second assertion belongs to it.
    EXPECT_EQ(held[0].id, *id);
    EXPECT_EQ(held[0].type, "PreventUserIdleSystemSleep");
    EXPECT_EQ(held[0].details, "Pelmox is force-discharging the battery to a target SoC.");
    EXPECT_EQ(held[1].type, "PreventSystemSleep");
    EXPECT_EQ(held[1].details, std::nullopt);
    for (const auto& assertion : held) {
        EXPECT_EQ(assertion.name, "Pelmox: force-discharge");
        EXPECT_EQ(assertion.level, 255);
        // 14400 s is 4 h, the moment at which the system drops the pair by itself if nobody
        // releases it.
        EXPECT_EQ(assertion.timeoutSeconds, 14400.0);
        EXPECT_TRUE(assertion.releaseOnTimeout);
    }
    EXPECT_EQ(manager.outstanding(), (std::vector<IOPMAssertionID>{held[0].id, held[1].id}));

    LogCapture capture;
    // One id is passed in, and both assertions go, the primary first.
    manager.release(*id);
    EXPECT_TRUE(system->held().empty());
    EXPECT_TRUE(manager.outstanding().empty());
    EXPECT_EQ(system->releaseCalls(), (std::vector<IOPMAssertionID>{held[0].id, held[1].id}));
    EXPECT_EQ(capture.count(LogLevel::notice, "released paired secondary IOPMAssertion id=" + std::to_string(held[1].id)), 1u);
}

TEST_F(PowerAssertionsTest, SystemReleasesThePairAfterFourHours) {
    ASSERT_TRUE(manager.acquire("Pelmox: force-discharge"));
    // 14399 s in, both are still held; the next second reaches 14400 and both time out without a
    // call to the manager.
    clock->advance(std::chrono::hours(4) - std::chrono::seconds(1));
    EXPECT_EQ(system->held().size(), 2u);
    clock->advance(std::chrono::seconds(1));
    EXPECT_TRUE(system->held().empty());
    EXPECT_EQ(system->timedOut().size(), 2u);
}

TEST_F(PowerAssertionsTest, ReleasingAnUnknownIdCallsTheSystemOnceAndChangesNothing) {
    const auto id = manager.acquire("Pelmox: force-discharge");
    LogCapture capture;
    manager.release(999);
    // The manager does not filter ids it does not know: the call goes through once, its failure is
    // logged, and the pair held since acquire() stays recorded.
    EXPECT_EQ(system->releaseCalls(), std::vector<IOPMAssertionID>{999});
    EXPECT_EQ(capture.count(LogLevel::error, "IOPMAssertionRelease(999) failed: "), 1u);
    EXPECT_EQ(manager.outstanding().size(), 2u);
    EXPECT_EQ(system->held().size(), 2u);
    manager.release(*id);
}

TEST_F(PowerAssertionsTest, ReleaseAllReleasesEveryAssertionInCreationOrder) {
    ASSERT_TRUE(manager.acquire("first"));
    ASSERT_TRUE(manager.acquire("second"));
    // Two pairs give four ids in the order of creation. They are copied here because releaseAll()
    // empties the list that the check below compares against.
    const auto created = manager.outstanding();
    ASSERT_EQ(created.size(), 4u);
    LogCapture capture;
    manager.releaseAll();
    EXPECT_EQ(system->releaseCalls(), created);
    EXPECT_TRUE(system->held().empty());
    EXPECT_TRUE(manager.outstanding().empty());
    // Nothing is logged here, not even the paired-secondary notice that release() writes.
    EXPECT_TRUE(capture.entries().empty());
}

TEST_F(PowerAssertionsTest, RefusedAssertionsAreLoggedAndNotRecorded) {
    // The first assertion of the pair is the one the caller depends on: when it is refused,
    // acquire() returns no id and records nothing.
    system->failNextCreates(IOReturnCode::error);
    LogCapture capture;
    EXPECT_EQ(manager.acquire("Pelmox: force-discharge"), std::nullopt);
    EXPECT_EQ(capture.count(LogLevel::fault, "IOPMAssertionCreateWithProperties (UserIdleSystemSleep) failed: "), 1u);
    EXPECT_TRUE(manager.outstanding().empty());

    // This manager gets only the idle-sleep half. That still counts as acquired, so the refused
    // second half is logged as an error and not as a fault.
    IOPMAssertionManager onlyIdle(std::make_shared<RefusingType>(system, "PreventSystemSleep"));
    const auto id = onlyIdle.acquire("Pelmox: force-discharge");
    ASSERT_TRUE(id);
    EXPECT_EQ(capture.count(LogLevel::error, "secondary PreventSystemSleep assertion failed: "), 1u);
    // Clears the messages of the failed acquire, so the count of "secondary" below covers the
    // release alone.
    capture.clear();
    onlyIdle.release(*id);
    // The simulated system is shared with the first manager, whose refused acquire left nothing to
    // release. One call in total therefore means that no release was tried for the missing second
    // half.
    EXPECT_EQ(system->releaseCalls(), std::vector<IOPMAssertionID>{*id});
    EXPECT_EQ(capture.count(LogLevel::debug, "secondary"), 0u);
    EXPECT_TRUE(system->held().empty());
}

class ClamshellSleepTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // The setting lives in this directory, so another object opened on the same path sees the same
    // value.
    std::shared_ptr<SimulatedSleepSetting> setting = std::make_shared<SimulatedSleepSetting>(dir.path());
    ClamshellSleepController controller{setting};
};

TEST_F(ClamshellSleepTest, TheSettingOutlivesTheWriter) {
    EXPECT_FALSE(controller.isEnabled());
    LogCapture capture;
    EXPECT_TRUE(controller.enable());
    EXPECT_EQ(capture.count(LogLevel::notice, "SleepDisabled=1 set — system will stay awake through lid-close"), 1u);
    // Shares nothing with the first controller but the directory, as a process started later
    // would.
    ClamshellSleepController later(std::make_shared<SimulatedSleepSetting>(dir.path()));
    EXPECT_TRUE(later.isEnabled());
    later.disable();
    EXPECT_EQ(capture.count(LogLevel::notice, "SleepDisabled=0 cleared — normal lid-close sleep restored"), 1u);
    // The first controller sees the change made by the second, so isEnabled() reads the setting
    // and does not remember its own last write.
    EXPECT_FALSE(controller.isEnabled());
}

TEST_F(ClamshellSleepTest, RefusedWritesAreLogged) {
    // Two refusals, one for enable() and one for disable(). The first is logged as a fault, since
    // the Mac would not stay awake, the second as an error.
    setting->failNextSets(IOReturnCode::error, 2);
    LogCapture capture;
    EXPECT_FALSE(controller.enable());
    EXPECT_EQ(capture.count(LogLevel::fault, "IOPMSetSystemPowerSetting(SleepDisabled, true) failed: " +
                                                 std::to_string(IOReturnCode::error) + " — clamshell keep-awake NOT active"),
              1u);
    controller.disable();
    EXPECT_EQ(capture.count(LogLevel::error, "IOPMSetSystemPowerSetting(SleepDisabled, false) failed: "), 1u);
    EXPECT_FALSE(controller.isEnabled());
}

TEST_F(ClamshellSleepTest, ReadsFalseUnlessTheSettingIsABooleanTrue) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
    };
    // The rows run in order on one shared setting. The second replaces the whole file with a
    // number where a Boolean belongs. The third stores a real true first, so false can only come
    // from the failed read; it comes last because the setting stays unreadable.
    const std::vector<Row> rows{
        {"no entry", [&] { setting->setSystemPowerSetting("OtherSetting", 1); }},
        {"not a Boolean", [&] { std::ofstream(dir / SimulatedSleepSetting::fileName) << R"({"SleepDisabled": 1})"; }},
        {"settings unreadable", [&] {
             setting->setSystemPowerSetting("SleepDisabled", true);
             setting->setReadable(false);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        EXPECT_FALSE(controller.isEnabled());
    }
}

}  // namespace
}  // namespace pelmox
