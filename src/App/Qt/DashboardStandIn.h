#pragma once

#include <QWidget>

#include "App/WindowControllers.h"
#include "Platform/Concurrency/Signal.h"
#include "Platform/Logging/Logger.h"

class QLabel;

namespace pelmox {

class HostEnvironment;
class PowerViewModel;
class SettingsManager;
class TokenLabel;
struct DisplayState;

// A plain window in the task list that stands for the dashboard until it is built: the name,
// the live battery status and a Quit button, dark like the dashboard and sized by the text
// scale. It is what a person reaches where no tray icon shows. Closing it hides it. Main thread
// only; the view model and settings must outlive it.
class DashboardStandIn final : public QWidget, public DashboardWindowControl {
public:
    DashboardStandIn(PowerViewModel& viewModel, SettingsManager& settings);
    ~DashboardStandIn() override;

    void showWindow() override;
    bool isWindowVisible() const override { return isVisible(); }
    bool isWindowOnScreen() const override { return isVisible() && !isMinimized(); }

    QString statusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void display(const DisplayState& state);

    HostEnvironment* host_ = nullptr;
    TokenLabel* status_ = nullptr;
    Logger log_{"com.pelmox.app", "Dashboard"};
    std::vector<Subscription> observers_;  // last: end before the rest goes
};

}  // namespace pelmox
