#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include "Models/RawValueEnum.h"
#include "Platform/Values/Color.h"
#include "ViewModels/Drawing/ScaledFont.h"
#include "ViewModels/Settings/SettingsSectionPlan.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace pelmox {

class SwitchToggle;
class TokenLabel;

// The building blocks every section of the settings panel is made of. Texts follow the text
// scale; every control takes keyboard focus and shows it.

// A titled card: the symbol and the upper-cased title over a rounded, faintly filled card (with
// the optional container border) that holds the section's rows, 9 pt apart.
class SettingsSectionCard final : public QWidget {
  public:
    SettingsSectionCard(const std::string& title, const std::string& symbol, QWidget* parent = nullptr);
    QVBoxLayout& rows() const { return *rows_; }
    QWidget& card() const { return *card_; }

  private:
    QWidget* card_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

// A button that draws no plate: its label is whatever its own layout holds (texts and symbols,
// which let clicks through). Shows the focus ring, and is drawn faded while disabled.
class SettingsPlainButton final : public QAbstractButton {
  public:
    explicit SettingsPlainButton(const QString& accessibleName, QWidget* parent = nullptr);
    QHBoxLayout& label() const { return *label_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QHBoxLayout* label_ = nullptr;
};

// A hairline across the row in the primary colour at `opacity` (times the standard divider's
// faintness), with `margin` points above and below.
QWidget* settingsDivider(double opacity, int margin, QWidget* parent = nullptr);

// A plain-text label in `font` and `color`, wrapping when `wraps`.
TokenLabel* settingsText(const QString& text, const FontSpec& font, const Color& color, QWidget* parent,
                         bool wraps = false);

// "title ........ [switch]": the switch row. `onToggle` runs after a person's change only.
SwitchToggle* addToggleRow(QBoxLayout& rows, const QString& title, std::function<void(bool)> onToggle);

// "title ........ [menu]": the picker row over `options` (label, value index). `onPick` gets the
// chosen option's index after a person's choice only.
QComboBox* addPickerRow(QBoxLayout& rows, const QString& title, const std::vector<QString>& options,
                        std::function<void(int)> onPick);

// "[symbol] text" as one plain button: the symbol at 10 pt, the text in `font`, both in
// `color`, 4 pt apart; the button is named after the text. No symbol when `symbol` is empty.
SettingsPlainButton* settingsSymbolButton(const QString& text, const std::string& symbol, const FontSpec& font,
                                          const Color& color, QWidget* parent = nullptr);

// The picker row over interval options (value, label): `onPick` gets the chosen value.
QComboBox* addIntervalRow(QBoxLayout& rows, const QString& title, const IntervalOptions& options,
                          std::function<void(double)> onPick);
// Shows the option of `value`; none for a value the options do not hold.
void showInterval(QComboBox& picker, const IntervalOptions& options, double value);

// "title ........ action [symbol]" as one plain button, the action and symbol in the accent colour.
SettingsPlainButton* addActionRow(QBoxLayout& rows, const QString& title, const QString& action,
                                  const std::string& symbol, const QString& accessibleName, std::function<void()> onClick);

// The options of an enumeration picker: every case's raw value, in declaration order.
template <typename E>
std::vector<QString> enumOptionLabels() {
    std::vector<QString> labels;
    for (const auto& [value, raw] : RawValues<E>::table) {
        labels.push_back(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())));
    }
    return labels;
}

template <typename E>
int enumOptionIndex(E value) {
    const auto cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] == value) return static_cast<int>(i);
    }
    return -1;
}

// Sets what the row shows without counting as a person's change.
void showChecked(SwitchToggle& toggle, bool checked);
void showSelected(QComboBox& picker, int index);

}  // namespace pelmox
