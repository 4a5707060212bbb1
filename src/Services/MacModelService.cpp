/*
 * Works out the Mac's model, chip name and battery presence, each on first request, and keeps the
 * answer for the life of the service. Each answer has its own once flag, so simultaneous first
 * callers wait for a single detection. The model comes from a system value, with the slower
 * profiler report as fallback, and the battery answer builds on the model.
 */
#include "Services/MacModelService.h"

#include "Models/TextTrimming.h"

namespace pelmox {
namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUTF8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        unsigned min = 0;
        unsigned code = lead;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms and F5 upwards would exceed U+10FFFF, so they
        // fall through to the refusal, as does a stray continuation byte.
        if (lead >= 0xC2 && lead <= 0xDF) { length = 2; min = 0x80; code = lead & 0x1F; }
        else if (lead >= 0xE0 && lead <= 0xEF) { length = 3; min = 0x800; code = lead & 0x0F; }
        else if (lead >= 0xF0 && lead <= 0xF4) { length = 4; min = 0x10000; code = lead & 0x07; }
        else return false;
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // `min` catches longer overlong forms: E0 80 AF decodes to 0x2F, below 0x800. The valid E2
        // 82 AC gives 0x20AC and passes.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

MacModelService::MacModelService(std::shared_ptr<const SystemInfo> systemInfo,
                                 std::shared_ptr<const PowerSources> powerSources)
    : systemInfo_(std::move(systemInfo)), powerSources_(std::move(powerSources)) {}

MacModel MacModelService::current() {
    std::call_once(currentOnce_, [this] { current_ = detect(); });
    return current_;
}

const std::string& MacModelService::chipName() {
    std::call_once(chipOnce_, [this] {
        chipName_ = chipNameFromBrandString(systemInfo_->sysctlString("machdep.cpu.brand_string").value_or(""));
    });
    return chipName_;
}

bool MacModelService::hasBattery() {
    // Calls current() inside its own once block, which works because the flags differ; sharing one
    // flag would deadlock. For a model that is not a laptop the power sources are not queried.
    std::call_once(batteryOnce_, [this] { hasBattery_ = isLaptop(current()) && findInternalBattery(); });
    return hasBattery_;
}

MacModel MacModelService::detect() const {
    const auto identifier = systemInfo_->sysctlString("hw.model").value_or("");
    // The profiler starts a separate process, so it is tried only when the identifier is not
    // recognised.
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
            return std::nullopt;
        case SystemProfilerRun::Outcome::exited:
            break;
    }
    if (!isValidUTF8(run.output)) return std::nullopt;
    return macModelFromProfilerReport(run.output);
}

bool MacModelService::findInternalBattery() const {
    // An unavailable source list counts as no battery, and entries without a dictionary are
    // skipped.
    const auto sources = powerSources_->sourceDescriptions();
    if (!sources) return false;
    for (const auto& description : *sources) {
        const auto* dict = description ? description->dictionary() : nullptr;
        if (dict != nullptr && stringProperty(*dict, "Type") == "InternalBattery") return true;
    }
    return false;
}

std::string MacModelService::chipNameFromBrandString(std::string_view brand) {
    std::string trimmed = trimmedWhitespaceAndNewlines(brand);
    constexpr std::string_view maker = "Apple ";
    // The trailing space is part of the match: "Apple M2 Pro" becomes "M2 Pro", while a name
    // without the maker is returned trimmed but otherwise unchanged.
    const auto at = trimmed.find(maker);
    if (at == std::string::npos) return trimmed;
    return trimmed.substr(at + maker.size());
}

}  // namespace pelmox
