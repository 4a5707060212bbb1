#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Models/Settings/TopOffRule.h"
#include "Platform/Concurrency/Signal.h"

namespace pelmox {

class LiveSettings;

// The stored smart top-off rules as the rule editor and the rule popovers edit them: `read`
// returns the whole list of both kinds; `write` replaces it at once (in the program: the settings
// field, then one save); `observe` calls back after any change of the list, also one made by
// another screen. Main thread only.
struct TopOffRuleList {
    std::function<std::vector<TopOffRule>()> read;
    std::function<void(std::vector<TopOffRule>)> write;
    std::function<Subscription(std::function<void()>)> observe;  // empty: nothing is observed

    // The settings record's `smartTopOffRules`; each write assigns the field and saves.
    static TopOffRuleList of(LiveSettings& settings);
    // A list held in memory, for previews.
    static TopOffRuleList held(std::vector<TopOffRule> rules);
};

// The editing rules both screens share: caps, counts, appending, removing and the row texts.
namespace TopOffRuleEditing {

inline constexpr std::int64_t calendarCap = 3;
inline constexpr std::int64_t geofenceCap = 1;

std::int64_t cap(TopOffRule::Kind kind);
std::int64_t count(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind);
// At or above the kind's cap: no further rule of that kind may be added.
bool capReached(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind);
// The rules of one kind, in stored order.
std::vector<TopOffRule> ofKind(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind);

// The list with `rule` behind every stored rule of both kinds. Applies no cap.
std::vector<TopOffRule> appending(std::vector<TopOffRule> rules, TopOffRule rule);
// The list without every rule whose id is `id`; the others keep their order.
std::vector<TopOffRule> removing(std::vector<TopOffRule> rules, const UUID& id);

// "Remove rule" and the rule's one-line label, for the trash button's accessible name.
std::string removeAccessibleName(const TopOffRule& rule);

// The place line under a geofence row: "48.8584, 2.2945 · 150 m", four decimals, whole metres
// truncated toward zero, always with a decimal point. A value that cannot be shown (not finite,
// or a radius beyond whole metres) reads "—" in its place, the radius without its unit.
std::string placeLine(const TopOffRule::Geofence& rule);

// "2 of 3": the counter of a popover's header.
std::string counterText(std::int64_t count, std::int64_t cap);

}  // namespace TopOffRuleEditing
}  // namespace pelmox
