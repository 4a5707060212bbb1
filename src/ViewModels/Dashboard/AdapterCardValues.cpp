/*
 * Builds the dashboard's adapter card from a power reading and the display state prepared for it.
 * Without an external supply the card is a fixed set of placeholder rows. Otherwise the headline
 * is a charger tier picked from the best available wattage, and the rows below depend on which
 * values are present. Negotiated profiles get a section of their own, and the time estimates
 * shared with the battery card close the list.
 */
#include "ViewModels/Dashboard/AdapterCardValues.h"

#include "Models/TextTrimming.h"
#include "Platform/Values/NumberText.h"
#include "Utilities/ChargerTier.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/BatteryCardValues.h"
#include "ViewModels/PowerViewModel/DisplayState.h"

namespace pelmox::AdapterCardValues {
namespace {

MetricRowContent adapterRow(std::string icon, const char* label, std::string value, bool mono = false,
                     std::optional<Color> tint = std::nullopt) {
    MetricRowContent content;
    content.icon = std::move(icon);
    content.label = label;
    content.value = std::move(value);
    content.iconTint = std::move(tint);
    content.mono = mono;
    return content;
}

// These placeholder rows don't depend on any reading, and no profile line or time estimate follows
// them.
MetricCardContent unpluggedCard() {
    MetricCardContent card;
    card.headline.primary = "Unplugged";
    card.headline.accent = SystemColors::secondaryLabel();
    card.items.push_back(MetricCardItem::divider());
    const std::string na(BatteryCardValues::notAvailable);
    card.items.push_back(MetricCardItem::of(adapterRow("powerplug", "Connection", na)));
    card.items.push_back(MetricCardItem::of(adapterRow("arrow.left.arrow.right", "Data", na)));
    card.items.push_back(MetricCardItem::of(adapterRow("bolt.shield", "Rated", na, true)));
    card.items.push_back(MetricCardItem::of(adapterRow("cable.connector", "Cable", na)));
    card.items.push_back(MetricCardItem::of(adapterRow("network", "Protocol", na)));
    card.items.push_back(MetricCardItem::of(adapterRow("poweroutlet.type.j", "Charging Port", na)));
    return card;
}

// The name of a cable that is not built into the MagSafe connector.
std::optional<std::string> cableText(std::optional<CableType> type) {
    // An unknown type gives nothing as well, so in both cases adapterCard leaves out the Cable
    // row.
    if (!type || *type == CableType::magsafe) return std::nullopt;
    return std::string(rawValue(*type));
}

void addAdapterRows(const AdapterInfo& info, std::vector<MetricCardItem>& items) {
    // An empty cable type compares unequal to magsafe, so a known data speed still gets its row
    // when the cable is unknown. A known cable without a speed reads "Charge Only"; with neither
    // known there is no row.
    if (info.cableType != CableType::magsafe && (info.dataSpeed || info.cableType)) {
        items.push_back(MetricCardItem::of(
            adapterRow("arrow.left.arrow.right", "Data", info.dataSpeed ? *info.dataSpeed : std::string("Charge Only"))));
    }
}

}  // namespace

std::string_view connectionText(ConnectionType type) { return rawValue(type); }

std::string profileLine(const std::vector<USBPDProfile>& profiles) {
    std::vector<std::string> entries;
    entries.reserve(profiles.size());
    for (const USBPDProfile& profile : profiles) {
        // Brackets mark the active profile, and the two spaces between entries keep neighbouring
        // profiles apart on the single line.
        entries.push_back(profile.isActive ? "[" + profile.displayText() + "]" : profile.displayText());
    }
    return joinedText(entries, "  ");
}

double headlineWatts(const PowerState& reading) {
    if (reading.adapterWatts) return static_cast<double>(*reading.adapterWatts);
    if (reading.systemPowerIn_W) return *reading.systemPowerIn_W;
    if (reading.adapterActualWatts) return *reading.adapterActualWatts;
    return 0;
}

MetricCardContent adapterCard(const std::optional<PowerState>& reading, const DisplayState& display,
                              double uptimeSeconds) {
    // A missing reading is shown like an unplugged adapter. Everything below relies on this check
    // when it dereferences the reading.
    if (!reading || !reading->externalConnected) return unpluggedCard();
    MetricCardContent card;
    const ChargerTier tier = ChargerTier::classify(headlineWatts(*reading));
    card.headline.primary = std::string(tier.label);
    card.headline.accent = tier.color;
    card.items.push_back(MetricCardItem::divider());
    auto& items = card.items;
    // Points into the caller's display state, so nothing is copied; null when either the
    // diagnostics or their adapter info is absent, which is why each use below is guarded.
    const AdapterInfo* info =
        display.diagnostics && display.diagnostics->adapterInfo ? &*display.diagnostics->adapterInfo : nullptr;
    if (display.connectionType) {
        items.push_back(MetricCardItem::of(adapterRow(std::string(sfSymbol(*display.connectionType)), "Connection",
                                               std::string(connectionText(*display.connectionType)))));
    }
    if (info) addAdapterRows(*info, items);
    // Uses adapterWatts alone, without the fallbacks of headlineWatts: a card can show a tier
    // derived from measured power and have no Rated row.
    if (reading->adapterWatts) {
        items.push_back(MetricCardItem::of(adapterRow("bolt.shield.fill", "Rated", std::to_string(*reading->adapterWatts) + " W", true)));
    }
    if (info) {
        if (const auto cable = cableText(info->cableType)) items.push_back(MetricCardItem::of(adapterRow("cable.connector", "Cable", *cable)));
        // The revision decides whether the row exists; the source label only completes its text.
        if (info->pdSpecRevision) {
            items.push_back(MetricCardItem::of(
                adapterRow("network", "Protocol", *info->pdSpecRevision + " \u00B7 " + info->sourceLabel())));
        }
        if (info->chargingPort) {
            items.push_back(MetricCardItem::of(
                adapterRow("poweroutlet.type.j.fill", "Charging Port", "Port " + std::to_string(*info->chargingPort))));
        }
    }
    if (display.wallPowerText) items.push_back(MetricCardItem::of(adapterRow("house.fill", "Wall Power", *display.wallPowerText, true)));
    if (display.adapterEfficiencyText) {
        items.push_back(MetricCardItem::of(
            adapterRow("leaf.fill", "Efficiency", *display.adapterEfficiencyText, true, ThemeColors::green())));
    }
    // The list must also be non-empty, or the card would end up with a divider above a blank
    // profile line.
    if (display.diagnostics && display.diagnostics->usbPDProfiles && !display.diagnostics->usbPDProfiles->empty()) {
        items.push_back(MetricCardItem::divider());
        items.push_back(MetricCardItem::profileLine(profileLine(*display.diagnostics->usbPDProfiles)));
    }
    for (MetricCardItem& item : BatteryCardValues::timeEstimateItems(display, uptimeSeconds)) items.push_back(std::move(item));
    return card;
}

}  // namespace pelmox::AdapterCardValues
