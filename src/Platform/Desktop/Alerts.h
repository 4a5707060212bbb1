#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pelmox {

// One alert: its style, texts and buttons in the order they are added (the first is the
// default). `cancelButton` is the answer when nobody can choose (no display).
struct Alert {
    enum class Style { informational, warning, critical };

    Style style = Style::informational;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    std::size_t cancelButton = 0;
};

// Shows alerts to the person. The application's implementation opens a window-modal message
// box without a nested event loop; tests script the answers. Main thread only.
class Alerts {
public:
    using Completion = std::function<void(std::size_t button)>;

    virtual ~Alerts() = default;

    // Shows `alert` and returns at once; `completion` later gets the index of the button that
    // ended it, on the main thread.
    virtual void show(Alert alert, Completion completion) = 0;
};

}  // namespace pelmox
