/*
 * Chooses a layout from the facts first, then fills only the fields that layout shows. The others
 * keep the defaults of a fresh model, so leftovers of another layout cannot make two renders
 * compare unequal.
 */
#include "ViewModels/Popover/ChargeLimitSectionModel.h"

#include "ViewModels/BatteryControl/ChargeLimitCopy.h"

namespace pelmox {

// The order matters: an enabled helper wins before the re-enable question is asked, and the system
// limit is what remains.
ChargeLimitLayout chargeLimitLayout(const ChargeLimitFacts& facts) {
    if (facts.status.isEnabled()) return ChargeLimitLayout::control;
    if (chargeLimitShowReEnableCTA(facts)) return ChargeLimitLayout::reEnable;
    return ChargeLimitLayout::systemLimit;
}

ChargeLimitSectionModel ChargeLimitSectionModel::from(const ChargeLimitFacts& facts) {
    ChargeLimitSectionModel model;
    model.layout = chargeLimitLayout(facts);
    switch (model.layout) {
        case ChargeLimitLayout::control:
            model.showsOutdatedRow = facts.showsOutdatedNotice();
            model.outdatedPhase = facts.stalePhase;
            model.strip = batteryControlStripInputs(facts);
            break;
        case ChargeLimitLayout::reEnable:
            model.reEnableMessage = chargeLimitReEnableMessage(facts.status);
            break;
        case ChargeLimitLayout::systemLimit:
            // The chosen layout alone does not settle the two buttons; each has its own condition.
            model.valueText = chargeLimitValueText(facts);
            model.valueOpacity = chargeLimitValueOpacity(facts);
            model.sublineText = chargeLimitSublineText(facts);
            model.showsSetUpButton = chargeLimitShowSetUpCTA(facts);
            model.showsBatterySettingsButton = facts.isNative();
            break;
    }
    return model;
}

}  // namespace pelmox
