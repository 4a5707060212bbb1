#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "Platform/Hardware/PowerSources.h"

namespace pelmox::test {

// Power sources whose list a test sets directly; `fail` stands for a list that cannot be had.
// `asked` counts the readings of the list.
class FakePowerSources final : public PowerSources {
public:
    std::shared_ptr<const Descriptions> sourceDescriptions() const override {
        ++asked;
        if (fail) return nullptr;
        return std::make_shared<const Descriptions>(sources);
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
    mutable std::atomic<int> asked{0};
};

}  // namespace pelmox::test
