/*
 * Builds the dashboard's centred row of controls and keeps it in step with the settings. Clicks go
 * straight to the content model, which toggles the sandbox or opens the settings; the toolbar
 * keeps no such state itself. In the other direction, observers bring changes of developer mode,
 * of the sandbox's values and of the settings to the widgets. The buttons paint themselves from
 * colour tokens that are resolved for the widget's appearance at each paint. The click handlers
 * hold the content model by reference, so it must live as long as the toolbar can be clicked.
 */
#include "Views/Dashboard/DashboardToolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "Models/Settings/DevMode.h"
#include "Models/Settings/LiveSettings.h"
#include "Models/Settings/SandboxConfig.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Dashboard/DashboardTheme.h"
#include "Views/Dashboard/DashboardEnvironment.h"
#include "Views/Dashboard/LayoutPresetMenu.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/ContainerBorder.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/PointingHandCursor.h"
#include "Views/Shared/TimeScaleSelector.h"

namespace pelmox {
namespace {

namespace Chrome = DashboardChrome;

// One height for the square buttons and the time selector, so that the row lines up.
int toolbarControlHeight() { return static_cast<int>(Chrome::controlHeight); }

// The border's colour is the secondary colour at 35 %, as a token of its own.
Color controlBorderColor() {
    // Both variants are copies, so the shared token stays as it is. The factor multiplies the
    // alpha each one already has: at 0.35, an alpha of 1.0 becomes 0.35 and one of 0.5 becomes
    // 0.175.
    const Color& secondary = SystemColors::secondary();
    RGBAColor light = secondary.light();
    RGBAColor dark = secondary.dark();
    light.alpha *= Chrome::controlBorderOpacity;
    dark.alpha *= Chrome::controlBorderOpacity;
    return Color("dashboardControlBorder", light, dark);
}

// Every control of the toolbar rings itself alike: 1 point inside its border.
FocusRingStyle toolbarFocusRing() {
    return {.width = 1.5, .opacity = 0.8, .inset = 1, .cornerRadius = Chrome::controlBorderRadius};
}

}  // namespace

DashboardToolbarButton::DashboardToolbarButton(std::string symbol, const QString& accessibleName, const QString& help,
                                               QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), tint_(SystemColors::primary()) {
    // The button shows a symbol and no text, so a screen reader has only this name to read.
    setAccessibleName(accessibleName);
    setToolTip(help);
    // Reached by Tab as well as by a click; the ring in paintEvent() depends on the focus.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScaledFont(*this, Chrome::toolbarSymbolFont);
    pointingHandCursor(*this);
}

void DashboardToolbarButton::setTint(Color tint) {
    // Observers may send the tint already shown; that costs no repaint.
    if (tint == tint_) return;
    tint_ = std::move(tint);
    update();
}

QSize DashboardToolbarButton::sizeHint() const { return {toolbarControlHeight(), toolbarControlHeight()}; }

void DashboardToolbarButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // While pressed, a rounded plate in the primary colour at 12 % lies under the symbol, so it
    // has to be filled first.
    if (isDown()) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), Chrome::controlBorderRadius, Chrome::controlBorderRadius);
        painter.fillPath(plate, resolvedColor(SystemColors::primary(), appearance, 0.12));
    }
    // The symbol as large as the scaled 13-point font asks, centred.
    const double side = font().pixelSize();
    const QRectF box(QPointF(width() / 2.0 - side / 2, height() / 2.0 - side / 2), QSizeF(side, side));
    drawSymbol(painter, symbol_, box, resolvedColor(tint_, appearance));
    if (hasFocus()) paintFocusRing(painter, QRectF(rect()), toolbarFocusRing(), appearance);
}

