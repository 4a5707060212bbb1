#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace pelmox::test {

// Sets TZ for the life of the object (and calls tzset, which localtime_r needs to notice), then
// restores the previous value. Not for tests that run threads reading local time meanwhile.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> previous_;
};

}  // namespace pelmox::test
