#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Concurrency/CurrentValueSubject.h"
#include "Platform/Desktop/SystemPreferences.h"

namespace pelmox {

// The application's outside view of the system's own charge control: whether charging is held
// right now (the charge gate), which limit the system enforces as far as can be told (the
// inferred limit) and which other charge limiters are present (the conflict report). Plain
// values, plus the interfaces through which their producers are injected.

// The charge gate. Text form (log lines): the case name.
enum class ChargeGateState {
    charging,     // the system lets the battery charge
    paused,       // the system holds the charge
    unknown,      // initial value, failed read, unexpected byte, no controller connection
    unsupported,  // neither the charge-inhibit key nor the system's smart-charge client exists
};

std::string_view caseName(ChargeGateState state);

// The system's charge limit as inferred from outside: a percentage, or unknown. The inferrer
// only produces 80, 85, 90, 95 or 100. Text form: "unknown" or "inferred(85)".
class InferredLimit {
public:
    static InferredLimit unknown() { return InferredLimit(); }
    static InferredLimit inferred(int percent) { return InferredLimit(percent); }

    bool isUnknown() const { return !percent_; }
    // The percentage when inferred.
    std::optional<int> percent() const { return percent_; }
    std::string text() const;

    bool operator==(const InferredLimit&) const = default;

private:
    InferredLimit() = default;
    explicit InferredLimit(int percent) : percent_(percent) {}
    std::optional<int> percent_;
};

// Other charge limiters and the system's own limit.
struct ConflictReport {
    bool aldenteInstalled = false;
    bool batfiInstalled = false;
    bool battInstalled = false;
    bool nativeLimitActive = false;  // the system's own limit is set to 99 % or less

    // Another tool is installed; the system's own limit does not count.
    bool anyDetected() const { return aldenteInstalled || batfiInstalled || battInstalled; }

    bool operator==(const ConflictReport&) const = default;
};

// One charge limiter of another maker: how it is found, in probing order, and what the helper
// manager's preflight calls it. An identifier that begins with "/" is a file that must exist;
// any other is an application's bundle identifier.
struct ConflictingTool {
    bool ConflictReport::*field;
    std::string_view name;
    std::string_view identifier;

    bool isFile() const { return identifier.starts_with('/'); }
};

inline constexpr std::array<ConflictingTool, 3> conflictingTools{{
    {&ConflictReport::aldenteInstalled, "AlDente", "com.apphousekitchen.aldente-charge-limiter"},
    {&ConflictReport::batfiInstalled, "BatFi", "software.micropixels.BatFi"},
    {&ConflictReport::battInstalled, "batt", "/Library/LaunchDaemons/cc.chlc.batt.plist"},
}};

// The system's own charge limit is the current user's preference under this key, in this
// application domain: a number of percent, 100 when the limit is off.
inline constexpr std::string_view systemChargeLimitDomain = "com.apple.batteryui.charging.mac";
inline constexpr std::string_view systemChargeLimitKey = "com.apple.batteryui.charging.mac.limit";

// The stored number (integer or real, possibly not finite); none when missing or not a number.
std::optional<double> systemChargeLimitPreference(const SystemPreferences& preferences);

// A producer of the charge gate (the charge-gate reader). Values arrive on the producer's own
// queue. setActive() turns the periodic reads on or off; it does not count calls.
class ChargeGateReading {
public:
    virtual ~ChargeGateReading() = default;
    virtual ValuePublisher<ChargeGateState> statePublisher() const = 0;
    virtual void setActive(bool active) = 0;
};

// A producer of the inferred limit; values arrive on the main thread.
class ChargeLimitInferring {
public:
    virtual ~ChargeLimitInferring() = default;
    virtual ValuePublisher<InferredLimit> limitPublisher() const = 0;
};

// A producer of the conflict report; values arrive on the main thread. reevaluate() probes
// again and publishes the new report.
class ConflictDetecting {
public:
    virtual ~ConflictDetecting() = default;
    virtual ValuePublisher<ConflictReport> reportPublisher() const = 0;
    virtual void reevaluate() = 0;
};

// Where the inferrer runs the work its inputs cause: always on the main thread.
class ChargeLimitInferrerScheduler {
public:
    virtual ~ChargeLimitInferrerScheduler() = default;
    virtual void schedule(std::function<void()> work) = 0;
};

}  // namespace pelmox
