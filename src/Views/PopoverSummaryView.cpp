/*
 * Shows the power summary as a column of five labels that follows a published display state. The
 * constructor makes the labels, fills them from the current state and subscribes; each later state
 * goes through display(), which derives a PopoverSummary and copies it into the labels.
 */
#include "Views/PopoverSummaryView.h"

#include <QVBoxLayout>

#include "ViewModels/PopoverSummary.h"
#include "Views/Shared/FontScaling.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/QtColor.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

TokenLabel* makeLabel(QWidget* parent, const char* name, const Color& color, double size,
                      bool bold = false) {
    auto* label = new TokenLabel(color, parent);
    label->setObjectName(QString::fromLatin1(name));
    setScaledFont(*label, {size, bold ? FontWeight::bold : FontWeight::regular});
    label->setWordWrap(true);
    return label;
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// A missing text both clears and hides the label, so the lines below move up.
void showOptional(TokenLabel& label, const std::optional<std::string>& text) {
    label.setText(text ? qtext(*text) : QString());
    label.setVisible(text.has_value());
}

}  // namespace

// The published state is read and observed but not stored.
PopoverSummaryView::PopoverSummaryView(Published<DisplayState>& displayState, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopoverSummary"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 12);
    layout->setSpacing(4);
    title_ = makeLabel(this, "PopoverTitle", SystemColors::secondaryLabel(), 12, true);
    wattage_ = makeLabel(this, "PopoverWattage", SystemColors::label(), 30, true);
    status_ = makeLabel(this, "PopoverStatus", SystemColors::label(), 14);
    time_ = makeLabel(this, "PopoverTime", SystemColors::secondaryLabel(), 12);
    adapter_ = makeLabel(this, "PopoverAdapter", SystemColors::secondaryLabel(), 12);
    for (QWidget* label : {title_, wattage_, status_, time_, adapter_}) layout->addWidget(label);
    // Fills the labels before subscribing, so they show the current state without waiting for a
    // change.
    display(displayState.get());
    displayStateObserver_ = observeOnGuiThread(displayState, this,
                                               [this](const DisplayState& state) { display(state); });
}

// Ends the observer while the labels still exist; as child widgets they are deleted afterwards, by
// the base class.
PopoverSummaryView::~PopoverSummaryView() { displayStateObserver_.reset(); }

// Sets every label from one summary, so the lines on show always belong to the same state.
void PopoverSummaryView::display(const DisplayState& state) {
    const PopoverSummary summary = PopoverSummary::from(state);
    title_->setText(qtext(summary.title));
    wattage_->setText(qtext(summary.wattageText));
    wattage_->setColor(summary.wattageColor);
    status_->setText(qtext(summary.statusLine));
    // Only the time and the adapter are optional; the other three labels stay visible whatever
    // their text.
    showOptional(*time_, summary.timeLine);
    showOptional(*adapter_, summary.adapterLine);
}

}  // namespace pelmox
