#pragma once

#include <optional>
#include <string>

namespace pelmox {

// Decimal number texts with a fixed number of fraction digits and "," grouping: 1,234.57.
// Always the English (US) rendering, whatever the process locale (Qt sets it from the
// environment, and a German one must not turn labels into "1.234,57"). Rounds half to even on
// the exact binary value, so 7.5 with no fraction digits is "8" and 2.5 is "2". A value that
// rounds to zero is written without a minus sign ("-0.001" with two digits is "0.00"), so -0.0
// and a tiny negative read like zero. Immutable; safe from any thread.
class DecimalFormatter {
public:
    // A negative count counts as zero.
    explicit constexpr DecimalFormatter(int fractionDigits)
        : fractionDigits_(fractionDigits < 0 ? 0 : fractionDigits) {}

    int fractionDigits() const { return fractionDigits_; }

    // No text for NaN or an infinity.
    std::optional<std::string> string(double value) const;

private:
    int fractionDigits_;
};

}  // namespace pelmox