void DashboardToolbarButton::changeEvent(QEvent* event) {
    // paintEvent() takes the symbol's size from the font and its colours from the appearance, so
    // either change needs a repaint.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

DashboardToolbar::DashboardToolbar(const DashboardEnvironment& environment, DashboardContentModel& content,
                                   QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardToolbar"));
    auto* row = new QHBoxLayout(this);
    const int padding = static_cast<int>(Chrome::toolbarPadding);
    row->setContentsMargins(padding, 4, padding, 4);
    row->setSpacing(static_cast<int>(Chrome::toolbarSpacing));
    // This stretch and the equal one after the last control share the spare width, which centres
    // the row.
    row->addStretch(1);

    timeScale_ = new TimeScaleSelector(TimeScaleSelector::settingsBinding(environment.settings), this);
    timeScale_->setObjectName(QStringLiteral("DashboardTimeScale"));
    timeScale_->setContentsMargins(6, 0, 6, 0);
    timeScale_->setFixedHeight(toolbarControlHeight());
    timeScale_->setFocusRing(toolbarFocusRing(), TimeScaleSelector::RingAround::wholeControl);
    row->addWidget(timeScale_);

    presets_ = new LayoutPresetMenu(environment.settings, content, this);
    // Only the menu's button stands in the row; the menu object itself is not laid out.
    row->addWidget(&presets_->button());

    sandbox_ = new DashboardToolbarButton("flask", QStringLiteral("Toggle Sandbox Panel"),
                                          QStringLiteral("Toggle Sandbox Panel"), this);
    sandbox_->setObjectName(QStringLiteral("DashboardSandboxToggle"));
    connect(sandbox_, &QAbstractButton::clicked, this, [&content] { content.toggleSandbox(); });
    row->addWidget(sandbox_);

    settings_ = new DashboardToolbarButton("gear", QStringLiteral("Settings"), QStringLiteral("Open Settings"), this);
    settings_->setObjectName(QStringLiteral("DashboardSettingsButton"));
    connect(settings_, &QAbstractButton::clicked, this, [&content] { content.openSettings(); });
    row->addWidget(settings_);
    row->addStretch(1);

    // The controls have different types, and an initializer list needs a single one, hence the
    // casts to QWidget*.
    for (QWidget* control : {static_cast<QWidget*>(timeScale_), static_cast<QWidget*>(&presets_->button()),
                             static_cast<QWidget*>(sandbox_),
                             static_cast<QWidget*>(settings_)}) {
        ContainerBorder::attach(*control, Chrome::controlBorderRadius, controlBorderColor(),
                                Chrome::controlBorderWidth);
    }

    // Sets the state at the start; the observer below follows later changes.
    sandbox_->setVisible(environment.devMode.isEnabled.get());
    observers_.push_back(observeOnGuiThread(environment.devMode.isEnabled, this,
                                            [this](bool enabled) { sandbox_->setVisible(enabled); }));
    if (const auto& sandbox = environment.services.sandbox) {
        updateSandboxTint(sandbox->values().enabled);
        // The flag is copied out of the values because the inner function may run after this
        // callback has returned, when the reference no longer holds.
        observers_.push_back(sandbox->subscribe([this](const SandboxConfig::Values& values) {
            runOnGuiThread(this, [this, enabled = values.enabled] { updateSandboxTint(enabled); });
        }));
    } else {
        updateSandboxTint(false);
    }
    observers_.push_back(observeOnGuiThread(environment.settings.settings, this, [this](const PelmoxSettings& settings) {
        // The observed value is the whole settings object, so changes that have nothing to do with
        // the time scale arrive here too. The selector is refreshed only if it shows another scale
        // than the settings hold.
        if (timeScale_->shownSelection() != settings.historyTimeScale) timeScale_->refresh();
    }));
}

// The subscriptions end while the controls still exist; Qt deletes the child widgets later, in the
// base class's destructor.
DashboardToolbar::~DashboardToolbar() { observers_.clear(); }

// Without a sandbox the constructor passes false, so the symbol keeps the secondary colour.
void DashboardToolbar::updateSandboxTint(bool sandboxEnabled) {
    sandbox_->setTint(sandboxEnabled ? ThemeColors::orange() : SystemColors::secondary());
}

}  // namespace pelmox
