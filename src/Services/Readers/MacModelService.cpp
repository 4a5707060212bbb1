/*
 * Finds the Mac's model, its chip name and whether it has an internal battery. The model comes
 * from the hardware identifier if that can be parsed, otherwise from a system profiler run. The
 * profiler result, the chip name and the battery answer are each worked out once and kept, and the
 * battery answer builds on the model.
 */
#include "Services/Readers/MacModelService.h"

#include "Models/TextTrimming.h"
#include "Platform/Values/UTF8.h"

namespace pelmox {
MacModelService::MacModelService(std::shared_ptr<const SystemInfo> systemInfo,
                                 std::shared_ptr<const PowerSources> powerSources)
    : systemInfo_(std::move(systemInfo)), powerSources_(std::move(powerSources)) {}

MacModel MacModelService::current() {
    if (auto model = parseHWModel(systemInfo_->sysctlString("hw.model").value_or(""))) return *model;
    // An undetermined model is kept as unknown, so later calls do not launch the profiler again.
    std::call_once(currentOnce_, [this] { current_ = detectFromProfiler().value_or(MacModel::unknown); });
    return current_;
}

const std::string& MacModelService::chipName() {
    std::call_once(chipOnce_, [this] {
        chipName_ = chipNameFromBrandString(systemInfo_->sysctlString("machdep.cpu.brand_string").value_or(""));
    });
    return chipName_;
}

bool MacModelService::hasBattery() {
    // current() may enter its own call_once from within this one, so the two need separate flags;
    // a shared flag would deadlock. Power sources are queried only for a laptop.
    std::call_once(batteryOnce_, [this] { hasBattery_ = isLaptop(current()) && findInternalBattery(); });
    return hasBattery_;
}

// Takes the same steps as current() but keeps nothing, so each call may run the profiler.
MacModel MacModelService::detect() const {
    const auto identifier = systemInfo_->sysctlString("hw.model").value_or("");
    if (auto model = parseHWModel(identifier)) return *model;
    return detectFromProfiler().value_or(MacModel::unknown);
}

std::optional<MacModel> MacModelService::detectFromProfiler() const {
    const auto run = systemInfo_->runSystemProfiler({"SPHardwareDataType", "-detailLevel", "mini"}, profilerTimeout);
    switch (run.outcome) {
        case SystemProfilerRun::Outcome::launchFailed:
            log_.error("system_profiler launch failed: {}", run.failure);
            return std::nullopt;
        case SystemProfilerRun::Outcome::timedOut:
            // A timeout gives no model and, unlike a failed launch, is not logged.
            return std::nullopt;
        case SystemProfilerRun::Outcome::exited:
            break;
    }
    if (!isValidUTF8(run.output)) return std::nullopt;
    return macModelFromProfilerReport(run.output);
}

bool MacModelService::findInternalBattery() const {
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return false;
    for (const auto& description : *sources) {
        // Entries that are absent or not a dictionary are passed over.
        const auto* dict = description ? description->dictionary() : nullptr;
        if (dict != nullptr && stringProperty(*dict, "Type") == "InternalBattery") return true;
    }
    return false;
}

std::string MacModelService::chipNameFromBrandString(std::string_view brand) {
    std::string trimmed = trimmedWhitespaceAndNewlines(brand);
    constexpr std::string_view maker = "Apple ";
    const auto at = trimmed.find(maker);
    // "Apple M2 Pro" gives "M2 Pro"; a brand without the prefix comes back whole. After trimming,
    // a bare "Apple" lacks the space and is also returned whole.
    if (at == std::string::npos) return trimmed;
    return trimmed.substr(at + maker.size());
}

}  // namespace pelmox
