/*
 * Tests the top-up, which lets a limited battery charge to full once and then puts the limit back.
 * Starting one releases CHTE and stops the enforcement loop; a watcher then looks at the battery
 * on every tick. It ends at 100 percent, after too many ticks, or when a newer limit, a cancel or
 * the departure of the last client overtakes it. The tests feed it percentages through
 * tickAtPercent and follow CHTE together with the stored topUpActive flag.
 */
#include "HelperFixture.h"

namespace pelmox::test {
namespace {

// A client, limit 80 enforced on a battery at 85 %, then a top-up.
class TopUpTest : public HelperFixture {
protected:
    // 85 lies above the limit of 80, so charging is paused as soon as the limit is set. The final
    // assertion secures that starting point: if it fails, GoogleTest skips the test body.
    void SetUp() override {
        setBattery(85);
        boot();
        helper->clientDidConnect();
        settle();
        ASSERT_TRUE(setChargeLimit(80).success);
        ASSERT_EQ(storedKey("CHTE"), chteEngaged);
    }

    // run supplies the reply callback and returns the outcome passed to it, so the asynchronous
    // call reads like a plain one.
    Outcome topUp() {
        return run([&](auto reply) { helper->releaseLimitUntilFullThenRestore(std::move(reply)); });
    }
    Outcome cancel() {
        return run([&](auto reply) { helper->cancelTopUp(std::move(reply)); });
    }
};

TEST_F(TopUpTest, ChargesToFullThenEnforcesTheLimitAgain) {
    ASSERT_TRUE(topUp().success);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    EXPECT_TRUE(storedState().topUpActive);
    // 99 is far above 80, so a loop still running would pause charging here.
    tickAtPercent(99);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);  // the loop is stopped meanwhile
    LogCapture capture;
    tickAtPercent(100);
    EXPECT_FALSE(storedState().topUpActive);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);  // re-armed at 80 and paused at once
    EXPECT_EQ(capture.count(LogLevel::notice, "top-off complete — restored limit 80"), 1u);
}

TEST_F(TopUpTest, ANewerLimitSupersedesTheWatcher) {
    ASSERT_TRUE(topUp().success);
    ASSERT_TRUE(setChargeLimit(70).success);
    EXPECT_FALSE(storedState().topUpActive);
    EXPECT_EQ(storedState().chargeLimit, 70);
    LogCapture capture;
    // The old watcher is not stopped by the new limit; it finds out on its next tick and leaves.
    // The second tick shows that it is gone, since the message is logged once.
    tickAtPercent(100);
    tickAtPercent(100);
    EXPECT_EQ(capture.count(LogLevel::notice, "top-off restore loop superseded — bailing"), 1u);
    EXPECT_EQ(capture.count(LogLevel::notice, "top-off complete"), 0u);
    EXPECT_EQ(storedState().chargeLimit, 70);
}

TEST_F(TopUpTest, TwoHoursWithoutReachingFullRestoreTheLimit) {
    ASSERT_TRUE(topUp().success);
    // Stops one tick short of the limit, where the top-up must still be active. The tick after the
    // capture is the one that times out.
    for (int i = 0; i < HelperImpl::topOffTickLimit - 1; ++i) tickAtPercent(90);
    ASSERT_TRUE(storedState().topUpActive);
    LogCapture capture;
    tickAtPercent(90);
    EXPECT_FALSE(storedState().topUpActive);
    EXPECT_EQ(capture.count(LogLevel::error, "top-off restore loop timed out without reaching 100% — restoring limit"),
              1u);
    // The battery stands at 90, above 80, so the restored loop pauses at once.
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

TEST_F(TopUpTest, CancelRearmsAtOnceAndIsHarmlessWithoutATopUp) {
    // Without a running top-up a cancel still reports success, and it must not touch the SMC.
    smc->clearCalls();
    EXPECT_TRUE(cancel().success);
    EXPECT_TRUE(smcWrites().empty());
    ASSERT_TRUE(topUp().success);
    EXPECT_TRUE(cancel().success);
    EXPECT_FALSE(storedState().topUpActive);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

// The user chose to end this discharge, so no abort reason is stored, while the discharge key and
// the power assertions are given up as after any stop.
TEST_F(TopUpTest, ATopUpEndsADischargeWithoutASentence) {
    ASSERT_TRUE(forceDischarge(true).success);
    ASSERT_TRUE(topUp().success);
    EXPECT_FALSE(storedState().forceDischargeActive);
    EXPECT_FALSE(storedState().lastDischargeAbortReason.has_value());
    EXPECT_EQ(storedKey("CHIE"), Bytes{0});
    EXPECT_TRUE(assertions->held().empty());
}

// The top-up's watcher re-arms the loop when it ends; a client arriving meanwhile must not
// pause charging half-way to full.
TEST_F(TopUpTest, AClientConnectingDuringATopUpDoesNotArmTheLoop) {
    ASSERT_TRUE(topUp().success);
    helper->clientDidConnect();
    settle();
    // A loop armed by the second connection would pause at 90.
    tickAtPercent(90);
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
    tickAtPercent(100);
    EXPECT_EQ(storedKey("CHTE"), chteEngaged);
}

// With no client left, a running top-up ends too and charging stays with the system.
TEST_F(TopUpTest, TheLastClientLeavingEndsTheTopUp) {
    ASSERT_TRUE(topUp().success);
    // SetUp connected one client, so this leaves none.
    helper->clientDidDisconnect();
    settle();
    for (int i = 0; i < 6; ++i) tickAtPercent(90);  // 30 s
    EXPECT_FALSE(storedState().topUpActive);
    EXPECT_EQ(storedState().chargeLimit, 80);
    smc->clearCalls();
    // A surviving watcher would see a full battery here and re-arm the limit, which would show up
    // as a write.
    tickAtPercent(100);
    tickAtPercent(100);
    EXPECT_TRUE(smcWrites().empty());  // nothing re-armed
    EXPECT_EQ(storedKey("CHTE"), chteReleased);
}

}  // namespace
}  // namespace pelmox::test
