/*
 * Saves the running session to the user defaults at intervals and hands back a copy left by an
 * earlier run. update() writes, clear() removes this run's copy, and leftOver() with
 * leftOverStored() brackets the time an earlier copy is held. Both kinds share one key, so
 * `stored_` and `leftOverId_` record whose copy may be there.
 */
#include "Power/OpenSessionCheckpoint.h"

#include <nlohmann/json.hpp>

#include "Models/History/UnixTime.h"
#include "Models/JSONCoding.h"
#include "Models/RawValueEnum.h"
#include "Platform/Files/UserDefaults.h"

namespace pelmox {
namespace {

using nlohmann::json;

// Keys and encodings must match decodeSession(), which may read this in a later run.
json encodeSession(const SessionRecord& session) {
    return {{"id", session.id.uuidString()},
            {"startTime", encodeDate(session.startTime)},
            {"endTime", encodeDate(session.endTime)},
            {"startPct", session.startPct},
            {"endPct", session.endPct},
            {"isCharging", session.isCharging},
            {"avgWattage", session.avgWattage},
            {"totalWh", session.totalWh},
            {"mode", encodeRawValue(session.mode)},
            {"collectedDuration", session.collectedDuration},
            {"missingDuration", session.missingDuration},
            {"quality", encodeRawValue(session.quality)},
            {"confidence", session.confidence}};
}

// Throws DecodingError.
SessionRecord decodeSession(const json& value) {
    requireObject(value);
    SessionRecord session;
    session.id = readKey(value, "id", decodeUUID);
    session.startTime = readKey(value, "startTime", decodeDate);
    session.endTime = readKey(value, "endTime", decodeDate);
    session.startPct = readKey(value, "startPct", decodeDouble);
    session.endPct = readKey(value, "endPct", decodeDouble);
    session.isCharging = readKey(value, "isCharging", decodeBool);
    session.avgWattage = readKey(value, "avgWattage", decodeDouble);
    session.totalWh = readKey(value, "totalWh", decodeDouble);
    session.mode = readKey(value, "mode", decodeRawValue<PowerSessionMode>);
    session.collectedDuration = readKey(value, "collectedDuration", decodeDouble);
    session.missingDuration = readKey(value, "missingDuration", decodeDouble);
    session.quality = readKey(value, "quality", decodeRawValue<HistoricalValueQuality>);
    session.confidence = readKey(value, "confidence", decodeDouble);
    return session;
}

}  // namespace

void OpenSessionCheckpoint::update(const SessionRecord& session) {
    // A new session counts its interval from its own start, not from the previous session's last
    // write.
    if (sessionId_ != session.id) {
        sessionId_ = session.id;
        lastCheckpoint_ = session.startTime;
    }
    // Measured on session time: an end 299 s after the last checkpoint writes nothing, 300 s does.
    if (secondsBetween(lastCheckpoint_, session.endTime) < interval) return;
    // Written over, the earlier run's session would be lost while the history cannot take it.
    if (leftOverId_) return;
    lastCheckpoint_ = session.endTime;
    stored_ = true;
    // A failed write is logged by the defaults; the previous copy then stays, a little older.
    defaults_.set(defaultsKey, encodeSession(session));
}

void OpenSessionCheckpoint::clear() {
    sessionId_.reset();
    // Without this check, ending a session before its first checkpoint could delete an earlier
    // run's copy.
    if (!stored_) return;
    stored_ = false;
    defaults_.remove(defaultsKey);
}

// Call this before the run's first checkpoint; later, the key could hold this run's own session.
std::optional<SessionRecord> OpenSessionCheckpoint::leftOver() {
    const auto value = defaults_.value(defaultsKey);
    if (!value) return std::nullopt;
    try {
        auto session = decodeSession(*value);
        // Set only after decoding succeeds, so an unreadable copy does not block new checkpoints.
        leftOverId_ = session.id;
        return session;
    } catch (const DecodingError& error) {
        log_.error("open session checkpoint unreadable at {}: {} — dropped", error.codingPath(),
                   error.description());
        defaults_.remove(defaultsKey);
        return std::nullopt;
    }
}

void OpenSessionCheckpoint::leftOverStored() {
    // Does nothing unless a copy is held, so a stray call cannot remove this run's checkpoint.
    if (!leftOverId_) return;
    leftOverId_.reset();
    defaults_.remove(defaultsKey);
}

}  // namespace pelmox
