/*
 * Lays out a scrolling entry form and turns clicks and key presses into at most one finished rule,
 * or into a cancel. The constructor puts in the title and explanation, a subclass then fills the
 * form through the group helpers, and finishButtons ends it with the button row. Cancel and Escape
 * meet in attemptCancel, Add and Return in add; each asks the subclass's virtual methods about the
 * input before it acts. Either stored callback may be empty.
 */
#include "Views/Shared/TopOffRules/RuleSheetFrame.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

TokenLabel* plainText(QWidget* parent, const char* text, const FontSpec& font, const Color& color) {
    auto* label = new TokenLabel(color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(text));
    setScaledFont(*label, font);
    return label;
}

QVBoxLayout* group(QVBoxLayout& into) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    into.addLayout(column);
    return column;
}

}  // namespace

RuleSheetFrame::RuleSheetFrame(const char* title, const char* explanation, int idealWidth,
                               std::function<void(TopOffRule)> onAdd, std::function<void()> onCancel, QWidget* parent)
    : QScrollArea(parent), onAdd_(std::move(onAdd)), onCancel_(std::move(onCancel)), idealWidth_(idealWidth) {
    // The content follows the width of the viewport, so with the horizontal bar off long text
    // wraps instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumWidth(380);
    setMaximumWidth(520);
    content_ = new QWidget(this);
    form_ = new QVBoxLayout(content_);
    form_->setContentsMargins(20, 20, 20, 20);
    form_->setSpacing(14);
    auto* heading = plainText(content_, title, {15, FontWeight::semibold}, SystemColors::primary());
    heading->setAccessibleName(QString::fromUtf8(title));
    heading->setAccessibleDescription(QStringLiteral("Heading"));
    form_->addWidget(heading);
    auto* lead = plainText(content_, explanation, {12}, SystemColors::secondary());
    lead->setWordWrap(true);
    form_->addWidget(lead);
    // The scroll area needs the content's layout in place before it takes the widget; groups added
    // to form_ later still show.
    setWidget(content_);
}

RuleSheetFrame::FieldGroup RuleSheetFrame::fieldGroup(QVBoxLayout& into, const char* caption, const char* placeholder,
                                                      const char* accessibleName) {
    QWidget* owner = content_;
    QVBoxLayout* column = group(into);
    FieldGroup made;
    made.caption = plainText(owner, caption, {11, FontWeight::medium}, SystemColors::primary());
    column->addWidget(made.caption);
    made.field = new QLineEdit(owner);
    made.field->setPlaceholderText(QString::fromUtf8(placeholder));
    made.field->setAccessibleName(QString::fromUtf8(accessibleName));
    setScaledFont(*made.field, {13});
    column->addWidget(made.field);
    made.message = plainText(owner, "", {10}, ThemeColors::red());
    made.message->setWordWrap(true);
    // A hidden label takes no room in the column, so the form grows only when showMessage reveals
    // it.
    made.message->hide();
    column->addWidget(made.message);
    return made;
}

// The spin box starts at 0 and setRange moves that into the range, so with a positive lowest it
// starts there. The last step is cut at highest: 5 to 12 by 5 would give 5, 10, 12 and then 7
// going down, so highest should lie a whole number of steps above lowest.
QSpinBox* RuleSheetFrame::stepperGroup(QVBoxLayout& into, const char* caption, int lowest, int highest, int step,
                                       const char* suffix, const char* accessibleName) {
    QVBoxLayout* column = group(into);
    column->addWidget(plainText(content_, caption, {11, FontWeight::medium}, SystemColors::primary()));
    auto* stepper = new QSpinBox(content_);
    // Only the arrows move it, so every value is on a step and nothing typed is read.
    stepper->setLocale(QLocale::c());
    stepper->setRange(lowest, highest);
    stepper->setSingleStep(step);
    stepper->setSuffix(QString::fromUtf8(suffix));
    if (auto* text = stepper->findChild<QLineEdit*>()) text->setReadOnly(true);
    stepper->setAccessibleName(QString::fromUtf8(accessibleName));
    setScaledFont(*stepper, {13});
    column->addWidget(stepper, 0, Qt::AlignLeft);
    return stepper;
}

