#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Models/Devices/MacModel.h"
#include "Platform/Hardware/PowerSources.h"
#include "Platform/Hardware/SystemInfo.h"
#include "Platform/Logging/Logger.h"

namespace pelmox {

// Tells which family of Mac this is, the chip's name and whether the Mac has an internal
// battery. The application creates one for the process. The family follows the model
// identifier, read anew on every call (it is cheap, and the simulated Mac's may be edited while
// the program runs); only the system profiler's answer, asked when the identifier names no
// family, is computed once and kept, the thread that comes first doing the work while later
// ones wait for it (up to the profiler's run plus its 5 s deadline). The chip's name and the
// battery are computed on first use and kept.
//
// Detection never fails: an unknown model identifier falls back to the system profiler's
// hardware report, and a profiler that cannot be started, outruns its deadline or names no
// family gives `unknown`. Only a failed launch is logged ("MacModelService").
class MacModelService {
public:
    static constexpr Duration profilerTimeout = std::chrono::seconds(5);

    MacModelService(std::shared_ptr<const SystemInfo> systemInfo, std::shared_ptr<const PowerSources> powerSources);

    // The detected family: the model identifier's, else the profiler's (asked once).
    MacModel current();
    // The chip's marketing name ("M3 Max"); empty when the system gives none.
    const std::string& chipName();
    // A laptop whose power-sources list holds an internal battery. Desktops never ask the list.
    bool hasBattery();

    // Runs the detection: the model identifier, then the system profiler, else unknown.
    MacModel detect() const;

    // The brand string trimmed, without the maker prefix: "  Apple M1\n" gives "M1".
    static std::string chipNameFromBrandString(std::string_view brand);

private:
    std::optional<MacModel> detectFromProfiler() const;
    bool findInternalBattery() const;

    std::shared_ptr<const SystemInfo> systemInfo_;
    std::shared_ptr<const PowerSources> powerSources_;
    Logger log_{"com.pelmox.app", "MacModelService"};

    std::once_flag currentOnce_;
    MacModel current_ = MacModel::unknown;
    std::once_flag chipOnce_;
    std::string chipName_;
    std::once_flag batteryOnce_;
    bool hasBattery_ = false;
};

}  // namespace pelmox
