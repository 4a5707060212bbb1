#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Services/HelperClient/HelperLink.h"

namespace pelmox {

// The settings' sailing band as sent to the helper: once per connection and value, so a band
// the helper refuses is not sent again at every read of its state. Main thread only.
class SailingBandSync {
public:
    // Whether `wanted` should go to the helper behind `link`, which holds `held`.
    bool needsSending(std::int64_t wanted, std::int64_t held, const std::shared_ptr<HelperLink>& link) const {
        if (held == wanted) return false;
        return !(link_.lock() == link && sent_ == wanted);
    }
    void sent(std::int64_t band, const std::shared_ptr<HelperLink>& link) {
        link_ = link;
        sent_ = band;
    }

private:
    std::optional<std::int64_t> sent_;
    std::weak_ptr<HelperLink> link_;
};

}  // namespace pelmox
