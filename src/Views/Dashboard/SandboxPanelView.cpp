/*
 * Builds the side panel that edits a shared SandboxConfig. A control does not update the others
 * itself: its signal calls edit, the config reports the new values to the subscription, and apply
 * receives them on the GUI thread. apply rebuilds the sections when a different set of controls is
 * needed, then runs the refreshers, small functions that write the values into the widgets.
 * Sections and refreshers are made and dropped together, because the refreshers hold plain
 * pointers to widgets inside the sections.
 */
#include "Views/Dashboard/SandboxPanelView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "Models/CachedFormatters.h"
#include "Models/Settings/TextScaleStore.h"
#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/ThemedComboBox.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Values = SandboxConfig::Values;

// QSlider holds integers, so every slider runs from 0 to 1000 and is scaled to its own range. One
// step is 0.1 for a range of 0 to 100, and 2 for 0 to 2000.
constexpr int sliderSteps = 1000;

// White-based tints in the dark scheme, black-based otherwise.
Color tint(const char* name, double lightAlpha, double darkAlpha) {
    return Color(name, RGBAColor{0, 0, 0, lightAlpha}, RGBAColor{1, 1, 1, darkAlpha});
}
const Color& background() {
    static const Color color("sandboxPanelBackground", RGBAColor{0.93, 0.94, 0.96, 1}, RGBAColor{0.06, 0.07, 0.09, 1});
    return color;
}
const Color& hairline() {
    static const Color color = tint("sandboxPanelLine", 0.08, 0.08);
    return color;
}

// A section's card: a faint rounded fill.
class SandboxCard final : public QWidget {
  public:
    explicit SandboxCard(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("SandboxCard")); }

  protected:
    void paintEvent(QPaintEvent*) override {
        // One token shared by all cards; only its resolved colour depends on the widget, so that
        // is looked up at each paint.
        static const Color fill = tint("sandboxCardFill", 0.03, 0.04);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, resolvedColor(fill, appearanceOf(*this)));
    }
};

// A peripheral's checkbox: its symbol in the secondary colour of the appearance it is shown in.
class DeviceToggle final : public QCheckBox {
  public:
    // Keeps the symbol pointer without copying the text, so it must outlive the checkbox. The
    // callers pass string literals.
    DeviceToggle(const QString& title, const char* symbol, QWidget* parent) : QCheckBox(title, parent), symbol_(symbol) {
        setIconSize(QSize(12, 12));
        refreshIcon();
    }

  protected:
    void changeEvent(QEvent* event) override {
        // The icon is a pixmap with its colour already drawn in, so a new palette needs a new
        // pixmap.
        if (event->type() == QEvent::PaletteChange) refreshIcon();
        QCheckBox::changeEvent(event);
    }

  private:
    void refreshIcon() {
        setIcon(QIcon(symbolPixmap(symbol_, resolvedColor(SystemColors::secondary(), appearanceOf(*this)), 12)));
    }

    const char* symbol_;
};

template <typename Enum, std::size_t N>
std::vector<QString> labelsOf(const std::array<Enum, N>& options, std::string_view (*label)(Enum)) {
    std::vector<QString> labels;
    // A string_view need not end in a null character, so its size is passed along.
    for (Enum option : options) labels.push_back(QString::fromUtf8(label(option).data(), static_cast<qsizetype>(label(option).size())));
    return labels;
}

// A value missing from the list gives N, one past the last valid index, so each list needs every
// value the config can hold.
template <typename Enum, std::size_t N>
int indexOf(const std::array<Enum, N>& options, Enum value) {
    return static_cast<int>(std::find(options.begin(), options.end(), value) - options.begin());
}

// The order of these lists is the order of the picker entries, and a picker index is used directly
// as an index into the same list. Reordering a list is harmless; a new enum value must be added
// here to be selectable.
constexpr std::array powerSources{SandboxPowerSource::battery, SandboxPowerSource::acCharging, SandboxPowerSource::acFull,
                                  SandboxPowerSource::acOnHold, SandboxPowerSource::acSupplementing};
