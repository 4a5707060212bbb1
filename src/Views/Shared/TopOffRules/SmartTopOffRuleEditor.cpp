/*
 * Shows the stored rules as rows and opens a modal dialog to add one. The rule list is the only
 * source of truth: adding and removing read it afresh, write the changed list back and leave the
 * redraw to the list's change notice, which runs render. A sheet reports through two callbacks,
 * append and dismissSheet, and both end by taking the dialog down. dialog_ is the shared state
 * that keeps a second sheet from opening while one is up.
 */
#include "Views/Shared/TopOffRules/SmartTopOffRuleEditor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ViewModels/TopOffRules/TopOffRuleTexts.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/LineLimitedLabel.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"
#include "Views/Shared/TopOffRules/RuleRemoveButton.h"

namespace pelmox {
namespace {

QPushButton* addButton(TopOffRule::Kind kind, QWidget* parent) {
    const auto texts = RuleEditorAddButton::of(kind);
    auto* button = new QPushButton(QString::fromUtf8(texts.label), parent);
    // Keeps Return in the surrounding window from triggering this button just because it has
    // focus.
    button->setAutoDefault(false);
    button->setAccessibleName(QString::fromUtf8(texts.accessibleName));
    button->setIcon(SymbolIcon(texts.symbol));
    button->setAttribute(Qt::WA_MacSmallSize);
    setScaledFont(*button, {11});
    return button;
}

}  // namespace

// The title is chosen by the sheet's object name, so the sheet must have its name before it is
// passed in. A name other than CalendarRuleSheet gets the geofence title.
RuleSheetDialog::RuleSheetDialog(RuleSheetFrame* sheet, QWidget* parent) : QDialog(parent), sheet_(sheet) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(sheet->objectName() == QStringLiteral("CalendarRuleSheet") ? QStringLiteral("Add Calendar Rule")
                                                                              : QStringLiteral("Add Geofence Rule"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog becomes the sheet's parent and so deletes it along with itself.
    sheet->setParent(this);
    layout->addWidget(sheet);
    adjustSize();
}

// QDialog sends both Escape and the window's close here. The base reject is not called, so the
// dialog stays open until the sheet's cancel callback dismisses it; while it stays visible,
// QDialog ignores the close.
void RuleSheetDialog::reject() { sheet_->attemptCancel(); }

SmartTopOffRuleEditor::SmartTopOffRuleEditor(TopOffRuleList rules, RuleSheetEnvironment environment, QWidget* parent)
    : QWidget(parent), rules_(std::move(rules)), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("SmartTopOffRuleEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(6);
    auto* heading = new TokenLabel(SystemColors::primary(), this);
    heading->setOpacity(0.8);
    heading->setText(QStringLiteral("Smart Top-Off Rules"));
    setScaledFont(*heading, {11, FontWeight::semibold});
    column->addWidget(heading);
    emptyHint_ = new TokenLabel(SystemColors::secondary(), this);
    emptyHint_->setTextFormat(Qt::PlainText);
    emptyHint_->setWordWrap(true);
    emptyHint_->setContentsMargins(0, 2, 0, 2);
    emptyHint_->setText(QString::fromUtf8(noRulesHint));
    setScaledFont(*emptyHint_, {11});
    column->addWidget(emptyHint_);
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    column->addWidget(rows_);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 2, 0, 0);
    buttons->setSpacing(8);
    addCalendar_ = addButton(TopOffRule::Kind::calendar, this);
    addGeofence_ = addButton(TopOffRule::Kind::geofence, this);
    connect(addCalendar_, &QPushButton::clicked, this, [this] { presentCalendarSheet(); });
    connect(addGeofence_, &QPushButton::clicked, this, [this] { presentGeofenceSheet(); });
    buttons->addWidget(addCalendar_);
    buttons->addWidget(addGeofence_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    // Subscribed only after the widgets exist, since render touches them all. observe may be
    // empty; the editor then draws once, below, and does not follow later changes.
    if (rules_.observe) listChanged_ = rules_.observe([this] { render(); });
    render();
}

// The observer captures this, so the subscription ends before members and child widgets are torn
// down.
SmartTopOffRuleEditor::~SmartTopOffRuleEditor() { listChanged_.reset(); }

// Rebuilds all rows from a fresh read instead of patching them. It may run inside the click of a
// row's own remove button, which is why the old rows are deleted later and not here.
void SmartTopOffRuleEditor::render() {
    const std::vector<TopOffRule> rules = rules_.read();
    emptyHint_->setVisible(rules.empty());
    rows_->setVisible(!rules.empty());
    clearRuleRows(*rowsLayout_);
    for (const TopOffRule& rule : rules) rowsLayout_->addWidget(ruleRow(rule));
    // The caps count per kind: with three calendar rules and no geofence rule, the calendar button
    // is disabled and shows the cap text, while the geofence button stays enabled with its normal
    // help.
    for (auto [button, kind] : {std::pair{addCalendar_, TopOffRule::Kind::calendar},
                                std::pair{addGeofence_, TopOffRule::Kind::geofence}}) {
        const bool full = TopOffRuleEditing::capReached(rules, kind);
        const auto texts = RuleEditorAddButton::of(kind);
        button->setEnabled(!full);
        button->setToolTip(QString::fromUtf8(full ? texts.capHelp : texts.help));
    }
}

QWidget* SmartTopOffRuleEditor::ruleRow(const TopOffRule& rule) {
    auto* row = new QWidget(rows_);
    row->setObjectName(QStringLiteral("TopOffRuleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* symbol = new SymbolView(ruleRowSymbol(rule.kind()), {11}, SystemColors::secondary(), 1, row);
    symbol->setFixedWidth(14);
    // The symbol only decorates the row, so it gets no name of its own for screen readers.
    symbol->setAccessibleName({});
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* label = new LineLimitedLabel(SystemColors::primary(), 2, row);
    label->setText(QString::fromStdString(rule.displayLabel()));
    setScaledFont(*label, {11});
    layout->addWidget(label, 1, Qt::AlignVCenter);
    auto* remove = ruleRemoveButton(rule, row);
    connect(remove, &QAbstractButton::clicked, this,
            [this, id = rule.id()] { rules_.write(TopOffRuleEditing::removing(rules_.read(), id)); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

std::vector<QAbstractButton*> SmartTopOffRuleEditor::removeButtons() const { return ruleRemoveButtons(*rowsLayout_); }

// The cast gives null when the open sheet is of the other kind, so at most one of the two getters
// returns a sheet.
CalendarRuleSheet* SmartTopOffRuleEditor::calendarSheet() const {
    return dialog_ ? dynamic_cast<CalendarRuleSheet*>(&dialog_->sheet()) : nullptr;
}

GeofenceRuleSheet* SmartTopOffRuleEditor::geofenceSheet() const {
    return dialog_ ? dynamic_cast<GeofenceRuleSheet*>(&dialog_->sheet()) : nullptr;
}

void SmartTopOffRuleEditor::presentCalendarSheet() {
    // Checked here as well as through the button state, because this method is public and can be
    // called without the button.
    if (dialog_ || TopOffRuleEditing::capReached(rules_.read(), TopOffRule::Kind::calendar)) return;
    present(new CalendarRuleSheet([this](TopOffRule rule) { append(std::move(rule)); }, [this] { dismissSheet(); }));
}

void SmartTopOffRuleEditor::presentGeofenceSheet() {
    if (dialog_ || TopOffRuleEditing::capReached(rules_.read(), TopOffRule::Kind::geofence)) return;
    present(new GeofenceRuleSheet([this](TopOffRule rule) { append(std::move(rule)); }, [this] { dismissSheet(); },
                                  environment_));
}

void SmartTopOffRuleEditor::present(RuleSheetFrame* sheet) {
    dialog_ = new RuleSheetDialog(sheet, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once; the outcome arrives later through the sheet's callbacks.
    dialog_->open();
}

void SmartTopOffRuleEditor::append(TopOffRule rule) {
    // The list is read at the moment of adding, so changes made while the sheet was open are kept.
    rules_.write(TopOffRuleEditing::appending(rules_.read(), std::move(rule)));
    dismissSheet();
}

// Runs from inside the sheet's own callback, so the dialog must outlive this call and is deleted
// later. Clearing dialog_ right away lets the next sheet open before that happens, and makes a
// repeated call do nothing.
void SmartTopOffRuleEditor::dismissSheet() {
    if (!dialog_) return;
    dialog_->hide();
    dialog_->deleteLater();
    dialog_ = nullptr;
}

}  // namespace pelmox
