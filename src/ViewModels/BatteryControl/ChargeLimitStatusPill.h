#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Values/Color.h"
#include "ViewModels/BatteryControl/ChargeLimitFacts.h"

namespace pelmox {

// When the user last committed a new limit and when the charge gate last changed, on the
// monotonic clock. After either, the battery's measured power takes a few seconds to follow; for
// that time the pill shows a handshake instead of the gate's word.
struct ChargeHandshakeStamps {
    static constexpr Duration commitWindow = std::chrono::seconds(4);
    static constexpr Duration gateChangeWindow = std::chrono::seconds(8);
    // At or above it the battery counts as taking charge.
    static constexpr double chargingThreshold_W = 0.5;

    std::optional<MonotonicTime> commitAt;
    std::optional<MonotonicTime> gateChangedAt;

    bool commitIsRecent(MonotonicTime now) const { return commitAt && now - *commitAt < commitWindow; }
    // The next moment after `now` at which a window ends, when one is still open.
    std::optional<MonotonicTime> nextWindowEnd(MonotonicTime now) const;
};

// The gate changed or a limit was committed and the measured power does not agree yet.
bool chargeHandshakePending(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps, MonotonicTime now);
// "Applying…" within the commit window, else "Starting…" or "Stopping…" by the gate.
std::string chargeHandshakeLabel(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps,
                                 MonotonicTime now);
// What the gate is doing in a word or two.
std::string chargeLimitStatusPillText(const ChargeLimitFacts& facts);
Color chargeLimitStatusPillColor(const ChargeLimitFacts& facts);

// The pill as one render shows it: the spinner with the handshake label in blue, or the text in
// its colour; the fill is the colour at `fillOpacity`.
struct ChargeLimitPill {
    static constexpr double fillOpacity = 0.18;

    bool handshake = false;
    std::string text;
    Color color = SystemColors::secondary();

    static ChargeLimitPill from(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps, MonotonicTime now);

    bool operator==(const ChargeLimitPill&) const = default;
};

}  // namespace pelmox
