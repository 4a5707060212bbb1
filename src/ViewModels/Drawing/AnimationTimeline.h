#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Concurrency/Clock.h"

namespace pelmox {

// The frames of a drawing that moves continuously (the power-flow diagram's pulses and breathing
// boxes). While its conditions hold it asks for one frame every `interval` of `clock`'s
// monotonic time; while they do not it schedules nothing at all, so a hidden, inactive or
// motion-reduced view costs no wake-ups. A frame only asks the owner to repaint: a paint never
// schedules the next frame.
//
// Each frame's deadline goes to `schedule`, which must run the frame's work on the owner's thread
// (the GUI thread), where everything else of the timeline happens, once the clock's monotonic
// time reaches it: the owner's thread can wait for it itself (a GUI-thread timer on the real
// clock), or the clock fires it on its own thread or inside VirtualClock::advance and `post`
// hands it over. Deadlines lie on one grid, so a late frame skips what it missed rather than
// catching up. Frames scheduled but not yet run when the conditions change or the timeline ends
// are dropped; `owner` expires with the run, and a deadline that falls due after that posts
// nothing.
class AnimationTimeline {
  public:
    struct Conditions {
        bool visible = false;       // the view is shown
        bool windowActive = false;  // its window is the active one
        bool hostActive = true;     // its host wants it to move
        bool reduceMotion = false;  // the system's reduce-motion preference

        bool animates() const { return visible && windowActive && hostActive && !reduceMotion; }
        bool operator==(const Conditions&) const = default;
    };

    using Post = std::function<void(std::function<void()> work)>;
    using Schedule =
        std::function<void(MonotonicTime deadline, std::weak_ptr<void> owner, std::function<void()> work)>;

    AnimationTimeline(std::shared_ptr<Clock> clock, Duration interval, Schedule schedule,
                      std::function<void()> frame);
    // Frames fired by `clock` and handed to the owner's thread by `post`.
    AnimationTimeline(std::shared_ptr<Clock> clock, Duration interval, Post post,
                      std::function<void()> frame);
    static Schedule throughClock(std::shared_ptr<Clock> clock, Post post);
    AnimationTimeline(const AnimationTimeline&) = delete;
    AnimationTimeline& operator=(const AnimationTimeline&) = delete;
    ~AnimationTimeline();

    // Starts or stops the frames as the new conditions say.
    void setConditions(const Conditions& conditions);
    const Conditions& conditions() const { return conditions_; }
    bool isRunning() const;

    // The drawing's time: the clock's wall time in seconds since 2001-01-01 00:00:00 UTC.
    double time() const;
    const std::shared_ptr<Clock>& clock() const { return clock_; }

    // Frames delivered so far.
    std::uint64_t frameCount() const;

    // One frame every 1/60 s.
    static Duration displayRate();

  private:
    struct Run;

    void start();
    void stop();

    std::shared_ptr<Clock> clock_;
    Duration interval_;
    Schedule schedule_;
    Conditions conditions_;
    std::shared_ptr<Run> run_;  // while running
    std::shared_ptr<std::uint64_t> frames_;
    std::function<void()> frame_;
};

}  // namespace pelmox
