#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmox {

// Names the maker of a USB Power Delivery charger from its USB vendor identifier.
struct USBPDVendorLookup {
    // The maker's name, or no value when the identifier is not in the table.
    static std::optional<std::string> name(std::int64_t vendorID);
};

}  // namespace pelmox
