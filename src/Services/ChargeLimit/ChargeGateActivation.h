#pragma once

#include <memory>

namespace pelmox {

class ChargeGateReaderObservable;

// One watcher's activation of the charge-gate reader: held at most once however often it is
// taken, and given back when the watcher lets go or goes away. Main thread only.
class ChargeGateActivation {
public:
    explicit ChargeGateActivation(std::shared_ptr<ChargeGateReaderObservable> gate);
    ~ChargeGateActivation();
    ChargeGateActivation(const ChargeGateActivation&) = delete;
    ChargeGateActivation& operator=(const ChargeGateActivation&) = delete;

    void hold();
    void release();
    bool held() const { return held_; }

private:
    std::shared_ptr<ChargeGateReaderObservable> gate_;
    bool held_ = false;
};

}  // namespace pelmox
