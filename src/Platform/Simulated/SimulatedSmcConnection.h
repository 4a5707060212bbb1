#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Files/DirectoryWatch.h"
#include "Platform/Files/FileIdentity.h"
#include "Platform/Hardware/SmcConnection.h"
#include "Platform/Logging/Logger.h"
#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox {

// The AppleSMC user client of the simulated Mac in `directory`: answers key information (9),
// read (5) and write (6) from its key store (SimulatedSmcStore). A missing store is created by the
// first write with the key set given here or, when none is given, the one a machine file in the
// same directory names; until then reads answer with that key set's power-on values.
//
// Answers: an unknown key gives result 0x84; a read or write whose keyInfo.dataSize (or, for a
// write, dataType) differs from the key's gives SmcResult::badArgument; a write to a read-only
// key gives SmcResult::notWritable; a key marked ignoresWrites answers success and keeps its
// value. A selector other than 2 gives IOReturnCode::badArgument, an unknown, closed or stale
// handle IOReturnCode::notOpen, a store that cannot be read or written IOReturnCode::error.
//
// The store is read again only when its file changed: looked at once in a SimulatedMoment, and only
// after the kernel's watch of the folder counted a change. Fault injection for tests: a missing
// service, a refused open, kernel errors for the next calls, and stale handles. The last
// maxRecordedCalls calls are recorded (the program's connection lives for days). Thread-safe.
class SimulatedSmcConnection : public SmcConnection {
public:
    explicit SimulatedSmcConnection(std::filesystem::path directory,
                                    std::optional<SmcKeySet> keySet = std::nullopt);

    Opened open() override;
    void close(Handle handle) override;
    IOReturn callStruct(Handle handle, std::uint32_t selector, const SMCParamStruct& input,
                        SMCParamStruct& output) override;

    // No "AppleSMC" service while false: open() finds nothing.
    void setServiceAvailable(bool available);
    // open() finds the service but answers `status` (success restores normal opening).
    void setOpenStatus(IOReturn status);
    // Queues `count` kernel errors: the next calls fail with them, in order, before they reach
    // the controller.
    void failNextCalls(IOReturn status, int count = 1);
    // Handles open now answer notOpen until closed; handles opened later work.
    void makeOpenHandlesStale();

    // What the machine measures now, for read-only "flt " keys (the power rails): a read of
    // such a key answers the source's value when it gives one, else the stored bytes. Key
    // information always comes from the store. Called without the connection's lock held.
    using MeasuredValues = std::function<std::optional<float>(std::string_view key)>;
    void setMeasuredValues(MeasuredValues source);

    struct Call {
        Handle handle = noHandle;
        std::uint32_t selector = 0;
        SMCParamStruct input;
        IOReturn status = IOReturnCode::success;
        std::uint8_t result = 0;  // output.result when status is success
    };
    static constexpr std::size_t maxRecordedCalls = 4096;
    std::vector<Call> calls() const;
    void clearCalls();
    int opens() const;   // successful opens
    int closes() const;  // closes of open handles

    const std::filesystem::path& directory() const { return directory_; }
    SmcKeySet keySet() const { return keySet_; }

private:
    IOReturn answer(const SMCParamStruct& input, SMCParamStruct& output);
    IOReturn answerKeyInfo(const SMCParamStruct& input, SMCParamStruct& output);
    IOReturn answerRead(const SMCParamStruct& input, SMCParamStruct& output);
    IOReturn answerWrite(const SMCParamStruct& input, SMCParamStruct& output);
    std::vector<std::uint8_t> valueBytes(const std::string& name, const SimulatedSmcKey& key);
    std::shared_ptr<const SimulatedSmcStore> currentStore();
    IOReturn kernelCheck(Handle handle, std::uint32_t selector);
    void record(Handle handle, std::uint32_t selector, const SMCParamStruct& input, IOReturn status,
                std::uint8_t result);

    const std::filesystem::path directory_;
    const SmcKeySet keySet_;
    Logger log_{"com.pelmox.sim", "SimulatedSmc"};
    std::shared_ptr<DirectoryWatch> watch_;

    mutable std::mutex mutex_;
    bool serviceAvailable_ = true;
    IOReturn openStatus_ = IOReturnCode::success;
    std::deque<IOReturn> injected_;
    Handle nextHandle_ = 1;
    std::set<Handle> open_;
    std::set<Handle> stale_;
    MeasuredValues measuredValues_;
    std::deque<Call> calls_;  // the last maxRecordedCalls
    DirectoryWatchCursor lookCursor_;
    std::optional<FileIdentity> storeSeen_;
    std::uint64_t storeMoment_ = 0;  // the SimulatedMoment storeSeen_ was looked at in
    std::shared_ptr<const SimulatedSmcStore> store_;  // as of storeSeen_; null: did not load
    int opens_ = 0;
    int closes_ = 0;
};

}  // namespace pelmox
