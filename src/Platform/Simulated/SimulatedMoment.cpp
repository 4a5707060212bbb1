#include "Platform/Simulated/SimulatedMoment.h"

#include <atomic>

namespace pelmox {
namespace {

std::atomic<std::uint64_t> lastMoment{0};
thread_local std::uint64_t heldMoment = 0;
thread_local int holds = 0;

void letGo(void*) {
    if (--holds == 0) heldMoment = 0;
}

}  // namespace

std::shared_ptr<void> SimulatedMoment::hold() {
    if (holds++ == 0) heldMoment = lastMoment.fetch_add(1, std::memory_order_relaxed) + 1;
    // Nothing is owned: the token only marks where the hold ends.
    return std::shared_ptr<void>(static_cast<void*>(nullptr), letGo);
}

std::uint64_t SimulatedMoment::current() {
    return heldMoment;
}

}  // namespace pelmox
