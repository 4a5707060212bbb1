/*
 * Debounces the battery serial before the epoch store sees it. A new serial waits in
 * pendingSerial_ until its count reaches the threshold, then becomes lastReconciledSerial_, after
 * which readings that repeat it return early.
 */
#include "Power/BatteryEpochTracker.h"

#include "Platform/Concurrency/NotificationCenter.h"
#include "Services/History/BatteryEpochStore.h"
#include "Services/History/PelmoxDatabase.h"

namespace pelmox {

void BatteryEpochTracker::reconcile(const PowerSnapshot& snap) {
    // Such a reading leaves the pending count alone.
    if (!snap.batterySerial || snap.batterySerial->empty()) return;
    const std::string& serial = *snap.batterySerial;
    // The confirmed serial cancels a candidate: after A is confirmed, B, A, B leaves B at one.
    if (batteryEpochInitialized_ && serial == lastReconciledSerial_) {
        pendingSerial_.reset();
        pendingSerialCount_ = 0;
        return;
    }
    if (pendingSerial_ != serial) {
        pendingSerial_ = serial;
        pendingSerialCount_ = 1;
        return;
    }
    if (++pendingSerialCount_ < serialConfirmationThreshold) return;
    // Recorded before the store call, so a call that opens no epoch is not repeated.
    batteryEpochInitialized_ = true;
    lastReconciledSerial_ = serial;
    pendingSerial_.reset();
    pendingSerialCount_ = 0;

    const auto epoch = database_.epochs().reconcileBatteryEpoch(
        serial, snap.cycleCount, snap.designCapacity_mAh, snap.nominalCapacity_mAh, clock_->now());
    if (!epoch) return;
    log_.info("battery replacement detected — serial changed, opened epoch {}", epoch->id);
    notifications_.post(pelmoxBatteryReplaced);
}

}  // namespace pelmox
