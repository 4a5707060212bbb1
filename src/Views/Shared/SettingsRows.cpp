/*
 * Builds the parts of a settings screen: section cards, dividers, and rows with a switch, a picker
 * or an action. The add functions append a row to the caller's layout, connect the control to a
 * callback and return the control. State flows back the other way through the show functions,
 * which set a control with its signals blocked, so that displaying a stored value does not report
 * it as a user's choice.
 */
#include "Views/Shared/SettingsRows.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/ThemedComboBox.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr double cardRadius = 8;
constexpr FontSpec rowFont{11};

// Returns the row's layout and hands back its widget through owner, so the caller can parent its
// control to it. The stretch after the title pushes whatever is added next to the right edge.
QHBoxLayout* titledRow(QBoxLayout& rows, const QString& title, QWidget*& owner) {
    owner = new QWidget;
    owner->setObjectName(QStringLiteral("SettingsRow"));
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(settingsText(title, rowFont, SystemColors::primary(), owner));
    row->addStretch(1);
    rows.addWidget(owner);
    return row;
}

class SettingsDividerLine final : public QWidget {
  public:
    SettingsDividerLine(double opacity, QWidget* parent) : QWidget(parent), opacity_(opacity) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The caller's opacity scales a base of 0.15, so 0.5 gives 0.075. The colour is resolved
        // at each paint and so follows the appearance.
        painter.fillRect(rect(), resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.15 * opacity_));
    }

  private:
    double opacity_;
};

}  // namespace

QWidget* settingsDivider(double opacity, int margin, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QStringLiteral("SettingsDivider"));
    auto* stack = new QVBoxLayout(frame);
    // The margin goes above and below the line: a margin of 4 makes the divider 4 + 1 + 4 = 9
    // points high.
    stack->setContentsMargins(0, margin, 0, margin);
    stack->addWidget(new SettingsDividerLine(opacity, frame));
    return frame;
}

SettingsSectionCard::SettingsSectionCard(const std::string& title, const std::string& symbol, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SettingsSection"));
    // Screen readers get the title as written; only the visible heading below is put in capitals.
    setAccessibleName(QString::fromStdString(title));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 18, 0);
    header->setSpacing(6);
    auto* icon = new SymbolView(symbol, {10, FontWeight::medium}, SystemColors::primary(), 0.45, this);
    auto* iconFrame = new QWidget(this);
    // A fixed width with the symbol centred in it lets headings start at the same place in every
    // card, however wide their symbols are.
    iconFrame->setFixedWidth(14);
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(icon, 0, Qt::AlignCenter);
    header->addWidget(iconFrame);
    auto* heading = settingsText(QString::fromStdString(title).toUpper(), {10, FontWeight::semibold, FontDesign::standard,
                                                                          false, 0.6},
                                 SystemColors::primary(), this);
    heading->setOpacity(0.55);
    heading->setObjectName(QStringLiteral("SettingsSectionTitle"));
    header->addWidget(heading);
    header->addStretch(1);
    stack->addLayout(header);

    auto* margin = new QHBoxLayout;
    margin->setContentsMargins(12, 0, 12, 0);
    card_ = new TintedPlate({SystemColors::primary(), 0.04, cardRadius}, this);
    card_->setObjectName(QStringLiteral("SettingsSectionCard"));
    rows_ = new QVBoxLayout(card_);
    rows_->setContentsMargins(12, 11, 12, 11);
    rows_->setSpacing(9);
    ContainerBorder::attach(*card_, cardRadius, withOpacity(SystemColors::secondary(), 0.25), 1);
    margin->addWidget(card_);
    stack->addLayout(margin);
}

// The button draws no text of its own. Its label is made of child widgets in label_, which callers
// fill, and the accessible name has to be given separately because no button text is set.
SettingsPlainButton::SettingsPlainButton(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    label_ = new QHBoxLayout(this);
    label_->setContentsMargins(0, 1, 0, 1);
    label_->setSpacing(3);
}

QSize SettingsPlainButton::sizeHint() const { return label_->sizeHint(); }

void SettingsPlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The only painting the button does itself; the children draw the rest.
    paintFocusRingIfFocused(painter, *this, 4);
}

void SettingsPlainButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Faded while disabled; the children's own colours stay.
        if (isEnabled()) {
            // Setting another effect, or null, deletes the installed one, so repeated changes
            // leave none behind.
            setGraphicsEffect(nullptr);
        } else {
            auto* fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.4);
            setGraphicsEffect(fade);
        }
    }
    QAbstractButton::changeEvent(event);
}