constexpr std::array connections{ConnectionType::magsafe3, ConnectionType::thunderbolt5, ConnectionType::thunderbolt4,
                                 ConnectionType::thunderbolt3, ConnectionType::usbCPD, ConnectionType::usbC};
constexpr std::array loads{SandboxLoadPreset::idle, SandboxLoadPreset::light, SandboxLoadPreset::medium,
                           SandboxLoadPreset::heavy, SandboxLoadPreset::extreme};
constexpr std::array thermals{SandboxThermalState::nominal, SandboxThermalState::fair, SandboxThermalState::serious,
                              SandboxThermalState::critical};
constexpr std::array models{MacModel::macBookPro, MacModel::macBookAir, MacModel::macStudio,
                            MacModel::macPro,     MacModel::macMini,    MacModel::iMac};

// Thin wrappers with one exact signature each, which labelsOf can take as a plain function
// pointer.
std::string_view powerSourceLabel(SandboxPowerSource value) { return rawValue(value); }
std::string_view connectionLabel(ConnectionType value) { return rawValue(value); }
std::string_view loadLabel(SandboxLoadPreset value) { return rawValue(value); }
std::string_view thermalLabel(SandboxThermalState value) { return rawValue(value); }
std::string_view modelLabel(MacModel value) { return displayName(value); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SandboxPanelView::SandboxPanelView(std::shared_ptr<SandboxConfig> config, QWidget* parent)
    : QWidget(parent), config_(std::move(config)) {
    setObjectName(QStringLiteral("DashboardSandboxPanel"));
    TextScaleStore& textScale = TextScaleStore::shared();
    setFixedWidth(panelWidth(textScale.multiplier.get()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scroll area, viewport and content stay unfilled so that the background drawn in paintEvent
    // shows through.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SandboxPanelContent"));
    stack_ = new QVBoxLayout(content);
    stack_->setContentsMargins(12, 12, 12, 12);
    stack_->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->addWidget(new SymbolView("flask", {12, FontWeight::semibold}, ThemeColors::orange(), 1, content));
    auto* title = new TokenLabel(ThemeColors::orange(), content);
    title->setText(QStringLiteral("SANDBOX"));
    setScaledFont(*title, {11, FontWeight::bold, FontDesign::standard, false, 1.5});
    header->addWidget(title);
    header->addStretch(1);
    switch_ = new SwitchToggle(content);
    switch_->setObjectName(QStringLiteral("SandboxEnabledSwitch"));
    switch_->setAccessibleName(QStringLiteral("Sandbox"));
    // toggled also fires when code calls setChecked, which is why apply blocks the switch's
    // signals.
    connect(switch_, &QAbstractButton::toggled, this, [this](bool on) { edit([on](Values& v) { v.enabled = on; }); });
    header->addWidget(switch_);
    stack_->addLayout(header);
    // Stays the last entry of the stack; sections are inserted just ahead of it.
    stack_->addStretch(1);
    scroll_->setWidget(content);
    // Has to follow setWidget, which turns this property on for the widget it takes over.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll_);

    shape_ = {};
    // Fills the panel from the present values; the subscription below serves later changes.
    apply(config_->values());
    observers_.push_back(config_->subscribe([this](const Values& values) {
        // Captures a copy of the values, so the call does not depend on the reference still being
        // valid when it runs on the GUI thread.
        runOnGuiThread(this, [this, values] { apply(values); });
    }));
    observers_.push_back(observeOnGuiThread(textScale.multiplier, this,
                                            [this](double multiplier) { setFixedWidth(panelWidth(multiplier)); }));
}

// The callbacks capture this, so the subscriptions end before any member is destroyed.
SandboxPanelView::~SandboxPanelView() { observers_.clear(); }

// The width follows the text scale up to 1.5 and then stops: 1.0 gives 210, 1.25 gives 262.5 and
// rounds to 263, and 2.0 gives 315.
int SandboxPanelView::panelWidth(double multiplier) {
    return static_cast<int>(std::lround(210 * std::min(multiplier, 1.5)));
}

// Returns the headings as shown, so in capitals, such as "POWER SOURCE". They are found by the
// object name that section() sets.
QStringList SandboxPanelView::sectionTitles() const {
    QStringList titles;
    for (QWidget* section : sections_) {
        if (auto* title = section->findChild<TokenLabel*>(QStringLiteral("SandboxSectionTitle"))) {
            titles.push_back(title->text());
        }
    }
    return titles;
}

void SandboxPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = appearanceOf(*this);
    painter.fillRect(rect(), resolvedColor(background(), appearance));
    // A line one pixel wide along the left edge, drawn over the background.
    painter.fillRect(QRect(0, 0, 1, height()), resolvedColor(hairline(), appearance));
}

// Collects just the values that decide which controls exist. Moving the charge from 40 to 60
// leaves the shape alone, while ticking Monitor changes it because a name field has to appear. A
// new control that depends on a value needs that value here, or it will not appear when the value
// changes.
SandboxPanelView::Shape SandboxPanelView::shapeOf(const Values& values) {
    return {values.enabled, values.externalMonitor, values.dock, values.wattageOverride.has_value()};
}

// Touches no widget; the panel changes only when the new values come back through the
// subscription.
void SandboxPanelView::edit(const std::function<void(Values&)>& change) { config_->update(change); }

void SandboxPanelView::apply(const Values& values) {
    {
        // Without the blocker, showing a published value would count as a user's change and start
        // another edit.
        const QSignalBlocker blocker(switch_);
        switch_->setChecked(values.enabled);
    }
    const Shape shape = shapeOf(values);
    if (shape != shape_ || (shape.enabled && sections_.empty())) {
        // Stored before the rebuild because manualWattage reads shape_ to decide whether to add
        // its slider.
        shape_ = shape;
        rebuildSections(values);
    }
    // Runs after a rebuild as well, since new controls are created without their values. The
    // refreshers must not set off an edit: a rebuild started from inside this loop would clear the
    // list being walked.
    for (const auto& refresh : refreshers_) refresh(values);
}

void SandboxPanelView::rebuildSections(const Values& values) {
    // A control may be running the edit that got here: the old sections go after it returns.
    for (QWidget* section : sections_) {
        // Hidden at once, so the old sections take no room beside the new ones while they wait for
        // deletion.
        section->hide();
        section->deleteLater();
    }
    sections_.clear();
    // These functions point into the old sections and must go before the next apply, also when the
    // sandbox is switched off and nothing new is built.
    refreshers_.clear();
    if (!values.enabled) return;
    // Serves as the first parent of the controls built below; adding them to a card's layout moves
    // them into that card, so they are deleted with their section.
    QWidget* content = scroll_->widget();
    const auto add = [&](const QString& title, const std::function<void(QVBoxLayout&)>& fill) {
        QWidget* built = section(title, content, fill);
        // The last index belongs to the stretch, even while old sections are still in the layout.
        // On the first build the stack holds header and stretch, so the first section goes in at 1
        // and the next at 2.
        stack_->insertWidget(stack_->count() - 1, built);
        sections_.push_back(built);
    };
    add(QStringLiteral("Power Source"), [&](QVBoxLayout& layout) {
        layout.addWidget(compactPicker(
            content, labelsOf(powerSources, powerSourceLabel),
            [](const Values& v) { return indexOf(powerSources, v.powerSource); },
            [](Values& v, int index) { v.powerSource = powerSources[static_cast<std::size_t>(index)]; }));
        layout.addWidget(compactPicker(
            content, labelsOf(connections, connectionLabel),
            [](const Values& v) { return indexOf(connections, v.connectionType); },
            [](Values& v, int index) { v.connectionType = connections[static_cast<std::size_t>(index)]; }));
        // Whole watts: the middle position, 500, stands for 5 + 235 × 0.5 = 122.5 and is stored as
        // 122.
        layout.addWidget(labeledSlider(
            content, QStringLiteral("Adapter"), 5, 240, QStringLiteral("W"), true,
            [](const Values& v) { return static_cast<double>(v.adapterWatts); },
            [](Values& v, double value) { v.adapterWatts = static_cast<std::int64_t>(value); }));
    });
    // Charge, health and temperature keep their fractions in the config, although the figure
    // beside the slider is printed without decimals. Cycles are stored as an integer.
    add(QStringLiteral("Battery"), [&](QVBoxLayout& layout) {
        layout.addWidget(labeledSlider(
            content, QStringLiteral("Charge"), 0, 100, QStringLiteral("%"), false,
            [](const Values& v) { return v.batteryPercentage; }, [](Values& v, double value) { v.batteryPercentage = value; }));
        layout.addWidget(labeledSlider(
            content, QStringLiteral("Health"), 50, 100, QStringLiteral("%"), false,
            [](const Values& v) { return v.batteryHealth; }, [](Values& v, double value) { v.batteryHealth = value; }));
        layout.addWidget(labeledSlider(
            content, QStringLiteral("Cycles"), 0, 2000, QString(), true,
            [](const Values& v) { return static_cast<double>(v.cycleCount); },
            [](Values& v, double value) { v.cycleCount = static_cast<std::int64_t>(value); }));
        layout.addWidget(labeledSlider(
            content, QStringLiteral("Temp"), 15, 55, QStringLiteral("\u00b0C"), false,
            [](const Values& v) { return v.temperature; }, [](Values& v, double value) { v.temperature = value; }));
    });
    add(QStringLiteral("System Load"), [&](QVBoxLayout& layout) {
        layout.addWidget(compactPicker(
            content, labelsOf(loads, loadLabel), [](const Values& v) { return indexOf(loads, v.systemLoad); },
            [](Values& v, int index) { v.systemLoad = loads[static_cast<std::size_t>(index)]; }));
        layout.addWidget(loadSummary(content));
    });
    add(QStringLiteral("Thermal"), [&](QVBoxLayout& layout) {
        layout.addWidget(compactPicker(
            content, labelsOf(thermals, thermalLabel), [](const Values& v) { return indexOf(thermals, v.thermalState); },
            [](Values& v, int index) { v.thermalState = thermals[static_cast<std::size_t>(index)]; }));
    });
    add(QStringLiteral("Mac Model"), [&](QVBoxLayout& layout) {
        layout.addWidget(compactPicker(
            content, labelsOf(models, modelLabel), [](const Values& v) { return indexOf(models, v.macModel); },
            [](Values& v, int index) { v.macModel = models[static_cast<std::size_t>(index)]; }));
    });
    add(QStringLiteral("Devices"), [&](QVBoxLayout& layout) {
        layout.addWidget(deviceToggle(content, QStringLiteral("Monitor"), "display", &Values::externalMonitor));
        // The name field exists only while its device is ticked. Both flags belong to the shape,
        // so ticking one leads back here.
        if (values.externalMonitor) layout.addWidget(nameField(content, &Values::monitorName));
        layout.addWidget(deviceToggle(content, QStringLiteral("Dock / Hub"), "cable.connector.horizontal", &Values::dock));
        if (values.dock) layout.addWidget(nameField(content, &Values::dockName));
        layout.addWidget(deviceToggle(content, QStringLiteral("Keyboard"), "keyboard", &Values::keyboard));
        layout.addWidget(deviceToggle(content, QStringLiteral("Mouse"), "computermouse", &Values::mouse));
        layout.addWidget(deviceToggle(content, QStringLiteral("External Drive"), "externaldrive", &Values::externalDrive));
        layout.addWidget(deviceToggle(content, QStringLiteral("Webcam"), "camera", &Values::webcam));
        layout.addWidget(deviceToggle(content, QStringLiteral("Ethernet"), "network", &Values::networkAdapter));
    });
    add(QStringLiteral("Advanced"), [&](QVBoxLayout& layout) { manualWattage(content, layout); });
    // Widgets created under a parent that is already visible start hidden, so each section is
    // shown explicitly.
    for (QWidget* built : sections_) built->show();
}

QWidget* SandboxPanelView::section(const QString& title, QWidget* parent,
                                   const std::function<void(QVBoxLayout&)>& fill) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("SandboxSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* heading = new TokenLabel(SystemColors::secondary(), section);
    heading->setObjectName(QStringLiteral("SandboxSectionTitle"));
    heading->setText(title.toUpper());
    setScaledFont(*heading, {9, FontWeight::semibold, FontDesign::standard, false, 1});
    column->addWidget(heading);
    auto* card = new SandboxCard(section);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(8, 8, 8, 8);
    inner->setSpacing(5);
    // Runs right here, before section() returns, so the callers' lambdas may capture local
    // variables by reference.
    fill(*inner);
    ContainerBorder::attach(*card, 6, hairline(), 1);
    column->addWidget(card);
    return section;
}

// Builds a drop-down that knows only indices; read and write translate between an index and the
// field. Both are captured by value, as they are used long after this call.
QWidget* SandboxPanelView::compactPicker(QWidget* parent, const std::vector<QString>& labels,
                                         std::function<int(const Values&)> read,
                                         std::function<void(Values&, int)> write) {
    auto* picker = new ThemedComboBox(parent);
    picker->setObjectName(QStringLiteral("SandboxPicker"));
    for (const QString& label : labels) picker->addItem(label);
    setScaledFont(*picker, {11});
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated reports a choice made by the user, not a setCurrentIndex from code.
    connect(picker, &QComboBox::activated, this, [this, write](int index) {
        // Refers to the handler's own write, so the change has to run before edit returns.
        edit([&write, index](Values& v) { write(v, index); });
    });
    refreshers_.push_back([picker, read](const Values& v) {
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(read(v));
    });
    return picker;
}

// Builds a caption, a figure and a slider for one number. minimum and maximum must differ, because
// the refresher divides by their distance.
QWidget* SandboxPanelView::labeledSlider(QWidget* parent, const QString& label, double minimum, double maximum,
                                         const QString& unit, bool whole, std::function<double(const Values&)> read,
                                         std::function<void(Values&, double)> write) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("SandboxSlider"));
    box->setAccessibleName(label);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    auto* caption = new TokenLabel(SystemColors::secondary(), box);
    caption->setText(label);
    setScaledFont(*caption, {9});
    line->addWidget(caption);
    line->addStretch(1);
    auto* value = new TokenLabel(SystemColors::primary(), box);
    value->setObjectName(QStringLiteral("SandboxSliderValue"));
    setScaledFont(*value, {9, FontWeight::medium, FontDesign::monospaced});
    line->addWidget(value);
    column->addLayout(line);
    auto* slider = new QSlider(Qt::Horizontal, box);
    slider->setObjectName(QStringLiteral("SandboxSliderControl"));
    slider->setAccessibleName(label);
    slider->setRange(0, sliderSteps);
    column->addWidget(slider);
    connect(slider, &QSlider::valueChanged, this, [this, minimum, maximum, whole, write](int position) {
        // Maps the position linearly onto the range. For 15 to 55, position 250 gives 15 + 40 ×
        // 0.25 = 25.
        double stored = minimum + (maximum - minimum) * position / sliderSteps;
        // The integer fields keep whole numbers only, cut toward zero.
        if (whole) stored = std::trunc(stored);
        edit([&write, stored](Values& v) { write(v, stored); });
    });
    refreshers_.push_back([slider, value, read, minimum, maximum, unit](const Values& v) {
        const double current = read(v);
        // The C library's printf, as the value's format asks (34.5 prints as 34).
        char digits[32];
        std::snprintf(digits, sizeof digits, "%.0f", current);
        value->setText(QString::fromLatin1(digits) + unit);
        // While the user holds the handle only the figure is updated. Adapter position 500 is
        // stored as 122, which maps back to 498, so setting it here would pull the handle away
        // from the pointer.
        if (slider->isSliderDown()) return;
        const QSignalBlocker blocker(slider);
        // A value outside the range puts the handle at the nearer end while the figure still shows
        // the real value: a health of 30 on the scale of 50 to 100 gives position 0 and "30%".
        const double fraction = std::clamp((current - minimum) / (maximum - minimum), 0.0, 1.0);
        slider->setValue(static_cast<int>(std::lround(fraction * sliderSteps)));
    });
    return box;
}

