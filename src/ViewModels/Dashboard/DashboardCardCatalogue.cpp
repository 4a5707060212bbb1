/*
 * Holds the fixed list of dashboard cards and decides which of them are present. A caller gathers
 * the facts from the view model and settings, filters the list by them, and can turn the remaining
 * cards into tier data for the settings. The cards are handed out as pointers into one shared
 * list, which is built on first use and not changed afterwards. The charge-range text for a card
 * header is derived separately, from the display state alone.
 */
#include "ViewModels/Dashboard/DashboardCardCatalogue.h"

#include "Models/Settings/PelmoxSettings.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/DisplayState.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox {
namespace {

// The order here is the order presentDashboardCards returns. Each id must stay unique, since
// findDashboardCard stops at the first match, and every default tier is one of the card's own
// supported tiers.
std::vector<DashboardCardDescriptor> makeCatalogue() {
    using enum CardTier;
    using Accessory = DashboardHeaderAccessory;
    using Presence = DashboardCardPresence;
    const auto blue = ThemeColors::blue();
    return {
        {"powerFlow", "Power Flow", "waveform.path.ecg.rectangle", blue, Accessory::none, Presence::always,
         {s2x2, full}, full},
        {"systemPower", "System Power", "cpu", ThemeColors::gold(), Accessory::none, Presence::always,
         {s2x2, full}, full},
        {"chargeLimit", "Charge Limit", "battery.100.bolt", blue, Accessory::none, Presence::always,
         {s2x1, s2x2}, s2x1},
        {"advancedBatteryControl", "Advanced Battery Control", "slider.horizontal.below.rectangle",
         ThemeColors::teal(), Accessory::none, Presence::always, {s2x1, s2x2}, s2x1},
        {"adapter", "Power Adapter", "powerplug.fill", blue, Accessory::none, Presence::always, {s2x1, s2x2}, s2x1},
        {"battery", "Battery", "battery.75percent", ThemeColors::green(), Accessory::chargeRange, Presence::always,
         {s2x1, s2x2}, s2x1},
        {"energyByApp", "Energy by App", "square.stack.3d.up.fill", std::nullopt, Accessory::none,
         Presence::always, {full}, full},
        {"topProcesses", "Top Energy Consumers", "flame.fill", ThemeColors::orange(), Accessory::windowChip,
         Presence::always, {s2x2, full}, s2x2},
        {"aiEnergy", "AI Energy", "sparkles", ThemeColors::purple(), Accessory::windowChip, Presence::aiEnergySeries,
         {full}, full},
        {"batteryLevel", "Battery Level", "battery.100", ThemeColors::teal(), Accessory::none, Presence::always,
         {s2x2, full}, full},
        {"batteryHealth", "Battery Health", "heart.text.square.fill", ThemeColors::green(), Accessory::none,
         Presence::always, {s2x2, full}, full},
        {"lifetimeStats", "Lifetime Stats", "chart.line.uptrend.xyaxis", std::nullopt, Accessory::none,
         Presence::always, {s2x1, s2x2}, s2x1},
        {"recentSessions", "Recent Sessions", "clock.arrow.circlepath", blue, Accessory::none,
         Presence::recentSessions, {s2x1, s2x2}, s2x1},
        {"habitScore", "Battery Habit", "heart.text.square.fill", ThemeColors::yellow(), Accessory::none,
         Presence::habitGrade, {s1x1, s2x1}, s1x1},
    };
}

// Covers just these two single-byte characters, so testing byte by byte cannot cut into a
// multi-byte UTF-8 character. Other Unicode spaces are kept.
bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const std::vector<DashboardCardDescriptor>& dashboardCardCatalogue() {
    // A local static is initialised once, even when several threads make the first call together.
    // Being const, the vector does not reallocate, so the pointers given out by the functions
    // below stay valid until the program's static objects are destroyed.
    static const std::vector<DashboardCardDescriptor> catalogue = makeCatalogue();
    return catalogue;
}

// The id is compared exactly, case included. Callers must expect null for an unknown one.
const DashboardCardDescriptor* findDashboardCard(std::string_view id) {
    for (const auto& card : dashboardCardCatalogue()) {
        if (card.id == id) return &card;
    }
    return nullptr;
}

bool hasAIEnergySeries(const PowerViewModel& viewModel, HistoryTimeScale scale) {
    // A local copy, so the iterator below stays valid even if the view model's cache is replaced
    // meanwhile. A missing time scale and an empty series both count as no series.
    const auto cache = viewModel.aiEnergyCache.get();
    const auto entry = cache.find(scale);
    return entry != cache.end() && !entry->second.empty();
}

DashboardCardFacts DashboardCardFacts::from(const PowerViewModel& viewModel, const PelmoxSettings& settings) {
    // Taken once, so the session and habit facts describe the same moment.
    const DisplayState display = viewModel.displayState.get();
    DashboardCardFacts facts;
    facts.aiEnergySeries = hasAIEnergySeries(viewModel, settings.historyTimeScale);
    facts.hasSessions = !display.sessions.empty();
    facts.habitGradePresent = display.habitScore.has_value();
    facts.showHabitScore = settings.showHabitScore;
    return facts;
}

// The switch has no default, which lets a compiler warn about an enumerator that is not handled;
// the final return covers values outside the enumeration and hides the card.
bool isPresent(const DashboardCardDescriptor& card, const DashboardCardFacts& facts) {
    switch (card.presence) {
    case DashboardCardPresence::always:
        return true;
    case DashboardCardPresence::aiEnergySeries:
        return facts.aiEnergySeries;
    case DashboardCardPresence::recentSessions:
        return facts.hasSessions;
    case DashboardCardPresence::habitGrade:
        // Both are required: a grade stays hidden while the setting is off, and the setting alone
        // does not show a card without a grade.
        return facts.habitGradePresent && facts.showHabitScore;
    }
    return false;
}

std::vector<const DashboardCardDescriptor*> presentDashboardCards(const DashboardCardFacts& facts) {
    std::vector<const DashboardCardDescriptor*> present;
    for (const auto& card : dashboardCardCatalogue()) {
        if (isPresent(card, facts)) present.push_back(&card);
    }
    return present;
}

// The entries must not be null, as each is dereferenced unchecked. The order of the input is kept,
// and the id is copied into a string of its own.
std::vector<LiveSettings::CardTierSupport> tierSupport(std::span<const DashboardCardDescriptor* const> cards) {
    std::vector<LiveSettings::CardTierSupport> triples;
    triples.reserve(cards.size());
    for (const DashboardCardDescriptor* card : cards) {
        triples.push_back({std::string(card->id), card->supportedTiers, card->defaultTier});
    }
    return triples;
}

// "Today: 40–80%" becomes "40–80%" with the display state's colour. There is no accessory without
// a text, nor when only the prefix and blanks are left.
std::optional<ChargeRangeAccessory> chargeRangeAccessory(const DisplayState& display) {
    if (!display.dailySocRangeText) return std::nullopt;
    constexpr std::string_view prefix = "Today:";
    std::string text = *display.dailySocRangeText;
    // Every occurrence is removed, not just a leading one. The search resumes at the same position
    // because erasing has moved the rest of the text there.
    for (auto at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
        text.erase(at, prefix.size());
    }
    std::size_t first = 0;
    while (first < text.size() && isSpaceOrTab(text[first])) ++first;
    // The end index stops at `first`, so a blank text leaves the two equal instead of running
    // below the start, and the test after the loop catches it.
    std::size_t last = text.size();
    while (last > first && isSpaceOrTab(text[last - 1])) --last;
    if (first == last) return std::nullopt;
    return ChargeRangeAccessory{text.substr(first, last - first), display.dailySocRangeColor};
}

}  // namespace pelmox
