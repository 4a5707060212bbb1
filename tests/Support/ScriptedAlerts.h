#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "Platform/Desktop/Alerts.h"

namespace pelmox::test {

// Alerts answered from a script: each shown alert is kept and answered at once with the next
// scripted button, or its cancel button when the script has run out.
class ScriptedAlerts final : public Alerts {
public:
    void answerNext(std::size_t button) { script_.push_back(button); }

    void show(Alert alert, Completion completion) override {
        std::size_t button = alert.cancelButton;
        if (!script_.empty()) {
            button = script_.front();
            script_.pop_front();
        }
        shown.push_back(std::move(alert));
        completion(button);
    }

    std::vector<Alert> shown;

private:
    std::deque<std::size_t> script_;
};

}  // namespace pelmox::test
