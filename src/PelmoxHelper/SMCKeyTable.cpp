/*
 * Holds the constant table of keys and their two byte values, and finds an entry by linear search.
 */
#include "PelmoxHelper/SMCKeyTable.h"

#include <cassert>

namespace pelmox {

const std::array<SMCKeyValues, 6>& smcKeyTable() {
    // Built once, on first use, so the returned references share one table.
    static const std::array<SMCKeyValues, 6> table{{
        {"CHTE", {0x01, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}},
        {"CH0B", {0x02}, {0x00}},
        {"CH0C", {0x02}, {0x00}},
        {"CHIE", {0x08}, {0x00}},
        {"CH0I", {0x01}, {0x00}},
        {"CH0J", {0x01}, {0x00}},
    }};
    return table;
}

const SMCKeyValues& smcKeyValues(std::string_view key) {
    for (const auto& entry : smcKeyTable()) {
        if (entry.key == key) return entry;
    }
    assert(false && "not a key of the helper's table");
    return smcKeyTable().front();
}

}  // namespace pelmox
