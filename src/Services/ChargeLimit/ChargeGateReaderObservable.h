#pragma once

#include <memory>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Published.h"
#include "Services/ChargeLimit/ChargeLimitObservation.h"

namespace pelmox {

// The charge gate for views: republishes the reader's states on the main thread, without
// consecutive repeats, and counts the views that watch it, so the reader polls only while at
// least one does. Main thread only (except that the reader's values arrive from its queue and
// are posted over). Owned through shared_ptr: posted values hold it weakly.
class ChargeGateReaderObservable : public std::enable_shared_from_this<ChargeGateReaderObservable> {
    struct Passkey {};

public:
    static std::shared_ptr<ChargeGateReaderObservable> create(std::shared_ptr<ChargeGateReading> reader,
                                                              std::shared_ptr<MainQueue> mainQueue);
    ChargeGateReaderObservable(Passkey, std::shared_ptr<ChargeGateReading> reader,
                               std::shared_ptr<MainQueue> mainQueue);

    Published<ChargeGateState> state{ChargeGateState::unknown};

    // A view starts watching: the first one turns the reader's polling on.
    void retainActive();
    // A view stops watching (never counts below zero): polling stops when none is left.
    void releaseActive();

    const std::shared_ptr<ChargeGateReading>& reader() const { return reader_; }

private:
    void subscribe();

    std::shared_ptr<ChargeGateReading> reader_;
    std::shared_ptr<MainQueue> mainQueue_;
    Subscription subscription_;
    int activeCount_ = 0;
};

}  // namespace pelmox
