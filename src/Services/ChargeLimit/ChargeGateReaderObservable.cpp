/*
 * Carries the reader's values to the main thread and turns a count of watchers into setActive
 * calls. Each value is posted to the main queue, where it is stored only if it differs from the
 * current state.
 */
#include "Services/ChargeLimit/ChargeGateReaderObservable.h"

#include <algorithm>

namespace pelmox {

std::shared_ptr<ChargeGateReaderObservable> ChargeGateReaderObservable::create(
    std::shared_ptr<ChargeGateReading> reader, std::shared_ptr<MainQueue> mainQueue) {
    auto observable = std::make_shared<ChargeGateReaderObservable>(Passkey{}, std::move(reader), std::move(mainQueue));
    // Subscribing waits until make_shared has returned, because weak_from_this is empty during
    // construction.
    observable->subscribe();
    return observable;
}

ChargeGateReaderObservable::ChargeGateReaderObservable(Passkey, std::shared_ptr<ChargeGateReading> reader,
                                                       std::shared_ptr<MainQueue> mainQueue)
    : reader_(std::move(reader)), mainQueue_(std::move(mainQueue)) {}

void ChargeGateReaderObservable::subscribe() {
    std::weak_ptr<ChargeGateReaderObservable> weak = weak_from_this();
    std::weak_ptr<MainQueue> weakQueue = mainQueue_;
    subscription_ = reader_->statePublisher().subscribe([weak, weakQueue](const ChargeGateState& value) {
        auto queue = weakQueue.lock();
        if (!queue) return;
        // A repeated reading wakes no observer.
        queue->post([weak, value] {
            if (auto self = weak.lock()) self->state.setIfChanged(value);
        });
    });
}

void ChargeGateReaderObservable::retainActive() {
    ++activeCount_;
    if (activeCount_ == 1) reader_->setActive(true);
}

void ChargeGateReaderObservable::releaseActive() {
    // With two watchers the first release leaves 1 and polling goes on; the second leaves 0 and
    // stops it. A surplus release stays at 0 and sends setActive(false) again.
    activeCount_ = std::max(activeCount_ - 1, 0);
    if (activeCount_ < 1) reader_->setActive(false);
}

}  // namespace pelmox
