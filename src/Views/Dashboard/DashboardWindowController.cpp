/*
 * Creates the dashboard window on the first request, places it, and from then on tracks its frame
 * and its exposure. Moves and resizes restart a single-shot timer, so the frame is written once
 * the movement pauses, while hiding writes it at once. An event filter on both the widget and its
 * native window leads to checkExposure(), which reports only real changes. Changes of the screens
 * arrive as queued calls and bring back a window that lies on none. The window does not exist
 * before build(), so handlers that can run earlier test for it.
 */
#include "Views/Dashboard/DashboardWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "Platform/Values/NumericConversion.h"
#include "ViewModels/Dashboard/DashboardWindowFrame.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Shared/KeyboardScrollHandler.h"

namespace pelmox {
namespace {

namespace Frame = DashboardWindowFrame;

CanvasRect rectOf(const QRect& rect) { return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())}; }

// Position and size are rounded separately, so the right edge can differ from the exact one: x
// 10.6 and width 100.6 become 11 and 101, which ends at 112 and not at 111.2.
QRect qtRect(const CanvasRect& rect) {
    const auto whole = [](double value) { return clampedRoundedInteger<int>(value); };
    return {whole(rect.x), whole(rect.y), whole(rect.width), whole(rect.height)};
}

std::vector<CanvasRect> visibleFrames() {
    std::vector<CanvasRect> frames;
    // The available geometry leaves out panels and task bars, so a frame is judged by the space a
    // window can really use.
    for (const QScreen* screen : QGuiApplication::screens()) frames.push_back(rectOf(screen->availableGeometry()));
    return frames;
}

// The main screen, else the first one; none without screens.
QScreen* mainScreen() {
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

}  // namespace

// The environment takes the member services_, not the parameter, which has been moved from by
// then. This relies on services_ being declared before environment_ in the class.
DashboardWindowController::DashboardWindowController(Inputs inputs, DashboardServices services)
    : services_(std::move(services)),
      environment_{inputs.viewModel, inputs.settings, inputs.notifications, inputs.tooltips, inputs.devMode, services_},
      defaults_(inputs.defaults) {
    frameSave_ = new QTimer(this);
    frameSave_->setSingleShot(true);
    frameSave_->setInterval(frameSaveDelay_ms);
    connect(frameSave_, &QTimer::timeout, this, [this] { saveFrame(); });
    followScreens();
}

// The scroll handler works on the window's content and goes first. The callbacks are cleared so
// that nothing the window does while it is destroyed calls into this controller. reset() makes
// window_ null before it deletes the window, so an event that still reaches eventFilter() finds
// none.
DashboardWindowController::~DashboardWindowController() {
    keyboardScroll_.reset();
    if (window_) {
        window_->onHidden = nullptr;
        window_->onFrameChanged = nullptr;
    }
    window_.reset();
}

void DashboardWindowController::followScreens() {
    auto* application = qGuiApp;
    // Without a GUI application there are no screens to follow.
    if (!application) return;
    // Queued: while a screen goes, the list of screens still holds it.
    const auto later = [this] { QMetaObject::invokeMethod(this, [this] { screensChanged(); }, Qt::QueuedConnection); };
    connect(application, &QGuiApplication::screenAdded, this, [this, later](QScreen* screen) {
        // A new screen needs its own connection, or later changes of its available area would go
        // unnoticed.
        watchScreen(screen);
        later();
    });
    connect(application, &QGuiApplication::screenRemoved, this, later);
    connect(application, &QGuiApplication::primaryScreenChanged, this, later);
    // screenAdded is not sent for screens that are already there.
    for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
}

void DashboardWindowController::watchScreen(QScreen* screen) {
    connect(screen, &QScreen::availableGeometryChanged, this,
            [this] { QMetaObject::invokeMethod(this, [this] { screensChanged(); }, Qt::QueuedConnection); });
}

void DashboardWindowController::showWindow() {
    if (!window_) {
        build();
    } else {
        // show() alone would leave a minimised window minimised.
        if (window_->isMinimized()) window_->showNormal();
        window_->show();
        window_->raise();
        window_->activateWindow();
    }
    // Sent at every call, also when the window was visible already, so receivers must bear a
    // repeated true.
    if (onVisibilityChanged) onVisibilityChanged(true);
    checkExposure();
}

void DashboardWindowController::build() {
    QScreen* screen = mainScreen();
    window_ = std::make_unique<DashboardWindow>(environment_);
    window_->setMinimumSize(static_cast<int>(Frame::minimumWidth), static_cast<int>(Frame::minimumHeight));
    // Placed before the callbacks are set, so that the first geometry is not treated as a move by
    // the user.
    placeOnFirstShow(screen);
    window_->onHidden = [this] { windowHidden(); };
    window_->onFrameChanged = [this] {
        fitDecoratedFrame();
        // Geometry events that arrive before the window is visible start no save. start() begins
        // the 500 ms anew: a drag that reports every 20 ms is saved once, 500 ms after its last
        // step.
        if (window_->isVisible()) frameSave_->start();
    };
    window_->installEventFilter(this);
    // The native window first, so that its first exposure is seen.
    (void)window_->winId();
    // Expose events go to the QWindow and not to the widget, so it needs the filter as well. The
    // handle is null until winId() has made the native window.
    if (QWindow* handle = window_->windowHandle()) handle->installEventFilter(this);
    window_->show();
    window_->raise();
    window_->activateWindow();
    keyboardScroll_ = std::make_unique<KeyboardScrollHandler>(window_->content(),
                                                              KeyboardScrollHandler::WindowScope{window_.get()});
    keyboardScroll_->attach();
    log_.info("dashboard window built");
}

