#pragma once

#include <string>

namespace pelmox {

// Speaks a sentence to a person using assistive technology, without moving their focus. Main
// thread only.
class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const std::string& text) = 0;
};

}  // namespace pelmox