// The pointer to member names the flag, so one builder serves every device and both lambdas use
// the same field.
QWidget* SandboxPanelView::deviceToggle(QWidget* parent, const QString& title, const char* icon,
                                        bool Values::* field) {
    auto* toggle = new DeviceToggle(title, icon, parent);
    toggle->setObjectName(QStringLiteral("SandboxDeviceToggle"));
    setScaledFont(*toggle, {10});
    connect(toggle, &QCheckBox::toggled, this, [this, field](bool on) { edit([field, on](Values& v) { v.*field = on; }); });
    refreshers_.push_back([toggle, field](const Values& v) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(v.*field);
    });
    return toggle;
}

QWidget* SandboxPanelView::nameField(QWidget* parent, std::string Values::* field) {
    auto* name = new QLineEdit(parent);
    name->setObjectName(QStringLiteral("SandboxNameField"));
    name->setPlaceholderText(QStringLiteral("Name"));
    setScaledFont(*name, {10});
    // textEdited fires for the user's typing, not for setText.
    connect(name, &QLineEdit::textEdited, this, [this, field](const QString& text) {
        edit([field, text = text.toStdString()](Values& v) { v.*field = text; });
    });
    refreshers_.push_back([name, field](const Values& v) {
        const QString text = fromStd(v.*field);
        // After each keystroke the same text comes back from the config. Setting it again would
        // move the cursor to the end, which would disturb typing in the middle of a name.
        if (name->text() == text) return;
        const QSignalBlocker blocker(name);
        name->setText(text);
    });
    return name;
}

