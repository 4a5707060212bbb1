/*
 * Checks the tooltips from shared state to triggers. One state object holds the id, text and
 * anchor of the single open tip, and triggers open or close tips through it, so opening one
 * replaces another. The hover trigger adds a delay and can be pinned by a click, while the app
 * trigger opens with a placeholder and fills in a description resolved in the background. Time and
 * threads are replaced by a virtual clock and held queues, so that late callbacks can be run at a
 * chosen moment. The layout cases check where the box lands inside its overlay.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/SerialQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "ViewModels/Charts/AppInfoTipTrigger.h"
#include "ViewModels/Shared/InfoTipTrigger.h"
#include "ViewModels/Shared/TooltipLayout.h"
#include "ViewModels/Shared/TooltipState.h"

namespace pelmox {
namespace {

using namespace std::chrono_literals;

TEST(TooltipStateTest, ToggleOpensReplacesAndClosesKeepingTextAndAnchor) {
    TooltipState state;
    std::vector<std::optional<std::string>> published;
    // Records later changes only: the list expected below starts with "A", so subscribing does not
    // deliver the closed value already there.
    auto observer = state.activeID.subscribe([&](const auto& id) { published.push_back(id); });

    state.toggle("A", "Health", {40, 80});
    state.toggle("B", "Cycles", {90, 120});
    EXPECT_EQ(state.activeID.get(), "B");
    EXPECT_EQ(state.text.get(), "Cycles");
    EXPECT_EQ(state.anchor.get(), (CanvasPoint{90, 120}));
    // B replaced A without a closed state in between.
    EXPECT_EQ(published, (std::vector<std::optional<std::string>>{"A", "B"}));

    // Toggling the open id closes it, and the new text and anchor passed along are dropped. The
    // old ones stay readable after closing.
    state.toggle("B", "ignored", {1, 1});
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(state.text.get(), "Cycles");
    EXPECT_EQ(state.anchor.get(), (CanvasPoint{90, 120}));

    state.toggle("A", "Health", {40, 80});
    state.dismiss("B");
    EXPECT_TRUE(state.isOpen("A")) << "another tip's dismissal is ignored";
    state.dismiss("A");
    EXPECT_FALSE(state.isOpen());
    state.toggle("A", "Health", {40, 80});
    // The second call finds nothing open and must be harmless.
    state.dismissAll();
    state.dismissAll();
    EXPECT_FALSE(state.isOpen());
}

TEST(TooltipLayoutTest, BoxStaysInsideTheOverlay) {
    struct Case {
        const char* edge;
        CanvasPoint anchor;
        CanvasSize overlay;
        double boxHeight;
        CanvasPoint centre;
    };
    // Horizontally the centre is kept between 120 and the overlay width minus 120, so a width of
    // 400 allows 120 to 280. Vertically it sits 14 above the anchor, but no higher than 24. Near
    // the bottom a box 100 high is limited to 600 - 50 - 10 = 540, while one 25 high may go down
    // to 577.5 and so stays at 576. A box 80 high in an overlay of 50 is centred at 40, which puts
    // its top at 0.
    const Case cases[] = {
        {"left", {30, 200}, {400, 600}, 25, {120, 186}},
        {"right", {390, 200}, {400, 600}, 25, {280, 186}},
        {"inside", {200, 200}, {400, 600}, 25, {200, 186}},
        {"narrow overlay", {300, 200}, {200, 600}, 25, {120, 186}},
        {"before the anchor is known", {0, 0}, {340, 600}, 25, {120, 24}},
        {"top", {200, 20}, {400, 600}, 25, {200, 24}},
        {"below the top", {200, 300}, {400, 600}, 25, {200, 286}},
        {"bottom: a tall box moves up", {200, 590}, {400, 600}, 100, {200, 540}},
        {"bottom: a short box stays", {200, 590}, {400, 600}, 25, {200, 576}},
        {"taller than the overlay: its top shows", {200, 30}, {400, 50}, 80, {200, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        EXPECT_EQ(TooltipLayout::boxCenter(c.anchor, c.overlay, c.boxHeight), c.centre);
    }
    // The limits cross here: the lower one is 110 + 10 = 120 and the upper one 100 - 110 - 10 =
    // -20. The lower one wins, which keeps the leading edge of the box in view. The narrow overlay
    // above depends on the same rule.
    EXPECT_EQ(TooltipLayout::clamp(5, 110, 100, 10), 120) << "the minimum is taken first";
    EXPECT_EQ(TooltipLayout::boxWidth(400), 220);
    // The text is 16 narrower than the box, and the box is 10 higher than its text.
    EXPECT_EQ(TooltipLayout::textWidth(400), 204);
    EXPECT_EQ(TooltipLayout::boxWidth(150), 150);
    EXPECT_EQ(TooltipLayout::boxHeight(14), 24);
}

// One trigger on a virtual clock, another trigger beside it and the shared state they use.
struct Triggers {
    // Members are initialised in the order they are declared, so the state, clock, anchor and
    // scheduler must stay above the triggers that use them. The lambdas capture this object's
    // address, so it must not be copied or moved.
    TooltipState state;
    VirtualClock clock;
    CanvasPoint anchor{100, 50};
    // The scheduler returns nothing, so a trigger has no handle with which to cancel a pending
    // delay. An outdated callback still fires and has to find out for itself that it no longer
    // applies.
    InfoTipTrigger::Scheduler schedule = [this](auto delay, std::function<void()> action) {
        clock.callAfter(delay, std::move(action));
    };
    InfoTipTrigger tip{"Battery health", [this] { return anchor; }, schedule, state};
    InfoTipTrigger other{"Other tip", [] { return CanvasPoint{5, 5}; }, schedule, state};
};

enum class Step { enter, leave, wait500, wait200, click, otherClick, clickLayer, disappear };

// Click layer steps go straight to the shared state, so the trigger isn't told that its tip was
// closed. That is how its hover mark can outlive the tip.
void run(Triggers& t, Step step) {
    switch (step) {
        case Step::enter: return t.tip.hoverChanged(true);
        case Step::leave: return t.tip.hoverChanged(false);
        case Step::wait500: return t.clock.advance(500ms);
        case Step::wait200: return t.clock.advance(200ms);
        case Step::click: return t.tip.toggleTip();
        case Step::otherClick: return t.other.toggleTip();
        case Step::clickLayer: return t.state.dismissAll();
        case Step::disappear: return t.tip.disappeared();
    }
}

TEST(InfoTipTriggerTest, StateMachine) {
    using enum Step;
    enum class Open { none, tip, other };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        Open open;
        bool hoverShown;
    };
    // A hover tip needs 0.7 s of rest, which is the two waits together. The mark is true while the
    // tip counts as opened by hover; a click turns it into a pinned tip and clears the mark. In
    // the re-entering case the first callback falls due at 0.7 s, when the pointer is back inside
    // but has rested just 0.2 s, so it must be ignored; the second one is due at 1.2 s.
    const Case cases[] = {
        {"resting 0.5 s and leaving opens nothing", {enter, wait500, leave, wait500}, Open::none, false},
        {"hover open after 0.7 s", {enter, wait500, wait200}, Open::tip, true},
        {"hover close on leaving", {enter, wait500, wait200, leave}, Open::none, false},
        {"click pins the hover tip", {enter, wait500, wait200, click, leave}, Open::tip, false},
        {"click opens at once", {click}, Open::tip, false},
        {"a click tip stays when the pointer leaves", {enter, click, leave, wait500, wait200}, Open::tip, false},
        {"click unpins: a second click closes", {click, click}, Open::none, false},
        {"pinned tip closes on the next click", {enter, wait500, wait200, click, click}, Open::none, false},
        {"hovering never replaces an open tip", {otherClick, enter, wait500, wait200}, Open::other, false},
        {"the delay finds a clicked tip and stops", {enter, wait500, click, wait200}, Open::tip, false},
        {"another trigger replaces the hover tip", {enter, wait500, wait200, otherClick, leave}, Open::other, false},
        {"the click layer closes the hover tip, marked", {enter, wait500, wait200, clickLayer}, Open::none, true},
        {"a click after the click layer opens the tip again", {enter, wait500, wait200, clickLayer, click}, Open::tip, false},
        {"leaving after the click layer clears the mark", {enter, wait500, wait200, clickLayer, leave}, Open::none, false},
        {"the click layer closes a click tip", {click, clickLayer}, Open::none, false},
        {"re-entering restarts the delay", {enter, wait500, leave, enter, wait500}, Open::none, false},
        {"... which then opens", {enter, wait500, leave, enter, wait500, wait200}, Open::tip, true},
        {"a removed trigger closes its hover tip", {enter, wait500, wait200, disappear}, Open::none, false},
        {"a removed trigger leaves its click tip", {click, disappear}, Open::tip, false},
        {"removal cancels the delay", {enter, disappear, wait500, wait200}, Open::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Triggers t;
        for (Step step : c.steps) run(t, step);
        // The state holds a single active id, so at most one of the two triggers can be open and
        // the order of the tests doesn't matter.
        const Open open = t.tip.isOpen() ? Open::tip : t.other.isOpen() ? Open::other : Open::none;
        EXPECT_EQ(open, c.open);
        EXPECT_EQ(t.tip.hoverShown(), c.hoverShown);
        if (open == Open::tip) {
            EXPECT_EQ(t.state.text.get(), "Battery health");
            EXPECT_EQ(t.state.anchor.get(), (CanvasPoint{100, 50}));
        }
    }
}

TEST(InfoTipTriggerTest, AnOpenTipStaysWhereItOpenedAndTheNextOpeningUsesTheNewPlace) {
    Triggers t;
    t.tip.toggleTip();
    t.anchor = {100, 20};  // the content scrolled
    // The anchor callback is read at the moment of opening, not while the tip is shown. Two more
    // toggles, one to close and one to open, are needed before the new place is used.
    EXPECT_EQ(t.state.anchor.get(), (CanvasPoint{100, 50}));
    t.tip.toggleTip();
    t.tip.toggleTip();
    EXPECT_EQ(t.state.anchor.get(), (CanvasPoint{100, 20}));
    EXPECT_NE(t.tip.tipID(), t.other.tipID());
}

TEST(InfoTipTriggerTest, ADelayOutlivingItsTriggerDoesNothing) {
    TooltipState state;
    VirtualClock clock;
    {
        InfoTipTrigger tip{"Gone", [] { return CanvasPoint{}; },
                           [&](auto delay, auto action) { clock.callAfter(delay, action); }, state};
        // Starts a delay that is still pending when the block destroys the trigger. The clock and
        // state live on, so advancing past 0.7 s runs the callback with its trigger gone.
        tip.hoverChanged(true);
    }
    clock.advance(1s);
    EXPECT_FALSE(state.isOpen());
}

// Background work and main-thread hand-backs held until the test runs them.
struct HeldRunners {
    std::deque<std::function<void()>> background;
    std::deque<std::function<void()>> main;
    std::vector<std::string> described;

    // The three functions describe an app, run work in the background and hand work back to the
    // main thread. They capture this object's address, so it must outlive the work it holds, while
    // the description is copied into the first of them.
    AppInfoTipTrigger::Environment environment(std::string description) {
        return {[this, description](std::string_view name) {
                    described.emplace_back(name);
                    return description;
                },
                [this](auto work) { background.push_back(std::move(work)); },
                [this](auto work) { main.push_back(std::move(work)); }};
    }
    void runAll() {
        // Background work goes first because running it can add a hand-back to the main queue. The
        // loop therefore checks both queues again after each piece of work.
        while (!background.empty() || !main.empty()) {
            auto& queue = background.empty() ? main : background;
            // The work is moved out and its slot removed before it runs, so it can queue more
            // without disturbing the entry being executed.
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
};

constexpr auto description = "Safari  ·  com.apple.WebKit\nID  com.apple.Safari";

TEST(AppInfoTipTriggerTest, ShowsResolvingAtOnceThenTheDescription) {
    TooltipState state;
    HeldRunners runners;
    AppInfoTipTrigger tip{"Safari", [] { return CanvasPoint{16, 200}; },
                          runners.environment(description), state};
    tip.toggleTip();
    EXPECT_TRUE(tip.isOpen());
    EXPECT_EQ(state.text.get(), "Resolving\u2026");
    // The size is in bytes: nine letters plus three for the ellipsis in UTF-8.
    EXPECT_EQ(AppInfoTipTrigger::placeholder.size(), 12u);
    EXPECT_EQ(state.anchor.get(), (CanvasPoint{16, 200}));
    EXPECT_TRUE(runners.described.empty()) << "nothing is resolved on the main thread";
    runners.runAll();
    EXPECT_EQ(runners.described, std::vector<std::string>{"Safari"});
    EXPECT_EQ(state.text.get(), description);

    // Closing resolves nothing; every opening resolves again.
    tip.toggleTip();
    EXPECT_TRUE(runners.background.empty());
    tip.toggleTip();
    runners.runAll();
    EXPECT_EQ(runners.described.size(), 2u);
}

TEST(AppInfoTipTriggerTest, ALateDescriptionNeverLandsInAnotherOrAClosedTip) {
    struct Case {
        const char* name;
        std::function<void(TooltipState&)> meanwhile;
        bool open;
        std::string text;
    };
    // Both changes happen after the work is queued but before it runs. The hand-back has to check
    // that its own tip is still the open one; otherwise it would overwrite "Other" or the text of
    // a closed tip.
    const Case cases[] = {
        {"closed", [](TooltipState& state) { state.dismissAll(); }, false, "Resolving\u2026"},
        {"replaced", [](TooltipState& state) { state.toggle("B", "Other", {}); }, false, "Other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TooltipState state;
        HeldRunners runners;
        AppInfoTipTrigger tip{"Safari", [] { return CanvasPoint{}; },
                              runners.environment(description), state};
        tip.toggleTip();
        c.meanwhile(state);
        runners.runAll();
        EXPECT_EQ(tip.isOpen(), c.open);
        EXPECT_EQ(state.text.get(), c.text);
    }
}

TEST(AppInfoTipTriggerTest, EmptyDescriptionKeepsThePlaceholderAndAGoneStateIsLeftAlone) {
    HeldRunners runners;
    {
        TooltipState state;
        AppInfoTipTrigger tip{"ghost", [] { return CanvasPoint{}; }, runners.environment(""), state};
        tip.toggleTip();
        runners.runAll();
        EXPECT_EQ(state.text.get(), "Resolving\u2026");
        EXPECT_TRUE(runners.main.empty()) << "no hand-back for an empty description";
    }
    auto state = std::make_unique<TooltipState>();
    {
        AppInfoTipTrigger tip{"Safari", [] { return CanvasPoint{}; },
                              runners.environment(description), *state};
        tip.toggleTip();
    }
    // The row went: its tip still gets the description.
    runners.background.front()();
    // The queues are stepped by hand here, without the drain loop, so that the trigger can be
    // destroyed before the work runs and the state before the hand-back.
    runners.background.pop_front();
    runners.main.front()();
    EXPECT_EQ(state->text.get(), description);
    // The state itself went before the hand-back.
    AppInfoTipTrigger again{"Safari", [] { return CanvasPoint{}; }, runners.environment(description),
                            *state};
    again.toggleTip();
    // The hand-back that already ran was not removed, so it is dropped here. The size check below
    // then counts just the new one.
    runners.main.clear();
    runners.background.front()();
    state.reset();
    ASSERT_EQ(runners.main.size(), 1u);
    runners.main.front()();  // finds the state gone
}

TEST(AppInfoTipTriggerTest, ResolvesOnABackgroundQueueAndHandsBackToTheMainQueue) {
    TooltipState state;
    PumpedMainQueue mainQueue;
    SerialQueue background{"com.pelmox.test.appInfoTip"};
    // Starts as true, so the false expected below proves that the description was asked for and on
    // another thread. It is atomic because that thread writes it while the test reads it.
    std::atomic<bool> describedOnMain{true};
    AppInfoTipTrigger tip{"Safari", [] { return CanvasPoint{}; },
                          {[&](std::string_view) {
                               describedOnMain = mainQueue.isCurrent();
                               return std::string(description);
                           },
                           [&](auto work) { background.async(std::move(work)); },
                           [&](auto work) { mainQueue.post(std::move(work)); }},
                          state};
    tip.toggleTip();
    // Waits up to five seconds for the hand-back to arrive. It does not run until the queue is
    // pumped on the test's own thread, so the text is set there.
    ASSERT_TRUE(mainQueue.waitForWork(5s));
    mainQueue.pump();
    EXPECT_FALSE(describedOnMain);
    EXPECT_EQ(state.text.get(), description);
}

TEST(AppInfoTipTriggerTest, NoTipForTheOtherRowOrAnEmptyName) {
    // The comparison is exact and case-sensitive: "Other" is the collective row and has no tip,
    // but an app named "other" does.
    EXPECT_FALSE(AppInfoTipTrigger::describes(""));
    EXPECT_FALSE(AppInfoTipTrigger::describes("Other"));
    EXPECT_TRUE(AppInfoTipTrigger::describes("other"));
    EXPECT_TRUE(AppInfoTipTrigger::describes("Safari"));
}

}  // namespace
}  // namespace pelmox
