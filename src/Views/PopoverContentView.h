#pragma once

#include <memory>
#include <vector>

#include <QPointer>

#include <QWidget>

#include "Models/SessionRecord.h"
#include "Platform/Signal.h"

class QScrollArea;

namespace pelmox {

class HostEnvironment;
class SessionsView;
class TimeScaleSelector;
struct PopoverContentContext;
class TokenLabel;
struct DisplayState;

// The popover's root view: a scroll area over the popover's content, kept current with the view
// model's display state and scrolled back to the top whenever the popover opens. Today it holds
// the summary at the popover's top. Made afresh at every opening, owned by the popover.
class PopoverContentView final : public QWidget {
  public:
    static constexpr int width = 340;
    static constexpr int maximumHeight = 640;

    explicit PopoverContentView(const PopoverContentContext& context, QWidget* parent = nullptr);
    ~PopoverContentView() override;

  private:
    void display(const DisplayState& state);

    HostEnvironment* environment_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    TokenLabel* title_ = nullptr;
    TokenLabel* wattage_ = nullptr;
    TokenLabel* status_ = nullptr;
    TokenLabel* time_ = nullptr;
    TokenLabel* adapter_ = nullptr;
    TimeScaleSelector* timeScale_ = nullptr;
    std::vector<SessionRecord> sessions_;
    QPointer<SessionsView> sessionsView_;
    // Last: end before the widgets go.
    Subscription displayStateObserver_;
    Subscription scrollResetObserver_;
    Subscription textScaleObserver_;
};

}  // namespace pelmox
