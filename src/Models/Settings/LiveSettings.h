#pragma once

#include <string>
#include <vector>

#include "Models/Settings/PelmoxSettings.h"
#include "Models/Settings/SettingsEnums.h"
#include "Platform/Concurrency/Published.h"

namespace pelmox {

// The live settings record as the screens and their view models see it: read it, follow it,
// change it, and have it stored. The settings manager implements it over the user defaults; the
// screens never see how it is loaded, migrated or written.
class LiveSettings {
public:
    // One dashboard card as the dashboard builds it: the tiers it can show and the one to use
    // when its stored tier is missing or unsupported.
    struct CardTierSupport {
        std::string id;
        std::vector<CardTier> supported;
        CardTier defaultTier;
    };

    LiveSettings(const LiveSettings&) = delete;
    LiveSettings& operator=(const LiveSettings&) = delete;

    Published<PelmoxSettings> settings;

    // Stores the whole record; true when it is stored.
    virtual bool save() = 0;
    // The default record, published once, then stored.
    virtual void reset() = 0;
    // Sets each listed card whose stored tier is missing, unknown or unsupported to its default
    // tier, storing only when a value changed.
    virtual void reconcileTiers(const std::vector<CardTierSupport>& cards) = 0;

protected:
    LiveSettings() = default;
    virtual ~LiveSettings() = default;
};

}  // namespace pelmox
