#include "Views/PopoverContentView.h"

#include <algorithm>

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "MenuBar/PopoverController.h"
#include "Services/SettingsManager.h"
#include "ViewModels/PopoverSummary.h"
#include "ViewModels/PowerViewModel.h"
#include "Views/Shared/FontScaling.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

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

void showOptional(TokenLabel& label, const std::optional<std::string>& text) {
    label.setText(text ? qtext(*text) : QString());
    label.setVisible(text.has_value());
}

}  // namespace

PopoverContentView::PopoverContentView(const PopoverContentContext& context, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopoverContentView"));
    // The popover's whole content follows the text-scale setting.
    SettingsManager& settings = context.viewModel.settingsManager();
    environment_ = new HostEnvironment(*this, dynamicTypeSize(settings.settings.get().textScale));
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
    // The popover's tips draw above all of its content.
    new TooltipOverlay(*this);

    display(context.viewModel.displayState.get());
    textScaleObserver_ = observeOnGuiThread(
        settings.settings, this, [this](const PelmoxSettings& record) {
            environment_->setDynamicTypeSize(dynamicTypeSize(record.textScale));
        });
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
    textScaleObserver_.reset();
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
