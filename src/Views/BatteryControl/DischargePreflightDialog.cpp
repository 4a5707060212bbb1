/*
 * Asks one of two fixed questions in a window-modal dialog and turns the answer into a callback,
 * without closing itself. The primary button calls onPrimary_; Cancel goes through reject(), where
 * QDialog also sends Escape and a window close. Until dismiss() has set dismissing_, reject() only
 * reports, so whoever supplied the callbacks has to call dismiss() to take the dialog down.
 */
#include "Views/BatteryControl/DischargePreflightDialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

DischargePreflightDialog::Texts DischargePreflightDialog::texts(DischargePreflight payload) {
    switch (payload) {
        case DischargePreflight::clamshellWithoutDisplay:
            return {"No external display detected",
                    "Pelmox stops force-discharge whenever the lid is closed — discharging on battery while the "
                    "adapter is blocked has caused kernel panics on M-series Macs with external displays and dock "
                    "peripherals, so it's blocked regardless of display configuration.\n\nWithout an external "
                    "display, closing the lid will also force macOS to sleep, which Pelmox can't override. Leave "
                    "the lid open until the target is reached.",
                    "Discharge with lid open"};
        case DischargePreflight::dischargeDisplayResetWarning:
            // Breaks out to the return below, so the function still returns texts for a value that
            // matches neither case.
            break;
    }
    return {"Displays and devices will briefly re-sync",
            "Force-discharge runs your Mac on battery by disabling the adapter. On a Thunderbolt display or dock, "
            "that briefly re-syncs your external displays and USB/Thunderbolt devices — including a wired network "
            "adapter — for a few seconds.\n\nYour apps and running work keep going; only devices on the Thunderbolt "
            "bus blink. If you rely on a remote connection, put it on Wi-Fi so it stays up, and avoid writing to "
            "external drives during the discharge.",
            "Start discharge"};
}

DischargePreflightDialog::DischargePreflightDialog(DischargePreflight payload, std::function<void()> onPrimary,
                                                   std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), payload_(payload), onPrimary_(std::move(onPrimary)), onCancel_(std::move(onCancel)) {
    const Texts text = texts(payload);
    setWindowTitle(qtext(text.title));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(380);
    setMaximumWidth(520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    title_ = new TokenLabel(SystemColors::primary(), this);
    title_->setText(qtext(text.title));
    setScaledFont(*title_, {15, FontWeight::semibold});
    column->addWidget(title_);
    body_ = new TokenLabel(SystemColors::secondary(), this);
    body_->setWordWrap(true);
    body_->setText(qtext(text.body));
    setScaledFont(*body_, {12});
    column->addWidget(body_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new ActionButton(QStringLiteral("Cancel"), ActionButton::Style::bordered, this);
    primary_ = new ActionButton(qtext(text.primary), ActionButton::Style::prominent, this);
    buttons->addWidget(cancel_);
    buttons->addWidget(primary_);
    column->addLayout(buttons);
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
    QObject::connect(primary_, &QAbstractButton::clicked, this, [this] {
        // An empty callback makes the click do nothing. accept() is not called, so the dialog
        // stays open after the primary answer too.
        if (onPrimary_) onPrimary_();
    });
}

// Replaces QDialog's closing with a report: while dismissing_ is false the base method is not
// reached and the dialog stays visible.
void DischargePreflightDialog::reject() {
    if (dismissing_) {
        QDialog::reject();
        return;
    }
    if (onCancel_) onCancel_();
}

// The flag is set first and not cleared again, so a later reject() closes without calling
// onCancel_. Going straight to QDialog::reject() means the dialog's result is Rejected even after
// the primary button; the callbacks carry the answer, not the result code.
void DischargePreflightDialog::dismiss() {
    dismissing_ = true;
    QDialog::reject();
}

}  // namespace pelmox
