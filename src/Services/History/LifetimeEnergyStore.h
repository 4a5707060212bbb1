#pragma once

namespace pelmox {

class PelmoxDatabasePrivate;

// The lifetime consumed-energy total, advanced incrementally from the samples recorded since the
// previous call and kept in lifetime_energy_state, so that it survives the pruning of samples.
class LifetimeEnergyStore {
public:
    explicit LifetimeEnergyStore(PelmoxDatabasePrivate& database) : d_(database) {}

    // Lifetime consumed energy, Wh: folds in the samples newer than the stored state and stores
    // the new state. 0 when the state cannot be read (then nothing is written). Blocks until the
    // queue ran it.
    double totalComponentEnergy_Wh();

private:
    PelmoxDatabasePrivate& d_;
};

}  // namespace pelmox
