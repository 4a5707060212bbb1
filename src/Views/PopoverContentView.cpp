#include "Views/PopoverContentView.h"

#include <algorithm>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "MenuBar/PopoverController.h"
#include "ViewModels/PopoverSummary.h"
#include "ViewModels/PowerViewModel.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

TokenLabel* makeLabel(QWidget* parent, const char* name, const Color& color, int pixelSize,
                      bool bold = false) {
    auto* label = new TokenLabel(color, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

void showOptional(TokenLabel& label, const std::optional<std::string>& text) {
    label.setText(text ? qtext(*text) : QString());
    label.setVisible(text.has_value());
}

}  // namespace

PopoverContentView::PopoverContentView(const PopoverContentContext& context, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopoverContentView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("PopoverScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scrollArea_);

    auto* body = new QWidget(scrollArea_);
    body->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(4);
    title_ = makeLabel(body, "PopoverTitle", SystemColors::secondaryLabel(), 12, true);
    wattage_ = makeLabel(body, "PopoverWattage", SystemColors::label(), 30, true);
    status_ = makeLabel(body, "PopoverStatus", SystemColors::label(), 14);
    time_ = makeLabel(body, "PopoverTime", SystemColors::secondaryLabel(), 12);
    adapter_ = makeLabel(body, "PopoverAdapter", SystemColors::secondaryLabel(), 12);
    for (QWidget* label : {title_, wattage_, status_, time_, adapter_}) layout->addWidget(label);
    layout->addStretch();
    scrollArea_->setWidget(body);
    scrollArea_->viewport()->setAutoFillBackground(false);
    setFixedWidth(width);

    display(context.viewModel.displayState.get());
    displayStateObserver_ = observeOnGuiThread(
        context.viewModel.displayState, this, [this](const DisplayState& state) { display(state); });
    scrollResetObserver_ = observeOnGuiThread(context.deps->scrollResetToken, this,
                                              [this](const UUID&) {
                                                  scrollArea_->verticalScrollBar()->setValue(0);
                                              });
}

PopoverContentView::~PopoverContentView() {
    displayStateObserver_.reset();
    scrollResetObserver_.reset();
}

void PopoverContentView::display(const DisplayState& state) {
    const PopoverSummary summary = PopoverSummary::from(state);
    title_->setText(qtext(summary.title));
    wattage_->setText(qtext(summary.wattageText));
    wattage_->setColor(summary.wattageColor);
    status_->setText(qtext(summary.statusLine));
    showOptional(*time_, summary.timeLine);
    showOptional(*adapter_, summary.adapterLine);
    // The popover takes the height its content asks for, up to its maximum, then scrolls.
    scrollArea_->setMinimumHeight(std::min(scrollArea_->widget()->sizeHint().height(), maximumHeight));
}

}  // namespace pelmox
