/*
 * Gives the rule screens one interface to a list of rules, backed either by the settings record or
 * by memory, and the pure functions that edit and describe such a list. An edit reads the list,
 * passes it through appending or removing, and writes the result back whole. The caps are not
 * enforced on that path, so a caller asks capReached first.
 */
#include "ViewModels/TopOffRules/TopOffRuleList.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Models/Settings/LiveSettings.h"
#include "Platform/Values/NumberText.h"

namespace pelmox {

TopOffRuleList TopOffRuleList::of(LiveSettings& settings) {
    // The read, write and observe functions refer to the settings without owning them, so the
    // settings must outlive every copy of this list.
    TopOffRuleList list;
    list.read = [&settings] { return settings.settings.snapshot()->smartTopOffRules; };
    list.write = [&settings](std::vector<TopOffRule> rules) {
        // The field is replaced before the save, so the save finds the new rules.
        settings.settings.modify([&](PelmoxSettings& s) { s.smartTopOffRules = std::move(rules); });
        settings.save();
    };
    // Every write of the record is announced; only a change of the rules reaches the observer, so
    // the rule rows are not rebuilt (losing their focus) while a slider beside them moves.
    list.observe = [&settings](std::function<void()> changed) {
        // Each observer has its own record of the rules last seen, starting from those present
        // when it subscribes.
        auto last = std::make_shared<std::vector<TopOffRule>>(settings.settings.snapshot()->smartTopOffRules);
        return settings.settings.subscribe([changed = std::move(changed), last](const PelmoxSettings& s) {
            if (*last == s.smartTopOffRules) return;
            *last = s.smartTopOffRules;
            // The record is already updated here, so a write made from inside the observer is
            // compared with the new list.
            changed();
        });
    };
    return list;
}

TopOffRuleList TopOffRuleList::held(std::vector<TopOffRule> rules) {
    struct Held {
        std::vector<TopOffRule> rules;
        Signal<> changed;
    };
    // The three functions share this state and keep it alive between them. Unlike the settings
    // list, a write here is announced even when the rules stay the same.
    auto held = std::make_shared<Held>();
    held->rules = std::move(rules);
    TopOffRuleList list;
    list.read = [held] { return held->rules; };
    list.write = [held](std::vector<TopOffRule> rules) {
        held->rules = std::move(rules);
        held->changed.emit();
    };
    list.observe = [held](std::function<void()> changed) { return held->changed.connect(std::move(changed)); };
    return list;
}

namespace TopOffRuleEditing {

std::int64_t cap(TopOffRule::Kind kind) { return kind == TopOffRule::Kind::calendar ? calendarCap : geofenceCap; }

std::int64_t count(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind) {
    return std::count_if(rules.begin(), rules.end(), [kind](const TopOffRule& rule) { return rule.kind() == kind; });
}

// A stored list may exceed the cap, so four calendar rules against a cap of 3 also count as
// reached.
bool capReached(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind) { return count(rules, kind) >= cap(kind); }

std::vector<TopOffRule> ofKind(const std::vector<TopOffRule>& rules, TopOffRule::Kind kind) {
    std::vector<TopOffRule> matching;
    std::copy_if(rules.begin(), rules.end(), std::back_inserter(matching),
                 [kind](const TopOffRule& rule) { return rule.kind() == kind; });
    return matching;
}

std::vector<TopOffRule> appending(std::vector<TopOffRule> rules, TopOffRule rule) {
    rules.push_back(std::move(rule));
    return rules;
}

std::vector<TopOffRule> removing(std::vector<TopOffRule> rules, const UUID& id) {
    std::erase_if(rules, [&id](const TopOffRule& rule) { return rule.id() == id; });
    return rules;
}

std::string removeAccessibleName(const TopOffRule& rule) { return "Remove rule " + rule.displayLabel(); }

namespace {

std::string degrees(double value) { return std::isfinite(value) ? formatFixed(value, 4) : "—"; }

std::string metres(double radius) {
    // Only a value that truncates into a whole number can be printed as one.
    if (!std::isfinite(radius) || std::fabs(radius) >= 1e15) return "—";
    // The limit above keeps the value within the integer's range; converting a double outside it
    // is undefined.
    return std::to_string(static_cast<std::int64_t>(std::trunc(radius))) + " m";
}

}  // namespace

std::string placeLine(const TopOffRule::Geofence& rule) {
    // Each part falls back on its own: an infinite latitude still leaves "—, 2.2945 · 150 m".
    return degrees(rule.latitude) + ", " + degrees(rule.longitude) + " · " + metres(rule.radiusMeters);
}

std::string counterText(std::int64_t count, std::int64_t cap) {
    return std::to_string(count) + " of " + std::to_string(cap);
}

}  // namespace TopOffRuleEditing
}  // namespace pelmox
