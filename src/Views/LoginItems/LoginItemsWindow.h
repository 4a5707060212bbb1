#pragma once

#include <memory>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/LoginItems/LoginItemsModel.h"

namespace pelmox {

class SwitchToggle;
class TokenLabel;

// The simulated system's Login Items window: a small window that lists Pelmox's helper with the
// switch that allows it in the background, kept above other windows. Made once and kept;
// closing hides it, and every opening reads the registration again. Texts are plain and follow the text scale. Main thread
// only.
class LoginItemsWindow final : public QWidget {
public:
    explicit LoginItemsWindow(LoginItemsModel::Registration registration, QWidget* parent = nullptr);

    // Reads the registration again, shows the window and brings it to the front.
    void open();

    LoginItemsModel& model() const { return *model_; }

private:
    void refresh();

    std::unique_ptr<LoginItemsModel> model_;
    TokenLabel* detail_ = nullptr;
    TokenLabel* problem_ = nullptr;
    SwitchToggle* toggle_ = nullptr;
    Subscription observation_;
};

}  // namespace pelmox
