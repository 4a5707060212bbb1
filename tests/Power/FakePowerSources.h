#pragma once

#include <optional>
#include <vector>

#include "Platform/Hardware/PowerSources.h"

namespace pelmox::test {

// Power sources whose list a test sets directly; `fail` stands for a list that cannot be had.
class FakePowerSources final : public PowerSources {
public:
    std::optional<std::vector<Description>> sourceDescriptions() const override {
        if (fail) return std::nullopt;
        return sources;
    }
    Subscription observeChanges(std::function<void()> onChange) override {
        return changed.connect([onChange = std::move(onChange)] { onChange(); });
    }

    static Description battery(PropertyDictionary description) {
        description.emplace("Type", "InternalBattery");
        return PropertyValue(std::move(description));
    }

    std::vector<Description> sources;
    bool fail = false;
    Signal<> changed;
};

}  // namespace pelmox::test
