/*
 * Shows the low-power rules as editable rows and keeps them in step with the controller's list.
 * The controls hold no state of their own: a toggle, a stepper or the delete button sends its
 * rule's id to the controller, and refresh() copies the controller's list back into the widgets.
 * rows_ and rowWidgets_ run parallel to that list, so refresh() first compares ids and kinds,
 * rebuilds the rows if they differ, and only then writes the values by index.
 */
#include "Views/Settings/PowerRulesSettingsSection.h"

#include <cmath>
#include <functional>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/PowerRulesController.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// A stepper whose label a function writes (the temperature in the display unit); typing is off,
// the arrows and keys step.
class RuleStepper final : public QSpinBox {
  public:
    RuleStepper(int minimum, int maximum, int step, std::function<QString(int)> label, QWidget* parent)
        : QSpinBox(parent), label_(std::move(label)) {
        // The range and step calls can already ask for the text of a value, which works because
        // label_ is initialised before this body runs.
        setRange(minimum, maximum);
        setSingleStep(step);
        lineEdit()->setReadOnly(true);
        setFocusPolicy(Qt::StrongFocus);
        setScaledFont(*this, {11, FontWeight::regular, FontDesign::monospaced});
    }

    // The label depends on the display unit too: writes it again for the same value.
    void refreshLabel() { lineEdit()->setText(textFromValue(value())); }

  protected:
    QString textFromValue(int value) const override { return label_(value); }

  private:
    // Called each time the spin box formats a value, so whatever the function captures must live
    // as long as the stepper. The heat row captures the section, which is an ancestor of the
    // stepper.
    std::function<QString(int)> label_;
};

// Compares ids and kinds position by position, so an added, deleted or reordered rule gives false,
// while a new threshold or switch state gives true. Rules A, B against rows B, A fail at index 0.
bool sameShape(const std::vector<LowPowerRule>& rules, const auto& rows) {
    // The length check comes first so that index i is valid in both lists.
    if (rules.size() != rows.size()) return false;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].id != rows[i].id || rules[i].kind != rows[i].kind) return false;
    }
    return true;
}

}  // namespace

PowerRulesSettingsSection::PowerRulesSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("PowerRulesSettings"));
    rows().setSpacing(6);
    auto* description = settingsText(QString::fromUtf8(PowerRulesController::description), {11},
                                     SystemColors::primary(), this, true);
    description->setOpacity(0.55);
    rows().addWidget(description);
    banner_ = makeBanner();
    rows().addWidget(banner_);
    // The rule rows get a layout of their own between the banner and the Add Rule button, so rows
    // added later still land above the button.
    rowList_ = new QVBoxLayout;
    rowList_->setContentsMargins(0, 0, 0, 0);
    rowList_->setSpacing(6);
    rows().addLayout(rowList_);
    rows().addWidget(makeAddMenu(), 0, Qt::AlignLeft);
    // Comes last because refresh() uses both banner_ and rowList_.
    refresh();
}

PowerRulesController& PowerRulesSettingsSection::rules() const { return controller().powerRules(); }