QWidget* SandboxPanelView::loadSummary(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* draw = new TokenLabel(SystemColors::secondary(), row);
    draw->setObjectName(QStringLiteral("SandboxLoadDraw"));
    setScaledFont(*draw, {9});
    line->addWidget(draw);
    line->addStretch(1);
    auto* net = new TokenLabel(ThemeColors::blue(), row);
    net->setObjectName(QStringLiteral("SandboxNetWattage"));
    setScaledFont(*net, {9, FontWeight::medium, FontDesign::monospaced});
    line->addWidget(net);
    // The draw depends on the chosen load alone, while the net figure comes from
    // effectiveWattage() and is worked out again at every refresh.
    refreshers_.push_back([draw, net](const Values& v) {
        draw->setText(QStringLiteral("~") + fromStd(CachedFormatters::wattageCompact(baseWattage(v.systemLoad), 0, false)) +
                      QStringLiteral(" draw"));
        const double effective = v.effectiveWattage();
        net->setText(QStringLiteral("Net ") + fromStd(CachedFormatters::wattageCompact(effective, 1, true)));
        // Zero counts as non-negative and is blue; -12.5 is orange.
        net->setColor(effective >= 0 ? ThemeColors::blue() : ThemeColors::orange());
    });
    return row;
}

// Adds its widgets to the layout itself because there may be two of them, the checkbox and the
// slider. Ticking the box changes the shape, so the section is rebuilt and this checkbox is
// replaced by a new one.
QWidget* SandboxPanelView::manualWattage(QWidget* parent, QVBoxLayout& layout) {
    auto* toggle = new QCheckBox(QStringLiteral("Manual wattage"), parent);
    toggle->setObjectName(QStringLiteral("SandboxManualWattage"));
    setScaledFont(*toggle, {10});
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) {
        edit([on](Values& v) {
            // Seeded with the figure shown now, so the net figure does not jump.
            if (on) {
                // Cleared first, so that no earlier override can enter the figure computed in the
                // next statement.
                v.wattageOverride.reset();
                v.wattageOverride = v.effectiveWattage();
            } else {
                v.wattageOverride.reset();
            }
        });
    });
    refreshers_.push_back([toggle](const Values& v) {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(v.wattageOverride.has_value());
    });
    layout.addWidget(toggle);
    // The slider exists only while an override is set. Its scale is centred on zero: position 500
    // is 0 W and position 300 is -40 W.
    if (shape_.manualWattage) {
        layout.addWidget(labeledSlider(
            parent, QStringLiteral("Wattage"), -100, 100, QStringLiteral("W"), false,
            [](const Values& v) { return v.wattageOverride.value_or(0); },
            [](Values& v, double value) { v.wattageOverride = value; }));
    }
    return toggle;
}

}  // namespace pelmox
