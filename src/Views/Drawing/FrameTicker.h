#pragma once

#include <functional>

namespace pelmox {

// A widget's 60 Hz frame timer that shares one tick with every other on the GUI thread: widgets
// that move at the same time repaint in the same pass, so their window is painted and flushed
// once a frame instead of once for each of them. The tick runs while a ticker is active and
// belongs to the application object, so it stops before that goes. Main thread only.
class FrameTicker {
  public:
    static constexpr int intervalMs = 16;  // up to 60 frames a second

    explicit FrameTicker(std::function<void()> onFrame);
    ~FrameTicker();
    FrameTicker(const FrameTicker&) = delete;
    FrameTicker& operator=(const FrameTicker&) = delete;

    void start();
    void stop();
    bool isActive() const { return active_; }

  private:
    class Tick;

    std::function<void()> onFrame_;
    bool active_ = false;
};

}  // namespace pelmox