TokenLabel* settingsText(const QString& text, const FontSpec& font, const Color& color, QWidget* parent, bool wraps) {
    auto* label = new TokenLabel(color, parent);
    label->setText(text);
    label->setWordWrap(wraps);
    // Clicks pass through the label to the widget under it. Without this, the text inside a
    // SettingsPlainButton could take the mouse events meant for the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setScaledFont(*label, font);
    return label;
}

SwitchToggle* addToggleRow(QBoxLayout& rows, const QString& title, std::function<void(bool)> onToggle) {
    QWidget* owner = nullptr;
    QHBoxLayout* row = titledRow(rows, title, owner);
    auto* toggle = new SwitchToggle(owner);
    toggle->setAccessibleName(title);
    row->addWidget(toggle);
    // The toggle is also the connection's context, so the callback is dropped along with it. An
    // empty callback is allowed and does nothing.
    QObject::connect(toggle, &SwitchToggle::toggled, toggle, [onToggle = std::move(onToggle)](bool on) {
        if (onToggle) onToggle(on);
    });
    return toggle;
}

QComboBox* addPickerRow(QBoxLayout& rows, const QString& title, const std::vector<QString>& options,
                        std::function<void(int)> onPick) {
    QWidget* owner = nullptr;
    QHBoxLayout* row = titledRow(rows, title, owner);
    auto* picker = new ThemedComboBox(owner);
    picker->setAccessibleName(title);
    picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    picker->setFocusPolicy(Qt::StrongFocus);
    setScaledFont(*picker, rowFont);
    for (const QString& option : options) picker->addItem(option);
    row->addWidget(picker);
    // activated comes only from a user's choice, not from setting the index in code, and also when
    // the current option is picked again. The callback may therefore get an index that is already
    // in use.
    QObject::connect(picker, &QComboBox::activated, picker, [onPick = std::move(onPick)](int index) {
        if (onPick && index >= 0) onPick(index);
    });
    return picker;
}

QComboBox* addIntervalRow(QBoxLayout& rows, const QString& title, const IntervalOptions& options,
                          std::function<void(double)> onPick) {
    std::vector<QString> labels;
    for (const auto& option : options) labels.push_back(QString::fromStdString(option.second));
    // The options are captured by reference, so the list must outlive the picker and keep its
    // order. Picking index 1 hands on the first member of the second pair; addPickerRow() has
    // already dropped negative indexes.
    return addPickerRow(rows, title, labels, [&options, onPick = std::move(onPick)](int index) {
        if (onPick) onPick(options[static_cast<std::size_t>(index)].first);
    });
}

void showInterval(QComboBox& picker, const IntervalOptions& options, double value) {
    // Stays -1 when no option equals the value exactly, which leaves the picker without a
    // selection. If a value occurs twice, the later option wins.
    int index = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].first == value) index = static_cast<int>(i);
    }
    showSelected(picker, index);
}

SettingsPlainButton* settingsSymbolButton(const QString& text, const std::string& symbol, const FontSpec& font,
                                          const Color& color, QWidget* parent) {
    auto* button = new SettingsPlainButton(text, parent);
    button->label().setSpacing(4);
    // An empty symbol name leaves the icon out, and the button then holds the text alone.
    if (!symbol.empty()) button->label().addWidget(new SymbolView(symbol, {10}, color, 1, button));
    button->label().addWidget(settingsText(text, font, color, button));
    return button;
}

SettingsPlainButton* addActionRow(QBoxLayout& rows, const QString& title, const QString& action,
                                  const std::string& symbol, const QString& accessibleName, std::function<void()> onClick) {
    // The whole row is one button, so a click on the title acts like a click on the action text.
    auto* button = new SettingsPlainButton(accessibleName);
    button->label().addWidget(settingsText(title, rowFont, SystemColors::primary(), button));
    button->label().addStretch(1);
    button->label().addWidget(settingsText(action, rowFont, SystemColors::accent(), button));
    button->label().addWidget(new SymbolView(symbol, {10}, SystemColors::accent(), 1, button));
    QObject::connect(button, &SettingsPlainButton::clicked, button, [onClick = std::move(onClick)] {
        if (onClick) onClick();
    });
    rows.addWidget(button);
    return button;
}

void showChecked(SwitchToggle& toggle, bool checked) {
    if (toggle.isChecked() == checked) return;
    // Without the blocker, setChecked() would emit toggled and run the callback from
    // addToggleRow() as if the user had flipped the switch.
    const QSignalBlocker quiet(toggle);
    toggle.setChecked(checked);
    // Listeners heard nothing of the change, so the repaint is asked for directly.
    toggle.update();
}

void showSelected(QComboBox& picker, int index) {
    if (picker.currentIndex() == index) return;
    const QSignalBlocker quiet(picker);
    // An index of -1 clears the selection. Listeners to index changes are not told, as the blocker
    // lasts until the function returns.
    picker.setCurrentIndex(index);
}

}  // namespace pelmox
