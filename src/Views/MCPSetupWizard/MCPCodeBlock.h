#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "Platform/Concurrency/Clock.h"
#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/Shared/TransientMessage.h"

namespace pelmox {

class ActionButton;
class Pasteboard;
class TokenLabel;

// A block of monospaced, selectable text with "Copy", which puts the whole text on the
// pasteboard and reads "Copied" for 1.5 s after each press (a second press does not extend it).
class MCPCodeBlock final : public QWidget {
  public:
    struct Environment {
        std::shared_ptr<Pasteboard> pasteboard;  // null: nothing is copied
        std::shared_ptr<Clock> clock;
        std::shared_ptr<MainQueue> mainQueue;
    };

    MCPCodeBlock(const std::string& text, Environment environment, QWidget* parent = nullptr);

    const std::string& text() const { return text_; }
    bool isCopied() const { return copied_.text().has_value(); }
    void copy();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string text_;
    Environment env_;
    TransientMessage copied_;
    ActionButton* button_ = nullptr;
    Subscription copiedObserver_;
};

}  // namespace pelmox