// Built once, in the constructor; afterwards refresh() only shows or hides it.
QWidget* PowerRulesSettingsSection::makeBanner() {
    auto* banner = new QWidget(this);
    banner->setObjectName(QStringLiteral("NotificationsDisabledBanner"));
    auto* stack = new QVBoxLayout(banner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    line->addWidget(new SymbolView("bell.slash.fill", {10}, ThemeColors::orange(), 1, banner), 0, Qt::AlignTop);
    line->addWidget(settingsText(QString::fromUtf8(PowerRulesController::bannerText), {10}, ThemeColors::orange(),
                                 banner, true),
                    1);
    stack->addLayout(line);
    auto* open = settingsSymbolButton(QStringLiteral("Open Notification Settings"), {}, {10}, SystemColors::accent(),
                                      banner);
    open->setObjectName(QStringLiteral("OpenNotificationSettingsButton"));
    QObject::connect(open, &SettingsPlainButton::clicked, this, [this] { rules().openNotificationSettings(); });
    stack->addWidget(open, 0, Qt::AlignLeft);
    return banner;
}

QWidget* PowerRulesSettingsSection::makeAddMenu() {
    auto* button = settingsSymbolButton(QStringLiteral("Add Rule"), "plus.circle", {11}, SystemColors::accent(), this);
    button->setObjectName(QStringLiteral("AddRuleMenu"));
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("AddRuleEntries"));
    menu->addAction(QStringLiteral("On battery threshold\u2026"), this, [this] { rules().addBatteryRule(); });
    menu->addAction(QStringLiteral("When an app launches\u2026"), this, [this] { rules().addAppRule(); });
    menu->addAction(QStringLiteral("Heat Protection (advisory)\u2026"), this, [this] { rules().addHotRule(); });
    // Every tap checks the permission; the menu opens all the same.
    QObject::connect(button, &SettingsPlainButton::clicked, this, [this, button, menu] {
        rules().menuTapped();
        // popup() returns at once instead of waiting for a choice; the point is the button's lower
        // left corner in screen coordinates.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}

// Builds the widgets for one rule and records in parts those that showValues() writes later. The
// switch and stepper do not have the rule's values yet when this returns, so showValues() must
// follow.
QWidget* PowerRulesSettingsSection::makeRow(const LowPowerRule& rule, RuleRow& parts) {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("PowerRuleRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    parts.id = rule.id;
    parts.kind = rule.kind;
    parts.toggle = new SwitchToggle(row);
    parts.toggle->setAccessibleName(QStringLiteral("Rule enabled"));
    line->addWidget(parts.toggle);
    // The handlers capture this copy, because rule refers to an element of a list that is gone
    // once refresh() returns.
    const UUID id = rule.id;
    QObject::connect(parts.toggle, &SwitchToggle::toggled, this, [this, id](bool on) { rules().setEnabled(id, on); });

    // Adds the caption and its stepper as a close pair and records the stepper in parts. An
    // application rule does not come through here, so its stepper stays null.
    auto addStepper = [&](const QString& title, RuleStepper* stepper) {
        auto* pair = new QHBoxLayout;
        pair->setSpacing(2);
        pair->addWidget(settingsText(title, {11}, SystemColors::primary(), row));
        stepper->setAccessibleName(title);
        pair->addWidget(stepper);
        line->addLayout(pair);
        parts.stepper = stepper;
    };
    switch (rule.kind) {
    case LowPowerRule::Kind::batteryThreshold: {
        auto* stepper = new RuleStepper(PowerRulesController::minimumPercent, PowerRulesController::maximumPercent,
                                        PowerRulesController::percentStep,
                                        [](int value) { return QString::number(value) + QStringLiteral("%"); }, row);
        // Connected only after the stepper is built: setting the range may move the initial 0 up
        // to the minimum, and that must not reach the controller as a person's change.
        QObject::connect(stepper, &QSpinBox::valueChanged, this,
                         [this, id](int value) { rules().setThresholdPercent(id, value); });
        addStepper(QStringLiteral("Battery \u2264"), stepper);
        break;
    }
    case LowPowerRule::Kind::batteryHot: {
        // The stepper counts in whole degrees Celsius whatever the display unit; only the label
        // goes through temperatureText().
        auto* stepper = new RuleStepper(PowerRulesController::minimumTemperatureC,
                                        PowerRulesController::maximumTemperatureC, 1,
                                        [this](int value) {
                                            return QString::fromStdString(rules().temperatureText(value));
                                        },
                                        row);
        QObject::connect(stepper, &QSpinBox::valueChanged, this,
                         [this, id](int value) { rules().setTemperatureC(id, value); });
        addStepper(QStringLiteral("Charging \u2265"), stepper);
        break;
    }
    case LowPowerRule::Kind::appLaunch: {
        auto* name = settingsText(QString::fromStdString(PowerRulesController::rowName(rule)), {11},
                                  SystemColors::primary(), row);
        name->setObjectName(QStringLiteral("PowerRuleAppName"));
        // Eliding in the middle keeps both the start and the end of a long name readable.
        name->setElided(true, Qt::ElideMiddle);
        line->addWidget(name, 1);
        break;
    }
    }
    line->addStretch(1);
    auto* remove = new SettingsPlainButton(QStringLiteral("Delete rule"), row);
    remove->setObjectName(QStringLiteral("DeleteRuleButton"));
    remove->label().addWidget(new SymbolView("trash", {10}, SystemColors::primary(), 0.4, remove));
    QObject::connect(remove, &SettingsPlainButton::clicked, this, [this, id] { rules().deleteRule(id); });
    line->addWidget(remove);
    return row;
}

void PowerRulesSettingsSection::rebuildRows(const std::vector<LowPowerRule>& list) {
    // deleteLater() and not delete: a rebuild can be reached from the click of a delete button
    // that sits in one of these very rows.
    for (QWidget* widget : rowWidgets_) widget->deleteLater();
    rowWidgets_.clear();
    // Clearing before resizing gives every entry a null stepper again, so an application rule
    // cannot inherit the pointer of a row that is going away. The full size is set before the
    // loop, which keeps the references passed to makeRow() valid.
    rows_.clear();
    rows_.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        QWidget* row = makeRow(list[i], rows_[i]);
        rowList_->addWidget(row);
        rowWidgets_.push_back(row);
    }
    // Rows can be built long after the panel's own font pass, so they need one here.
    refreshScaledFonts(*this);
}

// Needs rows_ to match the list in length, order and kind, which refresh() ensures beforehand.
void PowerRulesSettingsSection::showValues(const std::vector<LowPowerRule>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const LowPowerRule& rule = list[i];
        RuleRow& parts = rows_[i];
        showChecked(*parts.toggle, rule.enabled);
        if (!parts.stepper) continue;
        // Without the blocker setValue() would emit valueChanged and write the shown value back to
        // the rule: a stored 38.6 would become 38 merely by being displayed.
        const QSignalBlocker quiet(parts.stepper);
        // Fractions are cut towards zero for display, so 38.9 shows as 38.
        const int value = rule.kind == LowPowerRule::Kind::batteryHot
                              ? static_cast<int>(std::trunc(rule.temperatureThresholdC))
                              : static_cast<int>(rule.thresholdPercent);
        parts.stepper->setValue(value);
        // setValue() may leave the text alone when the number is unchanged, yet the display unit
        // may have changed. The cast holds because makeRow() puts nothing but a RuleStepper in
        // this field.
        static_cast<RuleStepper*>(parts.stepper)->refreshLabel();
    }
}

void PowerRulesSettingsSection::refresh() {
    const std::vector<LowPowerRule> list = rules().rules();
    if (!sameShape(list, rows_)) rebuildRows(list);
    showValues(list);
    banner_->setVisible(rules().showsBanner());
}

}  // namespace pelmox
