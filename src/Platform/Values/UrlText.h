#pragma once

#include <string>
#include <string_view>

namespace pelmox {

// `text` with every byte percent-encoded ("%2F", upper-case hex) except the unreserved
// characters of URLs (letters, digits, "-", ".", "_", "~") and those listed in `keep`.
std::string percentEncoded(std::string_view text, std::string_view keep = {});

}  // namespace pelmox
