/*
 * Answers AppleSMC struct calls from the key store file and injects faults on request. callStruct
 * sends a call through kernelCheck, which may fail it before the controller sees it, then answer
 * picks the handler by command and record keeps the outcome. Reads and key information use the
 * snapshot cached by currentStore, while writes go to the file through SimulatedSmcStore::update
 * and reach the cache when the file is next looked at. One mutex guards handles, cache, fault
 * queue and call log. It is not recursive, so the helpers lock for themselves and must not be
 * called with it held.
 */
#include "Platform/Simulated/SimulatedSmcConnection.h"

#include <algorithm>
#include <cstring>

#include "Platform/Simulated/SimulatedMoment.h"

namespace pelmox {
namespace {

// A type that cannot be packed is reported as 0, the same fallback sizeAndTypeMatch compares with,
// so a writer that echoes the reported type still matches.
void fillKeyInfo(const SimulatedSmcKey& key, SMCParamStruct& output) {
    output.keyInfo.dataSize = static_cast<std::uint32_t>(key.bytes.size());
    output.keyInfo.dataType = smcFourCharCode(key.type).value_or(0);
    output.keyInfo.dataAttributes = key.attributes();
}

// For a 4-byte "ui32" key, a dataSize of 1 is refused whatever the type. Only writes ask for the
// type check, so a read may leave dataType at 0.
bool sizeAndTypeMatch(const SimulatedSmcKey& key, const SMCParamStruct& input, bool checkType) {
    if (input.keyInfo.dataSize != key.bytes.size()) return false;
    return !checkType || input.keyInfo.dataType == smcFourCharCode(key.type).value_or(0);
}

}  // namespace

// The key set is settled here once, so a later edit of the machine file has no effect on this
// connection. The initializer reads directory_, not the parameter, which has already been moved
// from.
SimulatedSmcConnection::SimulatedSmcConnection(std::filesystem::path directory, std::optional<SmcKeySet> keySet)
    : directory_(std::move(directory)),
      keySet_(keySet.value_or(SimulatedSmcStore::keySetForDirectory(directory_))),
      watch_(DirectoryWatch::shared({directory_})) {}

SmcConnection::Opened SimulatedSmcConnection::open() {
    std::lock_guard lock(mutex_);
    if (!serviceAvailable_) return {};
    if (openStatus_ != IOReturnCode::success) return {true, openStatus_, noHandle};
    Handle handle = nextHandle_++;
    // noHandle is what a refused open returns, so the counter must skip it when it wraps.
    if (nextHandle_ == noHandle) nextHandle_ = 1;
    open_.insert(handle);
    ++opens_;
    return {true, IOReturnCode::success, handle};
}

void SimulatedSmcConnection::close(Handle handle) {
    std::lock_guard lock(mutex_);
    // A stale handle is still in open_, so closing it counts like any other close. An unknown or
    // already closed handle changes no count.
    if (open_.erase(handle) > 0) ++closes_;
    stale_.erase(handle);
}

IOReturn SimulatedSmcConnection::callStruct(Handle handle, std::uint32_t selector, const SMCParamStruct& input,
                                            SMCParamStruct& output) {
    // No lock spans these steps, because answering may read files and call the measured-values
    // source. Injected failures are recorded too, with result 0, since output.result means
    // something only when the status is success.
    IOReturn status = kernelCheck(handle, selector);
    if (status == IOReturnCode::success) status = answer(input, output);
    record(handle, selector, input, status, status == IOReturnCode::success ? output.result : 0);
    return status;
}

IOReturn SimulatedSmcConnection::kernelCheck(Handle handle, std::uint32_t selector) {
    std::lock_guard lock(mutex_);
    // Queued errors come before the handle and selector checks, so a call on a closed handle also
    // uses one up.
    if (!injected_.empty()) {
        const IOReturn status = injected_.front();
        injected_.pop_front();
        return status;
    }
    if (!open_.contains(handle) || stale_.contains(handle)) return IOReturnCode::notOpen;
    if (selector != structSelector) return IOReturnCode::badArgument;
    return IOReturnCode::success;
}

IOReturn SimulatedSmcConnection::answer(const SMCParamStruct& input, SMCParamStruct& output) {
    // The returned status speaks for the kernel and output.result for the controller. An unknown
    // command therefore returns success with a refusal in result, and callers have to check both.
    output.key = input.key;
    switch (input.data8) {
        case SmcCommand::getKeyInfo: return answerKeyInfo(input, output);
        case SmcCommand::readKey: return answerRead(input, output);
        case SmcCommand::writeKey: return answerWrite(input, output);
        default: output.result = SmcResult::badArgument; return IOReturnCode::success;
    }
}

// Read again only when the file changed (the helper replaces it whole); looked at once in a
// SimulatedMoment, and only after the folder's watch counted a change.
std::shared_ptr<const SimulatedSmcStore> SimulatedSmcConnection::currentStore() {
    const auto moment = SimulatedMoment::current();
    {
        std::lock_guard lock(mutex_);
        // Moment 0 never matches, so such a call always goes on to ask the watch.
        if (moment != 0 && moment == storeMoment_) return store_;
    }
    const std::uint64_t changes = watch_->changes(moment);
    {
        std::lock_guard lock(mutex_);
        storeMoment_ = moment;
        if (!lookCursor_.moved(changes) && storeSeen_) return store_;
    }
    const auto identity = FileIdentity::of(directory_ / SimulatedSmcStore::fileName);
    std::lock_guard lock(mutex_);
    // The watch covers the whole folder, so a counted change may concern another file. Comparing
    // identities avoids parsing an unchanged store again.
    if (storeSeen_ == identity) return store_;
    storeSeen_ = identity;
    // Reading never creates the store: only writes (the helper's) do. Until the first write the
    // controller answers with its power-on values.
    auto store = identity.exists ? SimulatedSmcStore::load(directory_) : SimulatedSmcStore::defaults(keySet_);
    // A failed load is cached as null, so reads answer an error, without another parse, until the
    // file's identity changes. Snapshots are immutable and shared: a reader keeps its own while a
    // newer one takes its place.
    store_ = store ? std::make_shared<const SimulatedSmcStore>(std::move(*store)) : nullptr;
    return store_;
}

IOReturn SimulatedSmcConnection::answerKeyInfo(const SMCParamStruct& input, SMCParamStruct& output) {
    // The shared pointer must stay in scope as long as the key pointer is used, because the key
    // lives inside the snapshot.
    const auto store = currentStore();
    if (!store) return IOReturnCode::error;
    const SimulatedSmcKey* key = store->key(smcFourCharText(input.key));
    if (key == nullptr) {
        output.result = SmcResult::keyNotFound;
        return IOReturnCode::success;
    }
    fillKeyInfo(*key, output);
    output.result = SmcResult::success;
    return IOReturnCode::success;
}

IOReturn SimulatedSmcConnection::answerRead(const SMCParamStruct& input, SMCParamStruct& output) {
    const auto store = currentStore();
    if (!store) return IOReturnCode::error;
    const SimulatedSmcKey* key = store->key(smcFourCharText(input.key));
    if (key == nullptr) {
        output.result = SmcResult::keyNotFound;
        return IOReturnCode::success;
    }
    if (!sizeAndTypeMatch(*key, input, false)) {
        output.result = SmcResult::badArgument;
        return IOReturnCode::success;
    }
    fillKeyInfo(*key, output);
    const auto bytes = valueBytes(smcFourCharText(input.key), *key);
    // The copy is bounded by the store's rule that a value holds at most 32 bytes. A measured
    // value has the same 4 bytes as the stored one, so the size reported above stays right.
    std::copy(bytes.begin(), bytes.end(), output.bytes);
    output.result = SmcResult::success;
    return IOReturnCode::success;
}

IOReturn SimulatedSmcConnection::answerWrite(const SMCParamStruct& input, SMCParamStruct& output) {
    const std::string name = smcFourCharText(input.key);
    std::uint8_t result = SmcResult::success;
    // The lambda runs under the store's file lock and judges the key as it is in the file now, not
    // in the cached snapshot. Returning false leaves an existing file alone, but a missing store
    // is still created, even when the write is refused.
    const auto error = SimulatedSmcStore::update(directory_, keySet_, [&](SimulatedSmcStore& store) {
        const SimulatedSmcKey* key = store.key(name);
        if (key == nullptr) {
            result = SmcResult::keyNotFound;
            return false;
        }
        if (!key->writable) {
            result = SmcResult::notWritable;
            return false;
        }
        if (!sizeAndTypeMatch(*key, input, true)) {
            result = SmcResult::badArgument;
            return false;
        }
        if (key->ignoresWrites) return false;
        SimulatedSmcKey changed = *key;
        std::copy(input.bytes, input.bytes + changed.bytes.size(), changed.bytes.begin());
        // Writing the value a key already holds answers success without replacing the file, which
        // spares every reader a reload.
        if (changed == *key) return false;
        store.setKey(name, std::move(changed));
        return true;
    });
    // Here the store itself failed, so result is dropped and the caller sees a kernel error
    // instead of a controller answer.
    if (error) {
        log_.error("SMC write of {} not stored: {}", name, *error);
        return IOReturnCode::error;
    }
    output.result = result;
    return IOReturnCode::success;
}

std::vector<std::uint8_t> SimulatedSmcConnection::valueBytes(const std::string& name, const SimulatedSmcKey& key) {
    MeasuredValues source;
    {
        // The source is copied under the lock and called after it is released, so it may use this
        // connection itself without deadlock.
        std::lock_guard lock(mutex_);
        source = measuredValues_;
    }
    if (!source || key.writable || key.type != "flt " || key.bytes.size() != 4) return key.bytes;
    const auto measured = source(name);
    if (!measured) return key.bytes;
    return SimulatedSmcStore::floatKey(*measured).bytes;
}

void SimulatedSmcConnection::setMeasuredValues(MeasuredValues source) {
    std::lock_guard lock(mutex_);
    measuredValues_ = std::move(source);
}

void SimulatedSmcConnection::record(Handle handle, std::uint32_t selector, const SMCParamStruct& input,
                                    IOReturn status, std::uint8_t result) {
    std::lock_guard lock(mutex_);
    if (calls_.size() == maxRecordedCalls) calls_.pop_front();
    calls_.push_back({handle, selector, input, status, result});
}

void SimulatedSmcConnection::setServiceAvailable(bool available) {
    std::lock_guard lock(mutex_);
    serviceAvailable_ = available;
}

void SimulatedSmcConnection::setOpenStatus(IOReturn status) {
    std::lock_guard lock(mutex_);
    openStatus_ = status;
}

void SimulatedSmcConnection::failNextCalls(IOReturn status, int count) {
    std::lock_guard lock(mutex_);
    // Errors queue behind those already waiting: two of one status, then one of another, fail the
    // next three calls in that order. A negative count adds nothing.
    injected_.insert(injected_.end(), static_cast<std::size_t>(std::max(count, 0)), status);
}

void SimulatedSmcConnection::makeOpenHandlesStale() {
    std::lock_guard lock(mutex_);
    stale_.insert(open_.begin(), open_.end());
}

std::vector<SimulatedSmcConnection::Call> SimulatedSmcConnection::calls() const {
    std::lock_guard lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

void SimulatedSmcConnection::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

int SimulatedSmcConnection::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

int SimulatedSmcConnection::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

}  // namespace pelmox
