/*
 * Works out what the charge-limit pill says and in which colour, from the charge facts, two time
 * stamps and a `now` that the caller passes in. ChargeLimitPill::from tries a pending handshake
 * first, then the helper's own pill, and falls back to the gate's text and colour. The handshake
 * rests on elapsed time as well as on measured power, so a pill that should leave it on time has
 * to be derived again at nextWindowEnd.
 */
#include "ViewModels/BatteryControl/ChargeLimitStatusPill.h"

#include "Utilities/ThemeColors.h"

namespace pelmox {

std::optional<MonotonicTime> ChargeHandshakeStamps::nextWindowEnd(MonotonicTime now) const {
    std::optional<MonotonicTime> next;
    // A missing stamp adds an empty optional, which the loop skips. With a commit at 10 s and a
    // gate change at 11 s the ends are 14 s and 19 s: at 12 s the answer is 14 s, at 14 s it is 19
    // s, and from 19 s on there is none.
    for (const auto end : {commitAt ? std::optional(*commitAt + commitWindow) : std::nullopt,
                           gateChangedAt ? std::optional(*gateChangedAt + gateChangeWindow) : std::nullopt}) {
        // Strictly later than `now`, because a window is already closed at its exact end.
        if (end && *end > now && (!next || *end < *next)) next = end;
    }
    return next;
}

bool chargeHandshakePending(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps, MonotonicTime now) {
    if (facts.pillAvailability() != ChargeLimitAvailability::native) return false;
    // The wattage below is read through facts.reading without a test of its own, so this return
    // has to come before it.
    if (!facts.onExternalPower()) return false;
    // A fresh commit is pending whatever the gate and the wattage say.
    if (stamps.commitIsRecent(now)) return true;
    if (!stamps.gateChangedAt) return false;
    if (now - *stamps.gateChangedAt >= ChargeHandshakeStamps::gateChangeWindow) return false;
    const double watts = facts.reading->smoothedWattage;
    // Pending means that gate and power disagree: charging at 0.2 W or paused at 3 W. At exactly
    // 0.5 W neither comparison holds, so the handshake ends for both.
    switch (facts.gate) {
        case ChargeGateState::charging:
            return watts < ChargeHandshakeStamps::chargingThreshold_W;
        case ChargeGateState::paused:
            return watts > ChargeHandshakeStamps::chargingThreshold_W;
        case ChargeGateState::unknown:
        case ChargeGateState::unsupported:
            break;
    }
    return false;
}

std::string chargeHandshakeLabel(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps,
                                 MonotonicTime now) {
    if (stamps.commitIsRecent(now)) return "Applying…";
    // Every gate but charging reads as stopping, so this is meant to be called only once
    // chargeHandshakePending is true; outside the commit window that leaves just charging and
    // paused.
    return facts.gate == ChargeGateState::charging ? "Starting…" : "Stopping…";
}

namespace {

bool batteryFullAtRest(const PowerState& reading) {
    if (reading.phase == PowerPhase::full) return true;
    // At 100 % and 0.2 W the battery counts as full even if the phase has not said so; at 100 %
    // and 2 W it is still charging.
    return reading.batteryPercentage >= 100 && reading.smoothedWattage < ChargeHandshakeStamps::chargingThreshold_W;
}

}  // namespace

std::string chargeLimitStatusPillText(const ChargeLimitFacts& facts) {
    const ChargeLimitAvailability availability = facts.pillAvailability();
    if (availability == ChargeLimitAvailability::unsupportedOS) return "Update macOS";
    if (availability == ChargeLimitAvailability::noBattery) return "No Battery";
    if (!facts.onExternalPower()) return "On Battery";
    switch (facts.gate) {
        case ChargeGateState::charging:
            // Nothing is held back, but a full battery at rest takes no charge either.
            if (batteryFullAtRest(*facts.reading)) return "Full";
            return "Charging";
        case ChargeGateState::paused: {
            // The helper's own limit while it holds one, else the system's as inferred.
            const auto percent = facts.heldLimit().percent();
            // The gate is paused, but no percentage is known to name.
            if (!percent) return "On Hold";
            // This is the limit, not the charge: 80 reads "Limited at 80%", while a limit of 100
            // holds nothing back.
            if (*percent >= 100) return "Full";
            return "Limited at " + std::to_string(*percent) + "%";
        }
        case ChargeGateState::unknown:
            return "—";
        case ChargeGateState::unsupported:
            break;
    }
    return "Unsupported";
}

Color chargeLimitStatusPillColor(const ChargeLimitFacts& facts) {
    const ChargeLimitAvailability availability = facts.pillAvailability();
    // The order of the tests matters: the reading is dereferenced only after external power is
    // confirmed. A thermal hold then overrides the gate's colour, though not its text.
    if (availability == ChargeLimitAvailability::native && facts.onExternalPower() &&
        facts.reading->phase == PowerPhase::thermalHold) {
        return ThemeColors::yellow();
    }
    return chargeLimitGateColor(availability, facts.onExternalPower(), facts.gate);
}

ChargeLimitPill ChargeLimitPill::from(const ChargeLimitFacts& facts, const ChargeHandshakeStamps& stamps,
                                      MonotonicTime now) {
    // Goes ahead of the helper's pill, so a just-committed limit shows its progress first.
    if (chargeHandshakePending(facts, stamps, now)) {
        return {true, chargeHandshakeLabel(facts, stamps, now), ThemeColors::blue()};
    }
    if (const auto helper = chargeLimitHelperPill(facts)) return {false, helper->text, helper->color};
    return {false, chargeLimitStatusPillText(facts), chargeLimitStatusPillColor(facts)};
}

}  // namespace pelmox
