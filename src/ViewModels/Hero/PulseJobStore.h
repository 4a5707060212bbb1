#pragma once

#include <functional>
#include <vector>

#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/Canvas.h"
#include "ViewModels/Drawing/FlowingPulse.h"

namespace pelmox {

// What moves in the hero's picture, recorded by the pass that draws the picture and replayed
// over it by the effects layer up to 60 times a second, so that moving things never redraw the
// picture. One per hero, main thread only: a drawing pass and a replay never overlap.
class PulseJobStore {
  public:
    // A pulse along one cable.
    struct Job {
        std::vector<PulseSegment> segments;  // the cable's polyline, canvas points
        Color color;
        bool reversed = false;  // runs from the last point towards the first
        double phase = 0;       // seconds added to the time, so cables do not pulse in step
    };
    // An extra animated drawing: the canvas and the replay time in seconds. The recording pass
    // captures whatever else it needs (its opacity, its offset) in the action. It draws within
    // the same area at every time (what moves stays inside its clip), so that a view can
    // measure that area once and repaint it alone.
    using Effect = std::function<void(Canvas&, double time)>;
    // Strokes one moving pulse at the given time (the job's phase already added); supplied by
    // the canvas's owner, which knows how to paint a gradient along the segments.
    using PulseStroke = std::function<void(const Job&, double time)>;

    // Starts a drawing pass: empties the pending jobs and effects, keeping their storage.
    void begin();
    void add(Job job);
    void addEffect(Effect effect);
    // Ends the pass: its jobs and effects become the live ones; the pending ones stay as they
    // are until the next begin(). A pass without commit leaves the previous live set.
    void commit();

    // Every live effect in recording order, then every live job of positive length.
    void replay(Canvas& canvas, double time, const PulseStroke& stroke) const;

    // The live effect at `index` (recording order) alone.
    void replayEffect(std::size_t index, Canvas& canvas, double time) const { effects_.at(index)(canvas, time); }

    const std::vector<Job>& live() const { return live_; }
    const std::vector<Job>& pending() const { return pending_; }
    const std::vector<Effect>& pendingEffects() const { return pendingEffects_; }
    std::size_t liveEffectCount() const { return effects_.size(); }

  private:
    std::vector<Job> live_;
    std::vector<Job> pending_;
    std::vector<Effect> effects_;
    std::vector<Effect> pendingEffects_;
};

}  // namespace pelmox
