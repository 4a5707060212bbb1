#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>

class QLineEdit;
class QPushButton;

namespace pelmox {

class TokenLabel;

// The window-modal sheet that names a new layout preset: a name field, the duplicate message
// while the trimmed name matches a stored one apart from letter case, "Cancel" and "Save".
// "Save" and Return hand the trimmed name to `onSave` only while it is non-empty and new.
// Cancelling with a name typed asks "Discard changes?" first. The presenter closes the sheet
// in both callbacks. Main thread only.
class SavePresetSheet final : public QDialog {
  public:
    SavePresetSheet(std::string name, std::vector<std::string> existingNames,
                    std::function<void(const std::string&)> onSave, std::function<void()> onCancel,
                    QWidget* parent = nullptr);

    std::string name() const;
    std::string trimmedName() const;
    bool isDuplicate() const;
    bool canSave() const;

    // "Cancel", Escape and the window's close: asks first when a name is typed.
    void attemptCancel();
    void done(int result) override;

    QLineEdit& nameField() const { return *field_; }
    TokenLabel& duplicateMessage() const { return *duplicate_; }
    QPushButton& saveButton() const { return *save_; }
    QPushButton& cancelButton() const { return *cancel_; }
    // The discard confirmation while it is shown.
    QMessageBox* discardAlert() const { return alert_.data(); }

  private:
    void refresh();
    void save();

    std::vector<std::string> existingNames_;
    std::function<void(const std::string&)> onSave_;
    std::function<void()> onCancel_;
    QLineEdit* field_ = nullptr;
    TokenLabel* duplicate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QPointer<QMessageBox> alert_;
};

}  // namespace pelmox
