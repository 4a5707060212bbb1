#pragma once

#include <optional>
#include <string>

#include "Platform/Desktop/Pasteboard.h"

namespace pelmox::test {

// A pasteboard that keeps what was put on it: nothing once cleared.
class RecordingPasteboard final : public Pasteboard {
public:
    void clearContents() override { text.reset(); }
    void setString(const std::string& value) override { text = value; }

    std::optional<std::string> text;
};

}  // namespace pelmox::test
