#pragma once

#include <string>

namespace pelmox {

// Hands a URL to the system to open (System Settings panes, the battery's own URLs). Our
// stand-in for the shared workspace's open. Implementations are safe from any thread.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Whether the system accepted the URL (a handler exists and launched).
    virtual bool open(const std::string& url) = 0;
};

}  // namespace pelmox