void RuleSheetFrame::finishButtons() {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), content_);
    cancel_->setAutoDefault(false);
    add_ = new QPushButton(QStringLiteral("Add"), content_);
    // With auto-default off on both buttons, focus cannot make Cancel the default; Add keeps that
    // role.
    add_->setAutoDefault(false);
    add_->setDefault(true);
    setScaledFont(*cancel_, {13});
    setScaledFont(*add_, {13, FontWeight::semibold});
    row->addWidget(cancel_);
    row->addWidget(add_);
    form_->addLayout(row);
    // The stretch after the row takes spare height, so the buttons stay right under the groups.
    form_->addStretch(1);
    connect(cancel_, &QPushButton::clicked, this, [this] { attemptCancel(); });
    connect(add_, &QPushButton::clicked, this, [this] { add(); });
}

// Wrapped text makes the height depend on the width, so the height is asked for at idealWidth_ and
// not at the sheet's current width.
QSize RuleSheetFrame::sizeHint() const {
    // The scaled fonts arrive with polishing; measure with them.
    content_->ensurePolished();
    return {idealWidth_, content_->layout()->totalHeightForWidth(idealWidth_)};
}

// add_ is null until finishButtons has run, so call this only after it.
void RuleSheetFrame::refreshAddButton() { add_->setEnabled(canAdd()); }

void RuleSheetFrame::showMessage(TokenLabel& message, bool shown, const char* text) {
    if (shown) message.setText(QString::fromUtf8(text));
    message.setVisible(shown);
}

// An input that gives no rule leaves added_ false, so the user can correct it and try again.
void RuleSheetFrame::add() {
    if (added_) return;
    auto made = rule();
    if (!made) return;
    // Set before the callback runs, so a second click or Return during or after it cannot hand
    // over another rule.
    added_ = true;
    if (onAdd_) onAdd_(std::move(*made));
}

void RuleSheetFrame::attemptCancel() {
    if (!hasUnsavedInput()) {
        if (onCancel_) onCancel_();
        return;
    }
    // One question at a time: alert_ is a QPointer and turns null by itself once the finished
    // alert is deleted.
    if (alert_) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Discard changes?"),
                                  QStringLiteral("Your unsaved input will be lost."), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("DiscardRuleAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* keep = alert->addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    QPushButton* discard = alert->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    alert->setDefaultButton(keep);
    // Escape on the question means Keep Editing, so a second press of the key does not lose the
    // input.
    alert->setEscapeButton(keep);
    connect(discard, &QPushButton::clicked, this, [this] {
        if (onCancel_) onCancel_();
    });
    connect(alert, &QDialog::finished, alert, &QObject::deleteLater);
    alert_ = alert;
    if (window()->windowType() != Qt::Popup) {
        alert->open();
        return;
    }
    // Another window would close the popup the sheet sits in: the question shows over the sheet.
    alert->setWindowFlags(Qt::Widget);
    alert->setAutoFillBackground(true);
    alert->adjustSize();
    // As a child widget the alert is placed in the sheet's own coordinates. A sheet 400 wide and
    // an alert 300 wide give x = 50; an alert larger than the sheet is held at 0 so its top left
    // corner stays visible.
    alert->move(std::max(0, (width() - alert->width()) / 2), std::max(0, (height() - alert->height()) / 2));
    alert->show();
    alert->raise();
    keep->setFocus();
}

void RuleSheetFrame::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        attemptCancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return is consumed even while Add is disabled, so it does not travel on to a parent
        // widget.
        if (add_->isEnabled()) add();
        return;
    default:
        QScrollArea::keyPressEvent(event);
    }
}

}  // namespace pelmox
