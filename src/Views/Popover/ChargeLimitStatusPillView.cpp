/*
 * Shows the controller's current pill and renders it again on each change signal. Visibility
 * drives a separate activation, held on show and released on hide.
 */
#include "Views/Popover/ChargeLimitStatusPillView.h"

#include "ViewModels/Popover/ChargeLimitSectionController.h"

namespace pelmox {

// The activation is made from the controller_ member, since the parameter has been moved from by
// then; controller_ must therefore stay declared before activation_.
ChargeLimitStatusPillView::ChargeLimitStatusPillView(std::shared_ptr<ChargeLimitSectionController> controller,
                                                     QWidget* parent)
    : ChargeLimitPillBadge(parent), controller_(std::move(controller)), activation_(controller_->gate()) {
    setObjectName(QStringLiteral("ChargeLimitStatusPill"));
    render();
    changed_ = controller_->changed.connect([this] { render(); });
}

ChargeLimitStatusPillView::~ChargeLimitStatusPillView() { changed_.reset(); }

void ChargeLimitStatusPillView::showEvent(QShowEvent* event) {
    activation_.hold();
    ChargeLimitPillBadge::showEvent(event);
}

void ChargeLimitStatusPillView::hideEvent(QHideEvent* event) {
    activation_.release();
    ChargeLimitPillBadge::hideEvent(event);
}

void ChargeLimitStatusPillView::render() { setPill(controller_->pill()); }

}  // namespace pelmox
