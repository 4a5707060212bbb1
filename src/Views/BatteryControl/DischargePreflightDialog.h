#pragma once

#include <functional>

#include <QDialog>

#include "ViewModels/BatteryControl/BatteryControlStripActions.h"

namespace pelmox {

class ActionButton;
class TokenLabel;

// The question the strip asks before a forced discharge: a closed lid without an external
// display, or the displays and devices that re-sync when the adapter is cut off. A small
// stand-in for the helper permission sheet: the title, the two paragraphs, "Cancel" and the
// primary button. It only reports the answer (`onPrimary`, or `onCancel` also on Escape and
// closing the window); the presenter dismisses it.
class DischargePreflightDialog final : public QDialog {
public:
    DischargePreflightDialog(DischargePreflight payload, std::function<void()> onPrimary,
                             std::function<void()> onCancel, QWidget* parent = nullptr);

    DischargePreflight payload() const { return payload_; }
    ActionButton* primaryButton() const { return primary_; }
    ActionButton* cancelButton() const { return cancel_; }
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* bodyLabel() const { return body_; }

    // The presenter closes it; nothing is reported.
    void dismiss();
    void reject() override;

    struct Texts {
        const char* title;
        const char* body;
        const char* primary;
    };
    static Texts texts(DischargePreflight payload);

private:
    DischargePreflight payload_;
    std::function<void()> onPrimary_;
    std::function<void()> onCancel_;
    TokenLabel* title_ = nullptr;
    TokenLabel* body_ = nullptr;
    ActionButton* primary_ = nullptr;
    ActionButton* cancel_ = nullptr;
    bool dismissing_ = false;
};

}  // namespace pelmox
