#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>

#include "ViewModels/Onboarding/HelperPermissionPayload.h"

namespace pelmox {

class ActionButton;
class TokenLabel;

// The small sheet shown before a battery-control action that needs the person's consent or a
// step outside the application: the title, the explanation, "Cancel" (Escape) and the primary
// button (Return). It only reports the answer (`onPrimary`, or `onCancel` also on closing the
// window); the presenter clears its payload and dismisses it.
class HelperPermissionSheet final : public QDialog {
public:
    HelperPermissionSheet(HelperPermissionPayload payload, std::function<void()> onPrimary,
                          std::function<void()> onCancel, QWidget* parent = nullptr);

    const HelperPermissionPayload& payload() const { return payload_; }
    ActionButton* primaryButton() const { return primary_; }
    ActionButton* cancelButton() const { return cancel_; }
    TokenLabel* titleLabel() const { return title_; }
    TokenLabel* bodyLabel() const { return body_; }

    // The presenter closes it; nothing is reported.
    void dismiss();
    void reject() override;

    // Shows the sheet for `payload` on `current`, replacing one with another id; none dismisses.
    // What a presenter calls each time its payload may have changed.
    static void present(QPointer<HelperPermissionSheet>& current, const std::optional<HelperPermissionPayload>& payload,
                        std::function<void()> onPrimary, std::function<void()> onCancel, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int sheetWidth = 380;
    // Shown window-modal over `parent`'s window, or as a popup over a popup window.
    void showOver(QWidget* parent);
    HelperPermissionPayload payload_;
    std::function<void()> onPrimary_;
    std::function<void()> onCancel_;
    TokenLabel* title_ = nullptr;
    TokenLabel* body_ = nullptr;
    ActionButton* primary_ = nullptr;
    ActionButton* cancel_ = nullptr;
    bool dismissing_ = false;
};

}  // namespace pelmox
