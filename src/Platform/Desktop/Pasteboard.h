#pragma once

#include <string>

namespace pelmox {

// The general pasteboard (the clipboard). Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void clearContents() = 0;
    virtual void setString(const std::string& text) = 0;
};

}  // namespace pelmox
