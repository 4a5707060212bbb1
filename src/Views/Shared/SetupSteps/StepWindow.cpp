/*
 * Hosts a set-up flow in a window that stays on top: a progress strip above an area holding one
 * step at a time. showStep swaps the step and fades the new one in if the window is already
 * visible. Placing, showing and closing are separate calls, so the owner decides when each
 * happens, and onCloseRequested tells it that the person closed the window.
 */
#include "Views/Shared/SetupSteps/StepWindow.h"

#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SetupSteps/StepProgressStrip.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {

namespace {

constexpr int screenMargin = 60;
constexpr int fadeMs = 220;

}  // namespace

// CustomizeWindowHint switches off the default title bar controls, leaving just the title and
// close button named here.
StepWindow::StepWindow(const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
    setWindowTitle(title);
    setMinimumSize(minimumWidth, minimumHeight);
    new HostEnvironment(*this, DynamicTypeSize::large);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The strip sits in a holder with its margins, so hiding the holder gives the step that whole
    // space.
    progressHolder_ = new QWidget(this);
    auto* progressMargins = new QVBoxLayout(progressHolder_);
    progressMargins->setContentsMargins(36, 44, 36, 4);
    progress_ = new StepProgressStrip(progressHolder_);
    progressMargins->addWidget(progress_);
    column->addWidget(progressHolder_);

    auto* stepArea = new QWidget(this);
    stepHolder_ = new QVBoxLayout(stepArea);
    stepHolder_->setContentsMargins(44, 16, 44, 24);
    column->addWidget(stepArea, 1);
}

void StepWindow::setProgressShown(bool shown) { progressHolder_->setVisible(shown); }

// Takes over `step`, which must not be null or the step already showing, since the old one is
// deleted.
void StepWindow::showStep(QWidget* step) {
    if (step_) {
        step_->hide();
        // Deletion waits for the event loop, so a button handler inside the old step can call
        // showStep and still return normally.
        step_->deleteLater();
    }
    step_ = step;
    step->setParent(stepHolder_->parentWidget());
    stepHolder_->addWidget(step);
    // Changing a widget's parent hides it, so it has to be shown again.
    step->show();
    // Without a fade the step simply stays fully opaque, as no effect has been attached yet.
    if (reduceMotionOf(*this) || !isVisible()) return;
    auto* effect = new QGraphicsOpacityEffect(step);
    effect->setOpacity(0);
    step->setGraphicsEffect(effect);
    // The step owns the animation, so replacing the step in mid-fade ends the fade with it.
    auto* fade = new QPropertyAnimation(effect, "opacity", step);
    fade->setDuration(fadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect renders the step off-screen; drop it once the fade is over.
    QObject::connect(fade, &QPropertyAnimation::finished, step, [step] { step->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void StepWindow::placeOnScreen() {
    // Used only when no screen is reported; the window is then sized but not moved.
    QRect frame(0, 0, 1100, 800);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        frame = screen->availableGeometry().adjusted(screenMargin, screenMargin, -screenMargin, -screenMargin);
    }
    // An available area of 1920 by 1080 gives 1800 by 960. On a small screen the minimum size wins
    // and the margins shrink or vanish.
    const QSize size(std::max(frame.width(), minimumWidth), std::max(frame.height(), minimumHeight));
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void StepWindow::bringToFront() {
    // Showing comes first, because raising and activating act on a window that is already visible.
    show();
    raise();
    activateWindow();
}

void StepWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Read on each paint, so the gradient matches the appearance at that moment.
    const bool dark = isDark(appearanceOf(*this));
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor::fromRgbF(dark ? 0.10f : 0.98f, dark ? 0.10f : 0.98f, dark ? 0.10f : 0.98f));
    gradient.setColorAt(1, QColor::fromRgbF(dark ? 0.06f : 0.93f, dark ? 0.06f : 0.93f, dark ? 0.06f : 0.93f));
    painter.fillRect(rect(), gradient);
}

void StepWindow::closeEvent(QCloseEvent* event) {
    // Accepted, the close only hides the window (it is not deleted on close), so the application
    // can still quit with it open. Only the person's close button ends the flow.
    event->accept();
    // A close() made by code is not spontaneous, so the owner can close the window without getting
    // its own callback.
    if (event->spontaneous() && onCloseRequested) onCloseRequested();
}

}  // namespace pelmox
