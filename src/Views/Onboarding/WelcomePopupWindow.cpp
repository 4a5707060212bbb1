/*
 * Shows a small greeting popup at the top right of the primary screen, with an optional switch for
 * automatic updates. The view measures its own texts to find a fixed size, and the controller
 * gives the window the same size and places it before fading it in. A flip of the switch goes
 * straight to the caller's onChange. A click on the close button goes through closeEvent() to
 * dismiss(), which gives up the window and then calls onDismiss.
 */
#include "Views/Onboarding/WelcomePopupWindow.h"

#include <cmath>

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

namespace {

// size() measures the same strings that the constructor shows, so changing a text here also
// resizes the popup.
const QString titleText = QStringLiteral("Welcome to Pelmox");
const QString subtitleText = QStringLiteral("We hope you enjoy.");
const QString optInText = QStringLiteral("Install updates automatically");
constexpr double titleKerning = -0.3;
constexpr int popupMargin = 16;
constexpr int popupFadeMs = 350;

QFont systemFont(double size) {
    QFont font = QApplication::font();
    font.setPixelSize(static_cast<int>(std::lround(size)));
    return font;
}

// The popup's own window: closing asks the controller instead of destroying anything.
class PopupWindow final : public QWidget {
  public:
    explicit PopupWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowStaysOnTopHint),
          onClose_(std::move(onClose)) {
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

  protected:
    // The person's close button dismisses the popup; a close on the application's way out only
    // hides it, so it never holds the quit back.
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // spontaneous() is true when the window system sent the event, and false for a close()
        // made by the program, which leaves onClose_ uncalled.
        if (event->spontaneous() && onClose_) onClose_();
    }

  private:
    std::function<void()> onClose_;
};

}  // namespace

bool WelcomePopupView::frauncesAvailable() {
    // Looked up once and kept, so the font must be registered before the first call; one added
    // later goes unnoticed.
    static const bool available = QFontDatabase::families().contains(QStringLiteral("Fraunces"));
    return available;
}

QFont WelcomePopupView::titleMeasureFont() {
    if (frauncesAvailable()) {
        QFont font(QStringLiteral("Fraunces"));
        font.setPixelSize(18);
        return font;
    }
    return scaledSystemFont(18, FontWeight::regular, FontDesign::serif, 1);
}

int WelcomePopupView::textWidth(const QString& text, const QFont& font, double kerning) {
    QFont measured = font;
    // Kerning counts in the measure: at -0.3 for each of its 17 characters, the title comes out
    // about 5 pixels narrower. Rounding up below keeps a fraction of a pixel from being cut off.
    if (kerning != 0) measured.setLetterSpacing(QFont::AbsoluteSpacing, kerning);
    return static_cast<int>(std::ceil(QFontMetricsF(measured).horizontalAdvance(text)));
}

QSize WelcomePopupView::size(bool showingOptIn) {
    const int title = textWidth(titleText, titleMeasureFont(), titleKerning);
    const int subtitle = textWidth(subtitleText, systemFont(12), 0);
    const double greeting = std::max(title, subtitle) + 48;  // the 34-point icon and its 14-point gap
    // The 40 is the two side margins of 20, and 66 is the icon's 34 between margins of 16. A title
    // 150 wide over a narrower subtitle gives 150 + 48 + 40 = 238 by 66.
    if (!showingOptIn) return {static_cast<int>(std::ceil(greeting + 40)), 66};
    // The 18-point symbol column and its gap, the least spacer and the switch.
    const double row = textWidth(optInText, systemFont(12), 0) + 28 + 8 + 38;
    // The wider of the two rows decides. With that greeting of 198 and an opt-in text of 170, the
    // row needs 170 + 28 + 8 + 38 = 244, so the popup is 284 by 108.
    return {static_cast<int>(std::ceil(std::max(greeting, row) + 40)), 108};
}

