#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Models/History/HistoryTimeScale.h"
#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Values/Color.h"

namespace pelmox {

struct DisplayState;
struct PelmoxSettings;
class PowerViewModel;

// What a card shows at the trailing end of its header, besides its title.
enum class DashboardHeaderAccessory {
    none,
    chargeRange,  // the day's state-of-charge range (the battery card)
    windowChip,   // the energy window, "last 24 hours" (the energy ranking cards)
};

// When a card is part of the dashboard.
enum class DashboardCardPresence {
    always,
    aiEnergySeries,  // the energy window has series of at least one AI agent
    recentSessions,  // at least one session is listed
    habitGrade,      // a grade exists (any text) and the user shows it
};

// One row of the dashboard's fixed card catalogue. The id is the card's key in the stored
// order, the stored tiers, layout presets and the drag payload.
struct DashboardCardDescriptor {
    std::string_view id;
    std::string_view title;
    std::string_view symbol;       // of the header badge
    std::optional<Color> accent;   // none: the badge takes the secondary text colour
    DashboardHeaderAccessory accessory = DashboardHeaderAccessory::none;
    DashboardCardPresence presence = DashboardCardPresence::always;
    std::vector<CardTier> supportedTiers;  // smallest first; holds defaultTier
    CardTier defaultTier = CardTier::s2x2;
};

// Every card the dashboard can show, in catalogue order. Made once; the references stay valid.
const std::vector<DashboardCardDescriptor>& dashboardCardCatalogue();

// The catalogue card whose id is exactly `id`; none for any other text.
const DashboardCardDescriptor* findDashboardCard(std::string_view id);

// What decides which conditional cards are present, read when the card list is built.
struct DashboardCardFacts {
    bool aiEnergySeries = false;
    bool hasSessions = false;
    bool habitGradePresent = false;
    bool showHabitScore = true;

    // The energy window is the settings' history time scale.
    static DashboardCardFacts from(const PowerViewModel& viewModel, const PelmoxSettings& settings);

    bool operator==(const DashboardCardFacts&) const = default;
};

bool isPresent(const DashboardCardDescriptor& card, const DashboardCardFacts& facts);

// The present cards in catalogue order.
std::vector<const DashboardCardDescriptor*> presentDashboardCards(const DashboardCardFacts& facts);

// The triples the settings keep the stored tiers valid by, in the cards' order.
std::vector<LiveSettings::CardTierSupport> tierSupport(std::span<const DashboardCardDescriptor* const> cards);

// Whether the energy window `scale` of the view model's AI-agent cache names any agent.
bool hasAIEnergySeries(const PowerViewModel& viewModel, HistoryTimeScale scale);

// The battery card's header accessory: the day's state-of-charge range without its "Today:"
// prefix, trimmed of spaces and tabs, with its tint. None without a range text or when nothing
// is left of it.
struct ChargeRangeAccessory {
    std::string text;
    std::optional<Color> tint;
    bool operator==(const ChargeRangeAccessory&) const = default;
};
std::optional<ChargeRangeAccessory> chargeRangeAccessory(const DisplayState& display);

}  // namespace pelmox
