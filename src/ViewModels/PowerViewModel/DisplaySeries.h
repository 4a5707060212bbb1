#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace pelmox {

// A series of doubles with no NaN in it: every NaN element becomes 0 on the way in, so equal
// readings give equal series. Infinities pass through unchanged. Assigns from and converts to
// std::vector<double>; elements are read-only, so the guarantee cannot be bypassed. A map of
// plain series converts with the map's range constructor: `{source.begin(), source.end()}`.
class DisplaySeries {
  public:
    using value_type = double;
    using size_type = std::size_t;
    using const_iterator = std::vector<double>::const_iterator;
    using iterator = const_iterator;

    DisplaySeries() = default;
    DisplaySeries(std::vector<double> values);
    DisplaySeries(std::initializer_list<double> values);

    const_iterator begin() const noexcept { return values_.begin(); }
    const_iterator end() const noexcept { return values_.end(); }
    size_type size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }
    // Bounds are the caller's to keep, as for std::vector.
    const double& operator[](size_type index) const { return values_[index]; }
    const double& front() const { return values_.front(); }
    const double& back() const { return values_.back(); }

    void push_back(double value);
    void clear() noexcept { values_.clear(); }

    const std::vector<double>& values() const noexcept { return values_; }
    operator const std::vector<double>&() const noexcept { return values_; }

    bool operator==(const DisplaySeries&) const = default;

  private:
    std::vector<double> values_;
};

}  // namespace pelmox
