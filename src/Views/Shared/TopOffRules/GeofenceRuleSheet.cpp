/*
 * Builds the entry sheet for a geofence rule and copies each edit from its widgets into form_,
 * which judges the input and makes the rule. Each text edit runs refresh(), which updates the
 * messages and the Add button together. Apart from the form, a button opens the system's location
 * settings, and a failure to do so appears as a toast under it. The toast normally goes through
 * message_, whose changed signal drives renderToast().
 */
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Platform/Desktop/UrlOpener.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/TransientMessage.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

GeofenceRuleSheet::GeofenceRuleSheet(std::function<void(TopOffRule)> onAdd, std::function<void()> onCancel,
                                     RuleSheetEnvironment environment, QWidget* parent)
    : RuleSheetFrame("Add Geofence Rule", "Pelmox will top up the battery when your Mac enters this location.", 420,
                     std::move(onAdd), std::move(onCancel), parent),
      environment_(std::move(environment)) {
    setObjectName(QStringLiteral("GeofenceRuleSheet"));
    label_ = fieldGroup(RuleSheetFrame::form(), "Label", "Home, Office…", "Geofence label");
    buildCoordinates();
    buildRadius();
    buildPermissionRow();
    finishButtons();
    connect(label_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.label = text.toStdString();
        refresh();
    });
    // Without both a clock and a main queue there is no message_, and showTransientToast() writes
    // to the label directly.
    if (environment_.clock && environment_.mainQueue) {
        message_ = std::make_unique<TransientMessage>(environment_.clock, environment_.mainQueue, toastLifetime,
                                                      TransientMessage::Expiry::byText);
        messageChanged_ = message_->changed.connect([this] { renderToast(); });
    }
    refresh();
    label_.field->setFocus();
}

// Ends the subscription before any member goes, as its handler reads message_ and toast_. The
// destructor is defined here because the header only declares TransientMessage, and unique_ptr
// needs the full type to delete it.
GeofenceRuleSheet::~GeofenceRuleSheet() { messageChanged_.reset(); }

void GeofenceRuleSheet::buildCoordinates() {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(0);
    right->setSpacing(0);
    latitude_ = fieldGroup(*left, "Latitude", "37.7749", "Latitude");
    longitude_ = fieldGroup(*right, "Longitude", "-122.4194", "Longitude");
    // Both fields stay at the top while a message under one of them makes its column taller.
    left->addStretch(1);
    right->addStretch(1);
    // Equal stretch factors share the row's spare width evenly between the two columns.
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    RuleSheetFrame::form().addLayout(row);
    connect(latitude_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The form keeps the text as typed, not a number, so a half-typed entry such as "-" can be
        // held while the user goes on.
        form_.latitudeText = text.toStdString();
        refresh();
    });
    connect(longitude_.field, &QLineEdit::textChanged, this, [this](const QString& text) {
        form_.longitudeText = text.toStdString();
        refresh();
    });
}

void GeofenceRuleSheet::buildRadius() {
    // A column of its own keeps the hint 6 below the stepper, whatever spacing the frame's layout
    // uses.
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    RuleSheetFrame::form().addLayout(column);
    const auto range = TopOffRule::radiusRange;
    radius_ = stepperGroup(*column, "Radius", static_cast<int>(range.lowerBound), static_cast<int>(range.upperBound),
                           static_cast<int>(GeofenceRuleForm::radiusStep), " m", "Radius in meters");
    // Set before connecting, so the form's starting radius is shown without being written back.
    radius_->setValue(static_cast<int>(form_.radius));
    // Only stores the value: the messages in refresh() belong to the three text fields.
    connect(radius_, &QSpinBox::valueChanged, this, [this](int metres) { form_.radius = metres; });
    auto* hint = new TokenLabel(SystemColors::secondary(), widget());
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setText(QStringLiteral("macOS Wi-Fi positioning is accurate to ~100 m; smaller radii may not trigger reliably."));
    setScaledFont(*hint, {10});
    column->addWidget(hint);
}

void GeofenceRuleSheet::buildPermissionRow() {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(new SymbolView("info.circle", {11}, ThemeColors::blue(), 1, widget()), 0, Qt::AlignVCenter);
    auto* note = new TokenLabel(SystemColors::secondary(), widget());
    note->setTextFormat(Qt::PlainText);
    note->setText(QStringLiteral("Requires Location: Always permission."));
    setScaledFont(*note, {11});
    row->addWidget(note, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* open = new ActionButton(QStringLiteral("Open Location Settings"), ActionButton::Style::borderless, widget());
    open->setAccessibleName(QStringLiteral("Open Location Services in System Settings"));
    setScaledFont(*open, {11});
    connect(open, &QAbstractButton::clicked, this, [this] { openLocationSettings(); });
    openSettings_ = open;
    row->addWidget(open, 0, Qt::AlignVCenter);
    RuleSheetFrame::form().addLayout(row);
    toast_ = new TokenLabel(ThemeColors::orange(), widget());
    toast_->setTextFormat(Qt::PlainText);
    toast_->setWordWrap(true);
    setScaledFont(*toast_, {10});
    // A hidden widget takes no room in a layout, so the row appears only with a toast to show.
    toast_->hide();
    RuleSheetFrame::form().addWidget(toast_);
}

void GeofenceRuleSheet::refresh() {
    // All three fields are looked at after an edit in any of them, so the messages and the Add
    // button reflect the same state of the form.
    showMessage(*label_.message, form_.showsEmptyLabelMessage(), GeofenceRuleForm::emptyLabelMessage);
    showMessage(*latitude_.message, form_.showsLatitudeMessage(), GeofenceRuleForm::latitudeMessage);
    showMessage(*longitude_.message, form_.showsLongitudeMessage(), GeofenceRuleForm::longitudeMessage);
    refreshAddButton();
}

void GeofenceRuleSheet::openLocationSettings() {
    // A missing opener counts as a failure too, so the click still gets an answer on screen.
    const bool opened = environment_.urls && environment_.urls->open(GeofenceRuleForm::locationSettingsURL);
    if (!opened) showTransientToast(GeofenceRuleForm::settingsFailedMessage);
}

void GeofenceRuleSheet::showTransientToast(const std::string& message) {
    // With message_, the text comes back through its changed signal to renderToast(), which also
    // hides the label once the message is gone. Without it the label is shown at once and stays,
    // its text replaced by the next toast.
    if (message_) {
        message_->show(message);
        return;
    }
    toast_->setText(QString::fromStdString(message));
    toast_->show();
}

void GeofenceRuleSheet::renderToast() {
    const auto& text = message_->text();
    // When the message has gone, the label keeps its last text and is only hidden.
    if (text) toast_->setText(QString::fromStdString(*text));
    toast_->setVisible(text.has_value());
}

}  // namespace pelmox
