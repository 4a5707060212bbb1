/*
 * Builds the form once in the constructor, then lets refresh() follow each edit by asking
 * DashboardPresetActions whether the name repeats an existing one and whether it may be saved.
 * Neither save() nor attemptCancel() closes the dialog: they call the callbacks, and done() turns
 * a rejection into another cancel attempt. Whoever handles the callbacks therefore has to close it
 * by a way other than reject(), which would lead back to attemptCancel(). The names compared
 * against are the ones given at construction.
 */
#include "Views/Dashboard/SavePresetSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Shared by the field and the message beneath it, so that the message wraps at the field's edges.
constexpr int fieldWidth = 260;

}  // namespace

SavePresetSheet::SavePresetSheet(std::string name, std::vector<std::string> existingNames,
                                 std::function<void(const std::string&)> onSave, std::function<void()> onCancel,
                                 QWidget* parent)
    : QDialog(parent),
      existingNames_(std::move(existingNames)),
      onSave_(std::move(onSave)),
      onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("SavePresetSheet"));
    setWindowTitle(QStringLiteral("Save Layout Preset"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    auto* title = new TokenLabel(SystemColors::primary(), this);
    title->setText(QStringLiteral("Save Layout Preset"));
    setScaledFont(*title, {13, FontWeight::semibold});
    column->addWidget(title, 0, Qt::AlignHCenter);

    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    field_ = new QLineEdit(QString::fromStdString(name), this);
    field_->setObjectName(QStringLiteral("PresetNameField"));
    field_->setPlaceholderText(QStringLiteral("Preset name"));
    field_->setFixedWidth(fieldWidth);
    setScaledFont(*field_, {13});
    fieldColumn->addWidget(field_);
    duplicate_ = new TokenLabel(ThemeColors::red(), this);
    duplicate_->setObjectName(QStringLiteral("PresetDuplicateMessage"));
    // The message is made from the typed name, so angle brackets in a name must not be read as
    // rich text.
    duplicate_->setTextFormat(Qt::PlainText);
    duplicate_->setWordWrap(true);
    duplicate_->setFixedWidth(fieldWidth);
    setScaledFont(*duplicate_, {10});
    fieldColumn->addWidget(duplicate_);
    column->addLayout(fieldColumn);
    column->setAlignment(fieldColumn, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default unless told otherwise, so a focused Cancel would
    // take Return away from Save.
    cancel_->setAutoDefault(false);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    // Return presses the default button, and only while it is enabled.
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addLayout(buttons);
    column->setAlignment(buttons, Qt::AlignHCenter);

    connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { attemptCancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    // The field got its initial text before textChanged was connected, so the first state has to
    // be set by hand.
    refresh();
    field_->setFocus();
}

std::string SavePresetSheet::name() const { return field_->text().toStdString(); }

std::string SavePresetSheet::trimmedName() const { return DashboardPresetActions::trimmedName(name()); }

bool SavePresetSheet::isDuplicate() const { return DashboardPresetActions::isDuplicate(trimmedName(), existingNames_); }

bool SavePresetSheet::canSave() const { return DashboardPresetActions::canSave(name(), existingNames_); }

void SavePresetSheet::refresh() {
    const bool duplicate = isDuplicate();
    duplicate_->setVisible(duplicate);
    if (duplicate) duplicate_->setText(QString::fromStdString(DashboardPresetActions::duplicateMessage(trimmedName())));
    save_->setEnabled(canSave());
}

void SavePresetSheet::save() {
    // Checked again here, so the rule holds however this is reached and not just through the
    // enabled button.
    if (!canSave()) return;
    if (onSave_) onSave_(trimmedName());
}

void SavePresetSheet::attemptCancel() {
    // A name that trims to nothing has nothing to lose and cancels at once. A name passed to the
    // constructor counts as typed even if untouched.
    if (trimmedName().empty()) {
        if (onCancel_) onCancel_();
        return;
    }
    // The pointer clears itself once the closed alert is deleted, so a repeated attempt while it
    // is open adds no second alert, and a later one can ask again.
    if (alert_) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard changes?"),
                                  QStringLiteral("Your preset name will be lost."), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("DiscardPresetAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* discard = alert->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    QPushButton* keep = alert->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    // Return and Escape both land on "Keep Editing", so discarding takes a deliberate choice.
    alert->setDefaultButton(keep);
    alert->setEscapeButton(keep);
    connect(discard, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    alert_ = alert;
    // Returns at once; the answer arrives through the connection above.
    alert->open();
}

void SavePresetSheet::done(int result) {
    // Escape and the window's close ask as "Cancel" does; the presenter takes the sheet down.
    if (result == QDialog::Rejected) {
        attemptCancel();
        return;
    }
    QDialog::done(result);
}

}  // namespace pelmox
