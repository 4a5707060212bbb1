/*
 * Builds two pages near the end of setup: the switch for starting at login, and the closing page
 * with its tips. Each constructor lays the widgets out once, subscribes to its source of truth and
 * calls refresh(), which runs again on later changes. Input goes the other way, from the buttons
 * and the switch into the model or the shared OnboardingState. The subscriptions are the last
 * members declared, so they end before the model or state they watch is released.
 */
#include "Views/Onboarding/ClosingStepViews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Onboarding/DoneStepTexts.h"
#include "ViewModels/Onboarding/LaunchAtLoginStepModel.h"
#include "ViewModels/Onboarding/OnboardingState.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/SetupSteps/StepSymbol.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

LaunchAtLoginStepView::LaunchAtLoginStepView(const std::shared_ptr<OnboardingState>& state,
                                             std::shared_ptr<LoginItemControl> loginItem, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<LaunchAtLoginStepModel>(*state, std::move(loginItem))) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    StepFrame::Spec spec;
    spec.title = QStringLiteral("Keep Pelmox running in the background");
    spec.subtitle = QStringLiteral(
        "Power and battery data is only useful if it's continuous. Launching Pelmox automatically at login means your "
        "history doesn't have gaps and your custom alerts can fire when you're not looking.");
    spec.primaryLabel = QStringLiteral("Continue");
    // The frame is a child of this view and goes away with it, so its actions can hold a plain
    // this.
    spec.primaryAction = [this] { model_->pressContinue(); };
    spec.secondaryLabel = QStringLiteral("Back");
    spec.secondaryAction = [this] { model_->pressBack(); };
    frame_ = new StepFrame(std::move(spec), this);
    outer->addWidget(frame_);

    auto& content = frame_->content();
    content.setSpacing(18);
    content.addWidget(new StepSymbol("power.circle.fill", 92, SystemColors::accent(), frame_));

    auto* card = controlCard(10, 14, frame_);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(16);
    auto* label = new QVBoxLayout;
    label->setSpacing(4);
    label->addWidget(stepText(QStringLiteral("Launch Pelmox at login"), {12, FontWeight::semibold},
                              SystemColors::label(), 1, false, card));
    label->addWidget(stepText(QStringLiteral("Recommended. Pelmox stays in the menu bar — no dock icon required."),
                              StepFonts::caption, SystemColors::secondaryLabel(), 1, true, card));
    row->addLayout(label, 1);
    toggle_ = new SwitchToggle(card);
    toggle_->setAccessibleName(QStringLiteral("Launch Pelmox at login"));
    // Set before the connection below exists, so showing the starting state cannot reach
    // setEnabled() as if the person had flipped the switch.
    showChecked(*toggle_, model_->isEnabled());
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool on) { model_->setEnabled(on); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    auto* cardRow = new QHBoxLayout;
    cardRow->addStretch(1);
    cardRow->addWidget(card);
    cardRow->addStretch(1);
    content.addLayout(cardRow);

    errorBox_ = new TintedPlate({ThemeColors::orange(), 0.08, 8}, frame_);
    auto* error = new QHBoxLayout(errorBox_);
    error->setContentsMargins(10, 10, 10, 10);
    error->setSpacing(6);
    error->addWidget(symbolColumn("exclamationmark.triangle.fill", StepFonts::caption, ThemeColors::orange(), 12, 1,
                                  errorBox_));
    errorText_ = stepText({}, StepFonts::caption, SystemColors::label(), 0.8, true, errorBox_);
    error->addWidget(errorText_, 1);
    content.addWidget(errorBox_);

    auto* footnote = stepText(QStringLiteral("You can change this any time in Pelmox → Settings → General."),
                              StepFonts::caption, SystemColors::secondaryLabel(), 1, true, frame_);
    footnote->setAlignment(Qt::AlignHCenter);
    content.addWidget(footnote);

    // Comes last because refresh() touches the frame, the switch and the error box, which must all
    // exist by then.
    modelObservation_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

// Defaulted here, where LaunchAtLoginStepModel is a complete type; the header only declares it
// forward, and unique_ptr needs the full type to delete it.
LaunchAtLoginStepView::~LaunchAtLoginStepView() = default;

void LaunchAtLoginStepView::refresh() {
    // The system's state, shown without counting as a person's change.
    showChecked(*toggle_, model_->isEnabled());
    frame_->setPrimaryDisabled(!model_->continueEnabled());
    // A copy that cannot start at login says why up front, and its switch stays off.
    toggle_->setEnabled(!model_->unavailableReason());
    // The last error wins over the standing reason. With both set the error is shown, with only a
    // reason the reason; with neither, the box is hidden and its old text stays in the label
    // unseen.
    const auto& shown = model_->lastError() ? model_->lastError() : model_->unavailableReason();
    errorBox_->setVisible(shown.has_value());
    if (shown) errorText_->setText(qtext(*shown));
}

DoneStepView::DoneStepView(std::shared_ptr<OnboardingState> state, QWidget* parent)
    : QWidget(parent), state_(std::move(state)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const auto texts = DoneStepTexts::make(state_->mode.get(), state_->helper().values().status.isEnabled());
    StepFrame::Spec spec;
    spec.title = qtext(texts.title);
    spec.subtitle = qtext(texts.subtitle);
    spec.primaryLabel = QStringLiteral("Done");
    // The button holds no share of the state; the one taken by lock() keeps the state alive until
    // finish() returns.
    const std::weak_ptr<OnboardingState> weak = state_;
    spec.primaryAction = [weak] {
        if (const auto state = weak.lock()) state->finish();
    };
    frame_ = new StepFrame(std::move(spec), this);
    outer->addWidget(frame_);
    auto& content = frame_->content();
    content.setSpacing(22);
    stepSymbol_ = new StepSymbol(texts.symbol, 110, ThemeColors::green(), frame_);
    content.addWidget(stepSymbol_);
    helperObservation_ = state_->helper().observe([this] { refresh(); });
    refresh();
}

// Runs once at construction and then on the helper's changes; the mode is not observed here, only
// read again each time.
void DoneStepView::refresh() {
    const auto texts = DoneStepTexts::make(state_->mode.get(), state_->helper().values().status.isEnabled());
    frame_->setTitle(qtext(texts.title));
    frame_->setSubtitle(qtext(texts.subtitle));
    stepSymbol_->setSymbol(texts.symbol, ThemeColors::green());
    // The number of tips can differ between texts, so the column is rebuilt whole. On the first
    // run tips_ is null and delete does nothing; later, deleting the widget also takes it out of
    // the content layout, so the new column lands in the same last place.
    delete tips_;
    tips_ = new QWidget(frame_);
    auto* column = new QVBoxLayout(tips_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    for (const auto& tip : texts.tips) column->addWidget(symbolTextRow(tip.symbol, qtext(tip.title), qtext(tip.text), tips_));
    frame_->content().addWidget(tips_);
}

}  // namespace pelmox
