/*
 * Builds a small dark window with a title, a live status line, a note and a quit button, and keeps
 * it in step with two observed values. A new display state rewrites the status text, and a new
 * settings record changes the text size through the host environment. Showing and closing both
 * report through onVisibilityChanged, if it is set, so the owner can follow the window's presence.
 */
#include "App/Qt/DashboardStandIn.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Services/Settings/SettingsManager.h"
#include "ViewModels/MenuBar/BatteryIconPresenter.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int padding = 24;

TokenLabel* line(QWidget* parent, const char* name, const QString& text, const FontSpec& font, double opacity) {
    auto* label = new TokenLabel(SystemColors::primary(), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setText(text);
    label->setOpacity(opacity);
    label->setWordWrap(true);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

DashboardStandIn::DashboardStandIn(PowerViewModel& viewModel, SettingsManager& settings) {
    setObjectName(QStringLiteral("DashboardStandIn"));
    setWindowTitle(QStringLiteral("Pelmox"));
    // Dark, like the dashboard it stands for.
    setPalette(paletteFor(Appearance::dark));
    // The window holds the focus until the person tabs to the button: a stray Space quits nothing.
    setFocusPolicy(Qt::ClickFocus);
    // Made before the labels and the button, with the text size already taken from the settings,
    // so they are created inside an environment that is set up.
    host_ = new HostEnvironment(*this, dynamicTypeSize(settings.settings.get().textScale));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(8);
    layout->addWidget(line(this, "StandInTitle", QStringLiteral("Pelmox"), {17, FontWeight::semibold}, 1));
    status_ = line(this, "StandInStatus", QString(), {13}, 0.85);
    layout->addWidget(status_);
    layout->addWidget(line(this, "StandInNote",
                           QStringLiteral("The dashboard is not available in this version yet."), {12}, 0.55));
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* quit = new ActionButton(QStringLiteral("Quit Pelmox"), ActionButton::Style::bordered, this);
    quit->setObjectName(QStringLiteral("StandInQuit"));
    // Queued, so the click has been fully handled before quitting begins.
    connect(quit, &QAbstractButton::clicked, this, [] {
        // The application's own quit, so leaving goes through its termination path.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    buttons->addWidget(quit);
    layout->addLayout(buttons);
    resize(420, 200);

    observers_.push_back(observeOnGuiThread(viewModel.displayState, this,
                                            [this](const DisplayState& state) { display(state); }));
    observers_.push_back(observeOnGuiThread(settings.settings, this, [this](const PelmoxSettings& record) {
        host_->setDynamicTypeSize(dynamicTypeSize(record.textScale));
    }));
    // Fills the status line, created empty above, from the current state without waiting for a
    // change.
    display(viewModel.displayState.get());
}

// The callbacks use status_ and host_, so the subscriptions end while both still exist.
DashboardStandIn::~DashboardStandIn() { observers_.clear(); }

void DashboardStandIn::display(const DisplayState& state) {
    // Borrows the text the menu bar icon offers to assistive technology, in wattage mode, so the
    // wording is kept in one place.
    status_->setText(QString::fromStdString(BatteryIconPresenter(state, MenuBarMode::wattage, false).accessibilityValue()));
}

QString DashboardStandIn::statusText() const { return status_->text(); }

void DashboardStandIn::showWindow() {
    log_.info("the dashboard's stand-in window is shown");
    // show() alone would leave a minimized window minimized.
    if (isMinimized()) showNormal();
    show();
    // Only when no child has the focus does the window take it; a button the person had tabbed to
    // keeps it.
    if (!focusWidget()) setFocus(Qt::OtherFocusReason);
    raise();
    activateWindow();
    if (onVisibilityChanged) onVisibilityChanged(true);
}

// The window is hidden and not destroyed, as WA_DeleteOnClose is not set here, so showWindow() can
// bring the same object back.
void DashboardStandIn::closeEvent(QCloseEvent* event) {
    event->accept();
    QWidget::closeEvent(event);
    if (onVisibilityChanged) onVisibilityChanged(false);
}

void DashboardStandIn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

}  // namespace pelmox
