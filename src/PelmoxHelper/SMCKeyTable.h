#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelmox {

// One key the helper writes, with the only two values it ever writes to it.
struct SMCKeyValues {
    std::string_view key;
    std::vector<std::uint8_t> engage;
    std::vector<std::uint8_t> release;
};

// The helper's whole write vocabulary, in the order of the reset table: "CHTE" (newer charge
// inhibit), "CH0B" and "CH0C" (older charge inhibit pair), "CHIE" (newer adapter-inflow
// inhibit), "CH0I" and "CH0J" (older forced discharge). Keys and bytes come only from here,
// never from a request.
const std::array<SMCKeyValues, 6>& smcKeyTable();

// The entry for `key`; `key` must be one of the six.
const SMCKeyValues& smcKeyValues(std::string_view key);

}  // namespace pelmox
