// Clamshell keep-awake: the debounced disarm after the external display went away.

#include "Support/HelperManagerFixture.h"

namespace pelmox::test {
namespace {

using namespace std::chrono_literals;

class HelperClamshellTest : public HelperManagerTest {
protected:
    void optIn(bool on) {
        settings.settings.modify([on](PelmoxSettings& s) { s.setExperimentalClamshellDischarge(on); });
    }
    void displayChanged() { notifications.post(HelperManager::applicationDidChangeScreenParameters); }
    // Counts each setClamshellKeepAwake request whatever its argument, so an unexpected arming
    // would show up as well.
    std::size_t disarms() const { return helper.count(HelperMethod::setClamshellKeepAwake); }
};

// The changes come at 0, 3 and 6 s. Without a restart of the delay, the first would disarm at 8 s,
// only 2 s after the last one; the check at 7.9 s after the last rules that out.
TEST_F(HelperClamshellTest, ABurstOfChangesDisarmsOnce8SecondsAfterTheLast) {
    optIn(true);
    connect();
    displayChanged();
    run(3s);
    displayChanged();
    run(3s);
    displayChanged();
    const auto last = clock->monotonicNow();
    run(7900ms);
    EXPECT_EQ(disarms(), 0u);
    ASSERT_TRUE(runUntil([&] { return disarms() == 1; }, 200ms));
    EXPECT_NEAR(std::chrono::duration<double>(elapsedSince(last)).count(), 8.0, 0.02);
    run(30s);
    EXPECT_EQ(disarms(), 1u);
    EXPECT_EQ(logs.count(LogLevel::notice, "external display still absent after debounce — disarming clamshell keep-awake"),
              1u);
}

TEST_F(HelperClamshellTest, WithoutAConnectionChecksThreeTimesThenLogs) {
    optIn(true);
    makeManager();
    displayChanged();
    // Three checks 8 s apart end at 24 s. The error must be absent at 23.9 s and present at 24.1
    // s, and the further minute shows that no more attempts follow.
    run(23900ms);
    EXPECT_EQ(logs.count(LogLevel::error, "could not disarm clamshell keep-awake"), 0u);
    run(200ms);
    EXPECT_EQ(logs.count(LogLevel::error,
                         "display gone but XPC proxy unavailable after retries — could not disarm clamshell keep-awake"),
              1u);
    run(60s);
    EXPECT_EQ(logs.count(LogLevel::error, "could not disarm"), 1u);
}

TEST_F(HelperClamshellTest, AConnectionThatComesBackInTimeGetsTheDisarm) {
    optIn(true);
    makeManager();
    displayChanged();
    // The checks at 8 and 16 s have found no connection. The last one is still to come, so
    // connecting now is early enough for the disarm to be sent.
    run(20s);
    connect();
    EXPECT_EQ(disarms(), 0u);
    ASSERT_TRUE(runUntil([&] { return disarms() == 1; }, 5s));
}

// Both conditions are checked when the display changes and again when the delay ends. The 4 s runs
// stop inside the 8 s delay so that a condition can change while a disarm is waiting; the 30 s
// runs let it expire.
TEST_F(HelperClamshellTest, NothingIsSentWhenTheOptionIsOffOrTheDisplayIsBack) {
    connect();
    displayChanged();  // option off: nothing scheduled
    run(30s);
    optIn(true);
    displays->connected = true;
    displayChanged();  // an external display is there
    run(30s);
    displays->connected = false;
    displayChanged();
    run(4s);
    displays->connected = true;  // plugged back during the debounce
    run(30s);
    displays->connected = false;
    displayChanged();
    run(4s);
    optIn(false);  // switched off during the debounce
    run(30s);
    EXPECT_EQ(disarms(), 0u);
}

}  // namespace
}  // namespace pelmox::test
