/*
 * Checks the popover section that stands in for a time estimate until one exists. Each case asks
 * two things that must agree: whether the popover's plan shows the section, through popoverShows,
 * and which rows TimeEstimateSectionPresenter gives for the same state. A section that is shown
 * must have its placeholder row, or the popover would hold an empty section.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ViewModels/Popover/PopoverSectionShown.h"
#include "ViewModels/Popover/TimeEstimateSectionPresenter.h"

namespace pelmox {
namespace {

using EstimatePresenter = TimeEstimateSectionPresenter;

using test::popoverShows;

DisplayState state(PowerPhase phase, std::optional<std::string> system,
                   std::optional<std::string> own) {
    DisplayState result = DisplayState::loading();
    result.phase = phase;
    result.timeRemaining = std::move(system);
    result.calculatedTimeRemaining = std::move(own);
    return result;
}

// The section stands only while the charge moves and no estimate exists; then it holds its one
// placeholder row.
TEST(TimeEstimateSectionPresenterTest, ShownOnlyWhileAnEstimateIsAwaited) {
    const std::string own = "~1h 5m until empty";
    const std::string system = "1:05";
    struct Case {
        const char* name;
        DisplayState state;
        bool shown;
    };
    // Two conditions must hold together: a phase in which the charge moves, and neither estimate
    // present. Either estimate alone hides the section, and a hold or full phase hides it even
    // when both are missing.
    const Case cases[] = {
        {"draining without estimates", state(PowerPhase::draining, {}, {}), true},
        {"charging without estimates", state(PowerPhase::charging, {}, {}), true},
        {"trickle charging without estimates", state(PowerPhase::trickleCharge, {}, {}), true},
        {"supplementing without estimates", state(PowerPhase::supplementing, {}, {}), true},
        {"draining with the system's", state(PowerPhase::draining, system, {}), false},
        {"charging with its own", state(PowerPhase::charging, {}, own), false},
        {"full without estimates", state(PowerPhase::full, {}, {}), false},
        {"on hold with both", state(PowerPhase::onHold, system, own), false},
        {"at the limit without", state(PowerPhase::chargeLimitHold, {}, {}), false},
        {"paused for heat", state(PowerPhase::thermalHold, {}, {}), false},
        {"stabilizing", state(PowerPhase::bootSurge, {}, {}), false},
        {"no battery", state(PowerPhase::noBattery, {}, {}), false},
    };
    const DetailRow placeholder = detailRow(
        "Estimate", "Calculating\u2026",
        "Pelmox needs a few seconds of power readings to project time remaining.");
    for (const auto& c : cases) {
        EXPECT_EQ(popoverShows(PopoverSection::timeEstimates, c.state), c.shown) << c.name;
        if (c.shown) {
            // Compares the whole list, so an extra row would fail as well as a wrong one.
            EXPECT_EQ(EstimatePresenter::rows(c.state), std::vector{placeholder}) << c.name;
        }
    }
    // The presenter checks for an estimate itself and gives no rows, without relying on the plan
    // to hide the section.
    EXPECT_TRUE(EstimatePresenter::rows(state(PowerPhase::draining, system, {})).empty());
}

}  // namespace
}  // namespace pelmox