WelcomePopupView::WelcomePopupView(std::optional<UpdateOptIn> updateOptIn, QWidget* parent)
    : QWidget(parent), updateOptIn_(std::move(updateOptIn)) {
    // Always dark, whatever the desktop's appearance.
    setPalette(paletteFor(Appearance::dark));
    new HostEnvironment(*this, DynamicTypeSize::large);
    setFixedSize(size(updateOptIn_.has_value()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    auto* greeting = new QHBoxLayout;
    greeting->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setFixedSize(34, 34);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon the label stays empty but still holds its 34 by 34 place.
    if (!appIcon.isNull()) icon->setPixmap(appIcon.pixmap(QSize(34, 34), devicePixelRatioF()));
    icon->setScaledContents(true);
    greeting->addWidget(icon, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(1);
    // The serif title keeps its 18 points whatever the text scale; the lines below follow it.
    auto* title = new TokenLabel(DashboardColors::textPrimaryDark(), this);
    title->setText(titleText);
    QFont serif = titleMeasureFont();
    serif.setLetterSpacing(QFont::AbsoluteSpacing, titleKerning);
    title->setFont(serif);
    lines->addWidget(title);
    lines->addWidget(stepText(subtitleText, {11}, DashboardColors::textSecondaryDark(), 1, false, this));
    greeting->addLayout(lines);
    greeting->addStretch(1);
    column->addLayout(greeting);

    QString accessible = titleText + QStringLiteral(". ") + subtitleText;
    if (updateOptIn_) {
        column->addSpacing(10);
        column->addWidget(settingsDivider(0.12 / 0.15, 0, this));
        column->addSpacing(9);
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(symbolColumn("arrow.triangle.2.circlepath", {12}, SystemColors::accent(), 18, 0, this));
        row->addWidget(stepText(optInText, {11}, DashboardColors::textPrimaryDark(), 1, false, this));
        row->addStretch(1);
        row->addSpacing(8);
        switch_ = new SwitchToggle(this);
        switch_->setAccessibleName(optInText);
        // Set before connecting, so showing the given choice does not call onChange.
        showChecked(*switch_, updateOptIn_->isOn);
        QObject::connect(switch_, &QAbstractButton::toggled, this, [this](bool on) {
            if (updateOptIn_->onChange) updateOptIn_->onChange(on);
        });
        row->addWidget(switch_);
        column->addLayout(row);
        accessible += QStringLiteral(" ") + optInText + QStringLiteral(".");
    }
    column->addStretch(1);
    setAccessibleName(accessible);
}

void WelcomePopupView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), resolvedColor(DashboardColors::windowBackground(), Appearance::dark));
}

WelcomePopupController::WelcomePopupController() = default;
WelcomePopupController::~WelcomePopupController() = default;

QPoint WelcomePopupController::positionNearMenuBar(const QRect& available, QSize size) {
    // Adds the width to x() because QRect::right() is one less than that sum. For an available
    // area at 0, 25 of 1440 by 875 and a popup of 284 by 108, x is 1440 - 284 - 16 = 1140 and y is
    // 25 + 16 = 41.
    return {available.x() + available.width() - size.width() - popupMargin, available.y() + popupMargin};
}

void WelcomePopupController::show(std::optional<WelcomePopupView::UpdateOptIn> updateOptIn) {
    // Read before updateOptIn is moved into the view, as the sizes below still need it.
    const bool hasOptIn = updateOptIn.has_value();
    auto window = std::make_unique<PopupWindow>([this] { dismiss(); });
    window->setWindowTitle(titleText);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new WelcomePopupView(std::move(updateOptIn), window.get());
    layout->addWidget(view);
    window->setFixedSize(WelcomePopupView::size(hasOptIn));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(positionNearMenuBar(screen->availableGeometry(), WelcomePopupView::size(hasOptIn)));
    }
    // Made transparent before show(), so the popup does not flash up opaque ahead of the fade.
    window->setWindowOpacity(0);
    window->show();
    if (reduceMotionOf(*view)) {
        window->setWindowOpacity(1);
    } else {
        // The window is the animation's parent, so a popup destroyed in mid-fade takes it along;
        // otherwise it deletes itself at the end.
        auto* fade = new QPropertyAnimation(window.get(), "windowOpacity", window.get());
        fade->setDuration(popupFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // If an earlier popup is still up, this assignment destroys it without calling onDismiss.
    window_ = std::move(window);
}

void WelcomePopupController::dismiss() {
    if (!window_) return;
    // Hidden now, destroyed once the close event that asked has returned.
    QWidget* window = window_.release();
    window->hide();
    window->deleteLater();
    // Called last, with window_ already null, so the callback may call show() again, and a
    // repeated dismiss() returns early without a second call.
    if (onDismiss) onDismiss();
}

}  // namespace pelmox
