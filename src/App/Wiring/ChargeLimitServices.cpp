/*
 * Wires up the parts that watch charging: the gate reader, the detector of other limiters, the
 * inferrer of the system's limit and the calibration detector. Data flows one way: gate states and
 * power readings go into the inferrer, and its limits, with the same readings, go into the
 * calibration detector. Hence makeGateReader() comes before makeInferrer(), and that before
 * makeCalibrationDetector(). logChanges() uses all four and comes last. `states` is the shared
 * source of readings for both later stages.
 */
#include "App/Wiring/ChargeLimitServices.h"

#include "Platform/Simulated/Desktop/SimulatedAppLocator.h"
#include "Platform/Simulated/Desktop/SimulatedSystemPreferences.h"
#include "Platform/Simulated/SimulatedSmartCharge.h"
#include "Platform/Simulated/SimulatedMac.h"
#include "Platform/Simulated/SimulatedSmcConnection.h"
#include "Platform/Simulated/SimulatedSmcStore.h"
#include "Platform/Simulated/SimulatedSystemInfo.h"
#include "Services/ChargeLimit/BatteryControlAvailability.h"
#include "Services/Settings/SettingsManager.h"

namespace pelmox {
namespace {

// Joins the names of the tools found, in the order of `conflictingTools`, with the system's own
// limit at the end. The separator is added only when text is already there, so the native limit
// alone gives "system charge limit", and an empty report gives "none".
std::string reportText(const ConflictReport& report) {
    std::string text;
    for (const auto& tool : conflictingTools) {
        // `field` is a pointer to a member of the report, so a new table entry is picked up here
        // without a change to the loop.
        if (report.*tool.field) text += std::string(text.empty() ? "" : ", ") + std::string(tool.name);
    }
    if (report.nativeLimitActive) text += std::string(text.empty() ? "" : ", ") + "system charge limit";
    return text.empty() ? "none" : text;
}

}  // namespace

void ChargeLimitServices::makeGateReader() {
    // The system's smart-charge client exists from the version that offers its own limit.
    // Both read what the helper writes: the SMC keys and the limit it sets through the system.
    SimulatedSmartChargeConfig smartChargeConfig;
    // Decided once, from the system version at the time of this call.
    smartChargeConfig.frameworkPresent = systemOffersChargeLimit(SimulatedSystemInfo(mac_).operatingSystemVersion());
    ChargeGateReader::Environment gateEnvironment;
    gateEnvironment.smc = std::make_shared<SimulatedSmcConnection>(
        mac_->controllerDirectory(), SimulatedSmcStore::keySetForDirectory(mac_->directory()));
    // Takes the same controller directory as the SMC connection above; with different ones the two
    // would describe different machines.
    gateEnvironment.smartCharge = std::make_shared<SimulatedSmartCharge>(smartChargeConfig, mac_->controllerDirectory());
    gateEnvironment.clock = mac_->clock();
    gateReader = ChargeGateReader::create(gateEnvironment);
    // Wraps the same reader for use on the main queue, so `gate` and `gateReader` report one
    // source.
    gate = ChargeGateReaderObservable::create(gateReader, mainQueue_);
}

void ChargeLimitServices::makeConflictDetector() {
    conflicts = ChargeLimitConflictDetector::create(
        ChargeLimitConflictDetector::defaultProbe(std::make_shared<SimulatedAppLocator>(mac_)),
        ChargeLimitConflictDetector::defaultNativeLimitProbe(std::make_shared<SimulatedSystemPreferences>(mac_)),
        mainQueue_, notifications_);
}

void ChargeLimitServices::makeInferrer(std::shared_ptr<const PowerSources> powerSources) {
    const auto preferences = std::make_shared<SimulatedSystemPreferences>(mac_);
    ChargeLimitInferrer::Inputs inferrerInputs;
    inferrerInputs.states = ValuePublisher<PowerState>::fromSignal(states);
    inferrerInputs.gateState = gateReader->statePublisher();
    // The closure shares ownership of the preferences, which would otherwise end with this
    // function. The defaults are read again on each call, so later changes are seen.
    inferrerInputs.defaultsProbe = [preferences] { return ChargeLimitInferrer::readDefaults(*preferences); };
    inferrerInputs.scheduler = std::make_shared<MainQueueChargeLimitScheduler>(mainQueue_);
    inferrerInputs.powerSources = std::move(powerSources);
    inferrerInputs.clock = mac_->clock();
    inferrer = ChargeLimitInferrer::create(std::move(inferrerInputs));
}

void ChargeLimitServices::makeCalibrationDetector(SettingsManager& settings) {
    CalibrationDetector::Inputs calibrationInputs;
    // Dereferences `inferrer`, so makeInferrer() must have run.
    calibrationInputs.limits = inferrer->limitPublisher();
    calibrationInputs.states = ValuePublisher<PowerState>::fromSignal(states);
    // Kept as a plain pointer: the settings must outlive the detector.
    calibrationInputs.settings = &settings;
    calibrationInputs.mainQueue = mainQueue_;
    calibrationInputs.clock = mac_->clock();
    calibration = CalibrationDetector::create(std::move(calibrationInputs));
}

void ChargeLimitServices::logChanges() {
    // Subscriptions are kept in `logging_` because the logging lasts only as long as they do. The
    // callbacks capture `this`, so the object must stay at its address while they are held.
    logging_.push_back(gate->state.subscribeAndReceive(
        [this](const ChargeGateState& state) { log_.info("charge gate: {}", caseName(state)); }));
    logging_.push_back(inferrer->limitPublisher().subscribe(
        [this](const InferredLimit& limit) { log_.info("system charge limit: {}", limit.text()); }));
    logging_.push_back(conflicts->reportPublisher().subscribe(
        [this](const ConflictReport& report) { log_.info("other charge limiters: {}", reportText(report)); }));
    logging_.push_back(calibration->calibrationFires.connect(
        [this] { log_.notice("the system is calibrating the battery past its charge limit"); }));
}

}  // namespace pelmox
