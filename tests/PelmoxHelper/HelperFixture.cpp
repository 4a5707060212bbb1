/*
 * Puts a helper on a simulated Mac and moves both forward with one virtual clock. The constructor
 * opens the machine and links its charger to the SMC key store on disk, so a key the helper writes
 * changes how the battery behaves. boot() then hands simulated platform objects to the helper, and
 * its settings are read at that moment. Commands go through run(), which settles before it returns
 * the outcome. The settling and ticking methods use the helper's queue, so they need boot() first.
 */
#include "HelperFixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <mutex>
#include <tuple>

#include "Platform/Simulated/SimulatedSmcStore.h"

namespace pelmox::test {

namespace {

// The charge control the SMC key store asks for, read again only when the store file was
// replaced (the Mac asks on every reading, many times per tick).
class StoreChargeControl {
public:
    explicit StoreChargeControl(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // Compares inode, size and modification time with those of the last load and parses the file
    // only when one differs. No store file gives the default control and leaves the cached one as
    // it was.
    SimulatedChargeControl operator()() {
        struct stat info {};
        std::lock_guard lock(mutex_);
        if (::stat((directory_ / SimulatedSmcStore::fileName).c_str(), &info) != 0) return {};
        const auto identity = std::make_tuple(info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
        if (identity == identity_) return control_;
        // The identity is taken before the load. If the file is replaced in between, the older
        // identity is kept, so the next call sees a difference and loads again.
        identity_ = identity;
        const auto store = SimulatedSmcStore::load(directory_);
        control_ = store ? SimulatedChargeControl{store->chargingInhibited(), store->dischargeForced()}
                         : SimulatedChargeControl{};
        return control_;
    }

private:
    std::filesystem::path directory_;
    std::mutex mutex_;
    std::tuple<ino_t, off_t, time_t, long> identity_{};
    SimulatedChargeControl control_;
};

}  // namespace

HelperFixture::HelperFixture() {
    mac = SimulatedMac::open(macDir(), clock);
    // The mutex makes the object impossible to copy, so the lambda shares it by pointer, and
    // copies of the lambda use one cache.
    auto control = std::make_shared<StoreChargeControl>(macDir());
    mac->setChargeControlSource([control] { return (*control)(); });
    sleepSetting = std::make_shared<SimulatedSleepSetting>(macDir());
}

HelperFixture::~HelperFixture() {
    // Work that is due runs while the members it uses still exist. The helper is null if the test
    // did not call boot().
    if (helper) settle();
    helper.reset();
}

void HelperFixture::boot() {
    // A connection set by the test or left from an earlier boot() is kept, along with its call
    // log.
    if (!smc) smc = std::make_shared<SimulatedSmcConnection>(macDir(), keySet);
    HelperImpl::Dependencies d;
    d.clock = clock;
    d.smc = smc;
    d.smartCharge = smartCharge;
    d.stateDirectory = stateDir();
    // The hook is copied here, so changing persistenceOptions.renameAt later has no effect on this
    // helper. The count rises before the rename, so failed attempts count too.
    d.persistenceOptions.renameAt = [this, inner = persistenceOptions.renameAt](int dirfd, const char* from,
                                                                                  const char* to) {
        ++stateFileWrites;
        return inner ? inner(dirfd, from, to) : ::renameat(dirfd, from, dirfd, to);
    };
    d.powerAssertions = assertions;
    d.sleepSetting = sleepSetting;
    d.registry = std::make_shared<SimulatedRegistry>(mac);
    d.powerSources = std::make_shared<SimulatedPowerSources>(mac);
    d.lidState = lidSource ? lidSource : lid;
    d.powerEvents = powerEventSource ? powerEventSource : powerEvents;
    d.helperVersion = "2.0.8";
    d.processID = 4242;
    // Records the exit instead of ending the test process. The count rises last: whoever sees it
    // change finds the status set and onExit finished.
    d.exitProcess = [this](int status) {
        exitStatus = status;
        if (onExit) onExit();
        ++exitCalls;
    };
    helper = HelperImpl::create(std::move(d));
    settle();
}

void HelperFixture::settle() {
    // Work in one place can create work in another, such as a timer that queues a block, so the
    // round is repeated. Advancing by zero fires what is due without moving time.
    for (int i = 0; i < 3; ++i) {
        clock->advance(Duration::zero());
        mac->settle();
        helper->smcQueue().sync([] {});
    }
}

void HelperFixture::advance(Duration delta) {
    clock->advance(delta);
    settle();
}

void HelperFixture::tick(int count) {
    for (int i = 0; i < count; ++i) {
        clock->advance(HelperImpl::pollingInterval);
        // The empty block waits for this period's work, so that it ends before the clock moves on.
        helper->smcQueue().sync([] {});
    }
    settle();
}

void HelperFixture::setBattery(double percent, bool adapterConnected) {
    mac->update([&](SimulatedMachine& machine) {
        machine.battery.charge_mAh = percent / 100.0 * machine.fullCharge_mAh();
        machine.adapter.connected = adapterConnected;
    });
}

void HelperFixture::tickWith(const std::function<void(SimulatedMachine&)>& change) {
    const Duration justBefore = std::chrono::milliseconds(1);
    // Both steps add up to exactly one polling interval, so later ticks keep their rhythm.
    clock->advance(HelperImpl::pollingInterval - justBefore);
    helper->smcQueue().sync([] {});
    mac->update(change);
    clock->advance(justBefore);
    helper->smcQueue().sync([] {});
    settle();
}

void HelperFixture::tickAtPercent(double percent) {
    tickWith([percent](SimulatedMachine& m) { m.battery.charge_mAh = percent / 100.0 * m.fullCharge_mAh(); });
}

void HelperFixture::setTemperature(double celsius) {
    mac->update([celsius](SimulatedMachine& m) { m.battery.temperature_C = celsius; });
}

void HelperFixture::storeState(const HelperState& state) {
    // Writes through a separate object with default options, so stateFileWrites does not count it.
    HelperPersistence(stateDir()).write(state);
}

HelperState HelperFixture::storedState() const { return HelperPersistence(stateDir()).read(); }

Bytes HelperFixture::storedKey(const std::string& key) const {
    const auto store = SimulatedSmcStore::load(macDir());
    if (!store || !store->key(key)) return {};
    return store->key(key)->bytes;
}

void HelperFixture::setStoredKey(const std::string& key, Bytes bytes) {
    const auto failure = SimulatedSmcStore::update(macDir(), keySet, [&](SimulatedSmcStore& store) {
        // Copies the entry to keep its other fields and replaces only the bytes. The key must
        // already be in the store.
        SimulatedSmcKey entry = *store.key(key);
        entry.bytes = std::move(bytes);
        store.setKey(key, entry);
        return true;
    });
    ASSERT_EQ(failure, std::nullopt);
}

std::vector<std::string> HelperFixture::smcWrites() const {
    std::vector<std::string> keys;
    for (const auto& call : smc->calls()) {
        if (call.input.data8 == SmcCommand::writeKey) keys.push_back(smcFourCharText(call.input.key));
    }
    return keys;
}

Outcome HelperFixture::run(const std::function<void(HelperImpl::SuccessReply)>& command) {
    // Shared with the reply, so one that comes after run() has returned still writes to live
    // memory. The caller then holds a copy with called false.
    auto outcome = std::make_shared<Outcome>();
    command([outcome](bool success, std::optional<HelperErrorInfo> error) {
        outcome->called = true;
        outcome->success = success;
        outcome->error = std::move(error);
    });
    settle();
    return *outcome;
}

Outcome HelperFixture::setChargeLimit(std::uint8_t percent) {
    return run([&](auto reply) { helper->setChargeLimit(percent, std::move(reply)); });
}

Outcome HelperFixture::clearChargeLimit() {
    return run([&](auto reply) { helper->clearChargeLimit(std::move(reply)); });
}

Outcome HelperFixture::resetAllSMCKeys() {
    return run([&](auto reply) { helper->resetAllSMCKeys(std::move(reply)); });
}

Outcome HelperFixture::forceDischarge(bool enabled) {
    return run([&](auto reply) { helper->forceDischarge(enabled, std::move(reply)); });
}

Outcome HelperFixture::setClamshellKeepAwake(bool armed) {
    return run([&](auto reply) { helper->setClamshellKeepAwake(armed, std::move(reply)); });
}

HelperState HelperFixture::state() {
    nlohmann::json data;
    // The reply writes to a local by reference and nothing settles here, so it has to come before
    // getState returns.
    helper->getState([&](nlohmann::json value) { data = std::move(value); });
    return HelperState::fromJson(data, HelperState::DateForm::referenceSeconds);
}

}  // namespace pelmox::test
