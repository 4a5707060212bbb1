/*
 * Builds the popover's charger rows by appending a row for each known value, so the order of the
 * checks is the order of the rows. rows() takes the electrical figures from the power reading, and
 * the connection, the ready-made wall power and efficiency texts and the diagnostics from the
 * display state. Cable details go through addAdapterInfoRows() and the USB-PD offers through
 * profileList(). A separate function picks the Mac model, which the sandbox settings can replace.
 */
#include "ViewModels/Popover/AdapterSectionPresenter.h"

#include <cmath>

#include "Models/CachedFormatters.h"
#include "Models/TextCase.h"

namespace pelmox {
namespace {


constexpr const char* connectionTip =
    "How your charger connects to the Mac \u2014 MagSafe, USB-C, or Thunderbolt.";
constexpr const char* cableTip =
    "The type of cable detected. Active cables have a chip inside for higher speeds; passive "
    "cables are simpler.";
constexpr const char* protocolTip =
    "The charging standard your adapter uses. PD (Power Delivery) is the USB standard for fast "
    "charging.";
constexpr const char* portTip = "Which port on your Mac the charger is plugged into.";
// Goes with a reported speed; a cable without one gets chargeOnlyTip.
constexpr const char* dataTip =
    "Whether the cable also carries data, and how fast. \"Charge Only\" means no data transfer.";
constexpr const char* chargeOnlyTip = "This cable only provides power \u2014 it doesn't transfer data.";
constexpr const char* ratedTip = "The maximum power your charger is designed to deliver.";
constexpr const char* deliveryTip = "How much power your charger is actually delivering right now.";
constexpr const char* wallPowerTip =
    "Estimated total power drawn from the wall outlet, including energy lost as heat in the "
    "charger.";
constexpr const char* efficiencyTip =
    "How much of the wall power actually reaches your Mac. The rest is lost as heat in the "
    "charger.";
constexpr const char* currentTip =
    "The electrical current flowing from your charger, measured in milliamps.";
constexpr const char* voltageTip =
    "The electrical pressure from your charger. Higher voltage allows faster charging.";
constexpr const char* profilesTip =
    "The power levels your charger offered during negotiation. The one in [brackets] is what "
    "your Mac chose.";

// The name of a cable that is not built into the MagSafe connector.
std::optional<std::string> cableName(std::optional<CableType> type) {
    // An unknown type and magsafe both come out empty, and the caller then adds no Cable row and
    // no Charge Only row for either.
    if (!type) return std::nullopt;
    switch (*type) {
        case CableType::active: return "Active";
        case CableType::passive: return "Passive";
        case CableType::optical: return "Optical";
        case CableType::magsafe: return std::nullopt;
    }
    return std::nullopt;
}

void addAdapterInfoRows(const AdapterInfo& info, std::vector<DetailRow>& rows) {
    const auto cable = cableName(info.cableType);
    if (cable) rows.push_back(detailRow("Cable", *cable, cableTip));
    // The row depends on the revision alone; without it the source label is not shown either.
    if (info.pdSpecRevision) {
        rows.push_back(detailRow("Protocol", *info.pdSpecRevision + " \u00B7 " + info.sourceLabel(),
                              protocolTip));
    }
    if (info.chargingPort) {
        rows.push_back(detailRow("Charging Port", "Port " + std::to_string(*info.chargingPort), portTip));
    }
    // One "Data" slot: the speed unless the cable is MagSafe, else "Charge Only" for a
    // detected cable that reports none.
    if (info.dataSpeed && info.cableType != CableType::magsafe) {
        // An unknown cable type also gets here when a speed is reported, because an empty optional
        // is unequal to magsafe.
        rows.push_back(detailRow("Data", *info.dataSpeed, dataTip));
    } else if (!info.dataSpeed && cable) {
        // A passive cable without a speed ends here. With magsafe or an unknown type, cable is
        // empty and the Data slot stays out.
        rows.push_back(detailRow("Data", "Charge Only", chargeOnlyTip));
    }
}

}  // namespace

std::vector<DetailRow> AdapterSectionPresenter::rows(const std::optional<PowerState>& reading,
                                               const DisplayState& state) {
    std::vector<DetailRow> rows;
    // The reading decides first: without external power nothing is listed, even if state still
    // holds texts or diagnostics.
    if (!reading || !reading->externalConnected) return rows;
    if (state.connectionType) {
        DetailRow row = detailRow("Connection", std::string(rawValue(*state.connectionType)), connectionTip);
        row.symbol = std::string(sfSymbol(*state.connectionType));
        rows.push_back(std::move(row));
    }
    const auto& diagnostics = state.diagnostics;
    // adapterInfo is an optional inside the optional diagnostics, so both are tested before the
    // dereference.
    if (diagnostics && diagnostics->adapterInfo) addAdapterInfoRows(*diagnostics->adapterInfo, rows);
    if (reading->adapterWatts) {
        rows.push_back(detailRow("Rated", std::to_string(*reading->adapterWatts) + " W", ratedTip));
    }
    // A figure that is not a number is unknown.
    if (reading->systemPowerIn_W && std::isfinite(*reading->systemPowerIn_W)) {
        rows.push_back(detailRow("Delivery", CachedFormatters::wattage(*reading->systemPowerIn_W, 1, false),
                              deliveryTip));
    }
    if (state.wallPowerText) rows.push_back(detailRow("Wall Power", *state.wallPowerText, wallPowerTip));
    if (state.adapterEfficiencyText) {
        rows.push_back(detailRow("Efficiency", *state.adapterEfficiencyText, efficiencyTip));
    }
    if (reading->systemCurrentIn_mA) {
        rows.push_back(detailRow("Current", std::to_string(*reading->systemCurrentIn_mA) + " mA", currentTip));
    }
    if (reading->systemVoltageIn_mV) {
        // The cast comes before the division to keep the fraction: 15250 mV becomes 15.25, where
        // dividing as integers would give 15.
        rows.push_back(detailRow("Voltage",
                              CachedFormatters::voltage(static_cast<double>(*reading->systemVoltageIn_mV) / 1000),
                              voltageTip));
    }
    // An empty offer list counts as unknown, so no row with a blank value appears.
    if (diagnostics && diagnostics->usbPDProfiles && !diagnostics->usbPDProfiles->empty()) {
        DetailRow row = detailRow("USB-PD", profileList(*diagnostics->usbPDProfiles), profilesTip);
        row.style = DetailRow::ValueStyle::profiles;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string AdapterSectionPresenter::profileList(const std::vector<USBPDProfile>& profiles) {
    std::vector<std::string> entries;
    entries.reserve(profiles.size());
    for (const auto& profile : profiles) {
        // Each profile is marked by its own isActive flag, so a list with no active one has no
        // brackets.
        entries.push_back(profile.isActive ? "[" + profile.displayText() + "]" : profile.displayText());
    }
    return joined(entries, " \u00B7 ");
}

MacModel activeMacModel(const SandboxConfig::Values& sandbox, MacModel detected) {
    // A model left in the sandbox settings has no effect while enabled is false.
    return sandbox.enabled ? sandbox.macModel : detected;
}

}  // namespace pelmox
