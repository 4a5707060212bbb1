/*
 * Puts the toolbar above the content in one window and passes the window's own events on to its
 * owner. The content is built before the toolbar, because the toolbar works on the content's
 * model. The event handlers let Qt's own handling run first and then call the owner's callback, if
 * one is set.
 */
#include "Views/Dashboard/DashboardWindow.h"

#include <QHideEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

DashboardWindow::DashboardWindow(DashboardEnvironment environment, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("DashboardWindow"));
    setWindowTitle(QStringLiteral("Pelmox"));
    // Always dark, whatever the desktop's appearance.
    QPalette palette = paletteFor(Appearance::dark);
    palette.setColor(QPalette::Window, resolvedColor(DashboardColors::windowBackground(), Appearance::dark));
    setPalette(palette);
    setAutoFillBackground(true);

    // The toolbar's row above the content, without a tool bar's own chrome.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    content_ = new DashboardContentView(environment, central);
    toolbar_ = new DashboardToolbar(environment, content_->model(), central);
    column->addWidget(toolbar_);
    // The stretch factor gives the content all the height the toolbar leaves over.
    column->addWidget(content_, 1);
    setCentralWidget(central);

    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settings->setContext(Qt::WindowShortcut);
    connect(settings, &QShortcut::activated, this, [model = &content_->model()] { model->openSettings(); });
}

void DashboardWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    // A spontaneous event comes from the window system, as for a minimise, and is not reported; a
    // close or a hide() by the program is.
    if (!event->spontaneous() && onHidden) onHidden();
}

void DashboardWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // A setGeometry() by the program ends up here too, so the callback must cope with being called
    // during its own changes.
    if (onFrameChanged) onFrameChanged();
}

void DashboardWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onFrameChanged) onFrameChanged();
}

}  // namespace pelmox
