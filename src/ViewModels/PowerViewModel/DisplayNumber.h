#pragma once

#include <cmath>
#include <optional>

namespace pelmox {

// A double that is never NaN: NaN becomes 0 on the way in, so two records holding the same
// readings compare equal and nothing redraws for nothing. Infinities pass through unchanged.
// Reads and assigns like a plain double; comparisons go through the double itself.
class DisplayNumber {
  public:
    DisplayNumber(double value = 0) noexcept : value_(std::isnan(value) ? 0 : value) {}

    operator double() const noexcept { return value_; }

  private:
    double value_;
};

// An optional double that is never NaN: NaN becomes absent on the way in. Reads like
// std::optional<double> and converts to it.
class OptionalDisplayNumber {
  public:
    OptionalDisplayNumber() noexcept = default;
    OptionalDisplayNumber(std::nullopt_t) noexcept {}
    OptionalDisplayNumber(double value) noexcept { assign(value); }
    OptionalDisplayNumber(std::optional<double> value) noexcept {
        if (value) assign(*value);
    }

    bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return value_.has_value(); }
    // Undefined when absent, as for std::optional.
    double operator*() const noexcept { return *value_; }
    // Throws std::bad_optional_access when absent.
    double value() const { return value_.value(); }
    double value_or(double fallback) const noexcept { return value_.value_or(fallback); }
    void reset() noexcept { value_.reset(); }

    operator std::optional<double>() const noexcept { return value_; }

    bool operator==(const OptionalDisplayNumber&) const = default;

  private:
    void assign(double value) noexcept {
        if (!std::isnan(value)) value_ = value;
    }

    std::optional<double> value_;
};

}  // namespace pelmox
