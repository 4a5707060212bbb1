#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Models/Settings/TopOffRule.h"
#include "Platform/Concurrency/Signal.h"
#include "ViewModels/TopOffRules/RuleSheetEnvironment.h"
#include "ViewModels/TopOffRules/RuleSheetForms.h"
#include "Views/Shared/TopOffRules/RuleSheetFrame.h"

class QAbstractButton;

namespace pelmox {

class TransientMessage;

// The entry sheet of one place rule: a label, the centre's latitude and longitude as typed
// (read in the C locale) and a radius from the stepper. Add hands a new geofence rule to
// `onAdd` once; cancelling (after "Discard" when anything is typed) calls `onCancel`. Its one
// link to the system opens the Location Services settings; a refusal shows for 4 s.
class GeofenceRuleSheet final : public RuleSheetFrame {
  public:
    static constexpr auto toastLifetime = std::chrono::seconds(4);

    GeofenceRuleSheet(std::function<void(TopOffRule)> onAdd, std::function<void()> onCancel,
                      RuleSheetEnvironment environment, QWidget* parent = nullptr);
    ~GeofenceRuleSheet() override;

    const GeofenceRuleForm& form() const { return form_; }
    QLineEdit& labelField() const { return *label_.field; }
    QLineEdit& latitudeField() const { return *latitude_.field; }
    QLineEdit& longitudeField() const { return *longitude_.field; }
    TokenLabel& labelMessage() const { return *label_.message; }
    TokenLabel& latitudeMessage() const { return *latitude_.message; }
    TokenLabel& longitudeMessage() const { return *longitude_.message; }
    QSpinBox& radiusStepper() const { return *radius_; }
    QAbstractButton& locationSettingsButton() const { return *openSettings_; }
    TokenLabel& toast() const { return *toast_; }

    void openLocationSettings();
    void showTransientToast(const std::string& message);

  protected:
    bool hasUnsavedInput() const override { return form_.hasUnsavedInput(); }
    bool canAdd() const override { return form_.canAdd(); }
    std::optional<TopOffRule> rule() const override { return form_.rule(); }

  private:
    void buildCoordinates();
    void buildRadius();
    void buildPermissionRow();
    void refresh();
    void renderToast();

    RuleSheetEnvironment environment_;
    GeofenceRuleForm form_;
    FieldGroup label_;
    FieldGroup latitude_;
    FieldGroup longitude_;
    QSpinBox* radius_ = nullptr;
    QAbstractButton* openSettings_ = nullptr;
    TokenLabel* toast_ = nullptr;
    std::unique_ptr<TransientMessage> message_;
    Subscription messageChanged_;
};

}  // namespace pelmox
