#pragma once

#include <sys/stat.h>

namespace pelmox {

// Sets the process file-creation mask and puts the previous one back when it goes out of scope.
// The mask is process-wide: files other threads create meanwhile get it too.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

}  // namespace pelmox