void DashboardWindowController::placeOnFirstShow(QScreen* screen) {
    const CanvasRect visible = screen ? rectOf(screen->availableGeometry()) : Frame::fallbackVisibleFrame;
    const CanvasSize size = Frame::initialSize(visible);
    CanvasRect frame{visible.x, visible.y, size.width, size.height};
    const auto saved = Frame::load(defaults_);
    // A kept frame that still lies on a screen is used unchanged. One at x 3000, when the only
    // screen left is 1920 wide, falls to the next case, which repairs it for the main screen;
    // without a screen the first size is centred in the fallback area.
    if (saved && Frame::isOnScreen(*saved, visibleFrames())) {
        frame = *saved;
    } else if (screen) {
        // The restored width, or the first one, across the screen's whole height.
        frame = Frame::repaired(saved.value_or(frame), visible);
        // Asks for one correction by fitDecoratedFrame(); a frame restored unchanged gets none.
        fitInto_ = visible;
    } else {
        frame = Frame::centred(size, visible);
    }
    window_->setGeometry(qtRect(frame));
}

// The geometry set is the content's; a window manager's title bar would push the decorated
// window past the screen's bottom edge. Its extents are known only once it framed the window.
void DashboardWindowController::fitDecoratedFrame() {
    if (!fitInto_ || !window_->isVisible()) return;
    const QRect content = window_->geometry();
    const QRect frame = window_->frameGeometry();
    // Equal rectangles mean that no decoration is known yet. fitInto_ stays set, so a later event
    // tries again.
    if (frame == content) return;
    // Passes the heights above and below the content. With the content at y 30 and 1000 high in a
    // frame at y 0 and 1034 high, these are 30 and 1033 - 1029 = 4; the one that QRect::bottom()
    // falls short cancels out.
    const CanvasRect fitted = Frame::fittedWithDecoration(rectOf(content), content.top() - frame.top(),
                                                          frame.bottom() - content.bottom(), *fitInto_);
    // Cleared before setGeometry(), whose move and resize events lead back into this method; the
    // empty value ends that second call.
    fitInto_.reset();
    if (qtRect(fitted) != content) window_->setGeometry(qtRect(fitted));
}

void DashboardWindowController::screensChanged() {
    if (!window_) return;
    const CanvasRect frame = rectOf(window_->geometry());
    if (Frame::isOnScreen(frame, visibleFrames())) return;
    QScreen* screen = mainScreen();
    const CanvasRect visible = screen ? rectOf(screen->availableGeometry()) : Frame::fallbackVisibleFrame;
    // Keeps the window's size and changes only its place.
    window_->setGeometry(qtRect(Frame::centred({frame.width, frame.height}, visible)));
    // Saved directly, because the timer is not started for a window that is hidden.
    saveFrame();
    log_.info("dashboard window moved back onto a screen");
}

void DashboardWindowController::saveFrame() {
    if (!window_ || uninstalled()) return;
    const bool plain = window_->windowState() == Qt::WindowNoState;
    // A maximised, minimised or full-screen window keeps the frame it returns to, not the one it
    // has for the moment.
    Frame::save(defaults_, rectOf(plain ? window_->geometry() : window_->normalGeometry()));
}

bool DashboardWindowController::uninstalled() const {
    // Pelmox removed itself and quits: a frame kept now would make the preferences file again.
    const auto& panel = services_.settingsPanel;
    return panel && hasRemovedEverything(*panel);
}

void DashboardWindowController::windowHidden() {
    // The frame is saved in the next step, so a save still waiting has nothing to add.
    frameSave_->stop();
    saveFrame();
    if (onVisibilityChanged) onVisibilityChanged(false);
    // No tip stays open over a closed window.
    environment_.tooltips.dismissAll();
    checkExposure();
}

bool DashboardWindowController::isWindowVisible() const { return window_ && window_->isVisible(); }

bool DashboardWindowController::isWindowOnScreen() const {
    if (!isWindowVisible() || window_->isMinimized()) return false;
    const QWindow* handle = window_->windowHandle();
    // A visible window can still be unexposed, so the native window has the last word.
    return handle && handle->isExposed();
}

void DashboardWindowController::checkExposure() {
    const bool onScreen = isWindowOnScreen();
    // One change can bring several events, such as Show and then Expose; only the one that alters
    // the result is reported. The callback carries no value, so a receiver has to ask
    // isWindowOnScreen().
    if (onScreen == lastOnScreen_) return;
    lastOnScreen_ = onScreen;
    if (onOcclusionChanged) onOcclusionChanged();
}

bool DashboardWindowController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        // Exposure, visibility and window state are updated before these events are sent.
        if (window_) fitDecoratedFrame();
        checkExposure();
        break;
    default:
        break;
    }
    // QObject's version returns false, so the events go on to the object they were meant for.
    return QObject::eventFilter(watched, event);
}

}  // namespace pelmox
