#pragma once

#include <optional>
#include <string>

#include "Platform/Desktop/Pasteboard.h"

namespace pelmox {

// A pasteboard of this process alone: holds the last string. Main thread only.
class SimulatedPasteboard final : public Pasteboard {
public:
    void clearContents() override {
        text_.reset();
        ++clears_;
    }
    void setString(const std::string& text) override { text_ = text; }

    const std::optional<std::string>& string() const { return text_; }
    int clears() const { return clears_; }

private:
    std::optional<std::string> text_;
    int clears_ = 0;
};

}  // namespace pelmox
