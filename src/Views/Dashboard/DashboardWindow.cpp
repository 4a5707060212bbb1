#include "Views/Dashboard/DashboardWindow.h"

#include <QHideEvent>
#include <QShortcut>
#include <QToolBar>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "Views/Dashboard/DashboardToolbar.h"
#include "Views/Dashboard/DesktopContentView.h"
#include "Views/Drawing/QtColor.h"

namespace pelmox {

DashboardWindow::DashboardWindow(DashboardEnvironment environment, QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("DashboardWindow"));
    setWindowTitle(QStringLiteral("Pelmox"));
    // Always dark, whatever the desktop's appearance.
    QPalette palette = paletteFor(Appearance::dark);
    palette.setColor(QPalette::Window, resolvedColor(DesktopTheme::windowBackground(), Appearance::dark));
    setPalette(palette);
    setAutoFillBackground(true);

    content_ = new DesktopContentView(environment, this);
    setCentralWidget(content_);

    auto* bar = new QToolBar(QStringLiteral("Dashboard"), this);
    bar->setObjectName(QStringLiteral("DashboardToolBar"));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->toggleViewAction()->setEnabled(false);
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_ = new DashboardToolbar(environment, content_->model(), bar);
    toolbar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    bar->addWidget(toolbar_);
    addToolBar(Qt::TopToolBarArea, bar);

    auto* settings = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settings->setContext(Qt::WindowShortcut);
    connect(settings, &QShortcut::activated, this, [model = &content_->model()] { model->openSettings(); });
}

void DashboardWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    if (!event->spontaneous() && onHidden) onHidden();
}

void DashboardWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (onFrameChanged) onFrameChanged();
}

void DashboardWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (onFrameChanged) onFrameChanged();
}

}  // namespace pelmox
