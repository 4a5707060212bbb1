/*
 * Opens the SMC, finds out which power rails can be read as 4-byte floats, and then samples those
 * rails in watts. The constructor settles the connection and the key set; sample() relies on both
 * and sends each rail through readWatts(), call() and plausibleWatts(). The destructor closes the
 * handle that was opened.
 */
#include "Services/Readers/SMCPowerRailReader.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "Models/TextCase.h"

namespace pelmox {
namespace {

std::uint32_t keyCode(const char* key) {
    return smcFourCharCode(key).value_or(0);
}

}  // namespace

SMCPowerRailReader::SMCPowerRailReader(std::shared_ptr<SmcConnection> smc) : smc_(std::move(smc)) {
    openConnection();
    if (connection_ == SmcConnection::noHandle) {
        log_.notice("init: AppleSMC connection unavailable \u2014 power rails disabled");
        return;
    }
    // Probing once here lets readWatts() skip an unsuitable key later without calling the SMC.
    for (const char* key : allKeys) {
        if (keyIsReadableFloat(key)) availableKeys_.insert(key);
    }
    log_.notice("init: available power-rail keys = {}", joined(availableKeys_, ","));
}

SMCPowerRailReader::~SMCPowerRailReader() {
    if (smc_ && connection_ != SmcConnection::noHandle) smc_->close(connection_);
}

void SMCPowerRailReader::openConnection() {
    if (!smc_) return;
    const auto opened = smc_->open();
    if (opened.serviceFound && opened.status == IOReturnCode::success) connection_ = opened.handle;
}

bool SMCPowerRailReader::isAvailable() const {
    return connection_ != SmcConnection::noHandle && !availableKeys_.empty();
}

// Success needs both layers: the system call must go through, and the SMC itself must report
// success in `result`. The output is cleared first so nothing from an earlier use remains in it.
bool SMCPowerRailReader::call(const SMCParamStruct& input, SMCParamStruct& output) {
    output = SMCParamStruct{};
    const IOReturn status =
        smc_->callStruct(connection_, SmcConnection::structSelector, input, output);
    return status == IOReturnCode::success && output.result == SmcResult::success;
}

bool SMCPowerRailReader::keyIsReadableFloat(const char* key) {
    SMCParamStruct input{};
    input.key = keyCode(key);
    input.data8 = SmcCommand::getKeyInfo;
    SMCParamStruct output{};
    if (!call(input, output)) return false;
    // readWatts() copies four bytes straight into a float, so a key of another size or type must
    // not get into the set.
    return output.keyInfo.dataSize == 4 && output.keyInfo.dataType == floatType;
}

std::optional<double> SMCPowerRailReader::plausibleWatts(float watts, bool clampNegative) {
    const double value = watts;
    // The limit is tested before rounding, so 400.004 is refused although it would round to 400.
    if (!std::isfinite(value) || std::abs(value) > maximumWatts) return std::nullopt;
    const double rounded = std::round(value * 100) / 100;
    // signbit also catches negative zero, which a comparison with 0 would miss: -0.004 rounds to
    // -0.0 and is returned as 0.0.
    if (clampNegative && std::signbit(rounded)) return 0.0;
    return rounded;
}

std::optional<double> SMCPowerRailReader::readWatts(const char* key, bool clampNegative) {
    if (!availableKeys_.contains(key)) return std::nullopt;
    SMCParamStruct input{};
    input.key = keyCode(key);
    // Size and type were verified by the probe at creation, so they are filled in without asking
    // again.
    input.keyInfo.dataSize = 4;
    input.keyInfo.dataType = floatType;
    input.data8 = SmcCommand::readKey;
    SMCParamStruct output{};
    if (!call(input, output)) return std::nullopt;
    static_assert(std::endian::native == std::endian::little, "the value bytes are little-endian");
    float watts = 0;
    std::memcpy(&watts, output.bytes, sizeof watts);
    return plausibleWatts(watts, clampNegative);
}

std::optional<SystemPowerRails> SMCPowerRailReader::sample() {
    if (!isAvailable()) return std::nullopt;
    SystemPowerRails rails;
    rails.systemTotalWatts = readWatts("PSTR", true);
    rails.batteryWatts = readWatts("PPBR", false);
    // The battery rail keeps its magnitude whatever its sign: -12.5 becomes 12.5. Clamping, as for
    // the other rails, would have turned it into 0.
    if (rails.batteryWatts) rails.batteryWatts = std::abs(*rails.batteryWatts);
    rails.dcInWatts = readWatts("PDTR", true);
    rails.thunderboltLeftWatts = readWatts("PU1R", true);
    rails.thunderboltRightWatts = readWatts("PU2R", true);
    rails.pdBrightnessWatts = readWatts("PDBR", true);
    if (rails.isEmpty()) return std::nullopt;
    return rails;
}

}  // namespace pelmox
