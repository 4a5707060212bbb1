/*
 * Shows the view model's sessions in a list that is wider than the body by `outset` on each side,
 * and converts every size between the two widths.
 */
#include "Views/Dashboard/DashboardSessionsBody.h"

#include <QResizeEvent>

#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Shared/SessionsView.h"
#include "Views/Drawing/GuiThread.h"

namespace pelmox {

DashboardSessionsBody::DashboardSessionsBody(PowerViewModel& viewModel, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DashboardSessionsBody"));
    list_ = new SessionsView(this);
    // The first fill is done directly, so the list has its content before any change arrives.
    show(viewModel.displayState.get().sessions);
    observer_ = observeOnGuiThread(viewModel.displayState, this,
                                   [this](const DisplayState& display) { show(display.sessions); });
}

// The observer captures this body, so it ends first.
DashboardSessionsBody::~DashboardSessionsBody() { observer_.reset(); }

void DashboardSessionsBody::show(const std::vector<SessionRecord>& sessions) {
    // A new display state with the same sessions stops here and triggers no new layout.
    if (sessions == shown_) return;
    shown_ = sessions;
    list_->setSessions(shown_);
    updateGeometry();
}

// A list that wants 332 gives a body of 300; heightForWidth adds the 32 back before asking the
// list.
QSize DashboardSessionsBody::sizeHint() const { return list_->sizeHint() - QSize(2 * outset, 0); }

QSize DashboardSessionsBody::minimumSizeHint() const { return list_->minimumSizeHint() - QSize(2 * outset, 0); }

int DashboardSessionsBody::heightForWidth(int width) const {
    // A list without a height of its own for a width asks for its preferred height.
    const int height = list_->heightForWidth(width + 2 * outset);
    // QWidget answers -1 when it has no height for a width.
    return height >= 0 ? height : list_->sizeHint().height();
}

void DashboardSessionsBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    list_->setGeometry(-outset, 0, width() + 2 * outset, height());
}

}  // namespace pelmox
