/*
 * Builds three of the wizard's pages: welcome, enabling the server, and the closing page. The
 * first and last are fixed content in a StepFrame whose buttons call straight into the wizard
 * state, so plain functions are enough for them. The enable page has to follow changes, so it is a
 * class: the state's signal and the server's notification both lead to refresh(), which reads
 * everything again and rewrites the switch, the status line and the main button. The state is held
 * by reference throughout and must outlive the pages.
 */
#include "Views/MCPSetupWizard/MCPWizardSteps.h"

#include <array>

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Platform/Concurrency/NotificationCenter.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"
#include "ViewModels/Settings/MCPServerStatus.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/SetupSteps/StepSymbol.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr std::array<const char*, 4> examplePrompts{
    "Top off my Mac to 100% two hours before my flight next week.",
    "What's drawing the most power on my Mac right now?",
    "Cap my charging at 80% to protect the battery.",
    "How has my battery health changed over the last month?",
};

// Keeps a label's scaled font italic: the text scale sets a new font on every change.
class KeepItalic final : public QObject {
  public:
    // The label is the parent, so it deletes this filter along with itself and nobody has to keep
    // the pointer. The first italicize() covers the font the label already has, for which no
    // change event will come.
    explicit KeepItalic(QWidget& label) : QObject(&label) {
        label.installEventFilter(this);
        italicize(label);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FontChange) italicize(*static_cast<QWidget*>(watched));
        // The event is passed on, so the label still does its own work for the new font.
        return false;
    }

  private:
    static void italicize(QWidget& label) {
        // This check ends a loop: setFont() below sends another FontChange, which comes back
        // through eventFilter() to this point. The second time round the font is already italic
        // and nothing more is set.
        if (label.font().italic()) return;
        QFont font = label.font();
        font.setItalic(true);
        label.setFont(font);
    }
};

QWidget* promptBubble(const QString& prompt, QWidget* parent) {
    auto* bubble = new TintedPlate({SystemColors::primary(), 0.05, 9}, parent);
    auto* inset = new QVBoxLayout(bubble);
    inset->setContentsMargins(12, 10, 12, 10);
    auto* text = stepText(QStringLiteral("\u201C") + prompt + QStringLiteral("\u201D"), {13}, SystemColors::primary(), 1, true, bubble);
    text->setOpacity(0.88);
    // Not a leak: the label owns the object.
    new KeepItalic(*text);
    inset->addWidget(text);
    return bubble;
}

QWidget* featureRow(const QString& title, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(stepText(title, {13, FontWeight::semibold}, SystemColors::primary(), 1, false, row));
    stack->addWidget(stepText(text, {12}, SystemColors::secondaryLabel(), 1, true, row));
    return row;
}

QWidget* tipRow(const QString& tip, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The bullet keeps its own width and the text takes the rest of the line. Both are aligned to
    // the top, so the bullet stays beside the first line when a long tip wraps.
    line->setSpacing(8);
    auto* bullet = stepText(QStringLiteral("\u2022"), {13}, SystemColors::secondaryLabel(), 1, false, row);
    bullet->setAccessibleName({});
    line->addWidget(bullet, 0, Qt::AlignTop);
    auto* text = stepText(tip, {13}, SystemColors::primary(), 1, true, row);
    text->setOpacity(0.85);
    line->addWidget(text, 1, Qt::AlignTop);
    return row;
}

}  // namespace

// Returns the frame without a parent, so the caller has to take it over; the window controller
// hands it to showStep(). There is no step before this one, hence no label and an empty action for
// the second button.
QWidget* makeMCPWelcomeStep(MCPSetupWizardState& state) {
    auto* frame = new StepFrame({QStringLiteral("Let your AI assistant read your Mac's power."),
                                 QStringLiteral("Claude, Codex, Cursor, and other MCP tools get a local-only view of "
                                                "your power data \u2014 plus guarded control of charging."),
                                 QStringLiteral("Get started"), [&state] { state.advance(); }, false, std::nullopt, {}});
    frame->setObjectName(QStringLiteral("MCPWelcomeStep"));
    auto* column = new QWidget(frame);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 10, 0, 0);
    stack->setSpacing(8);
    stack->addWidget(
        stepText(QStringLiteral("Once connected, just ask:"), {13, FontWeight::medium}, SystemColors::secondaryLabel(), 1, false, column));
    // The prompts are stored without quotation marks; promptBubble() puts the curly ones round
    // them.
    for (const char* prompt : examplePrompts) stack->addWidget(promptBubble(QString::fromUtf8(prompt), column));
    frame->content().addWidget(column);
    // The stretch takes up spare height, so the content stays at the top of the page.
    frame->content().addStretch(1);
    return frame;
}

// The main button's label given here is just a starting value. The refresh() at the end of the
// constructor replaces it, and sets whether the button is disabled, from what the state says at
// that moment.
MCPEnableStepView::MCPEnableStepView(MCPSetupWizardState& state, const MCPSetupWizardEnvironment& environment,
                                     QWidget* parent)
    : QWidget(parent), state_(state), env_(environment) {
    setObjectName(QStringLiteral("MCPEnableStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    frame_ = new StepFrame({QStringLiteral("Turn on the MCP server"),
                            QStringLiteral("Pelmox runs a server bound to 127.0.0.1 \u2014 your own machine only. "
                                           "Nothing is exposed to the internet, and no data leaves your Mac."),
                            QStringLiteral("Enable to continue"), [&state] { state.advance(); }, true,
                            QStringLiteral("Back"), [&state] { state.goBack(); }},
                           this);
    layout->addWidget(frame_);
    auto* column = new QWidget(frame_);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 10, 0, 0);
    stack->setSpacing(18);
    // Has to come before the first refresh(), which uses toggle_, dot_ and status_ unchecked; this
    // call creates all three.
    stack->addWidget(makeServerCard());
    auto* features = new QVBoxLayout;
    features->setSpacing(10);
    features->addWidget(featureRow(
        QStringLiteral("Read first"),
        QStringLiteral("Assistants can read live power, battery health, and energy history out of the box."), column));
    features->addWidget(featureRow(QStringLiteral("Guarded control"),
                                   QStringLiteral("Charge limit, force-discharge, and smart top-offs are exposed too "
                                                  "\u2014 behind the same safety guards as the app."),
                                   column));
    stack->addLayout(features);
    frame_->content().addWidget(column);
    frame_->content().addStretch(1);
    // Two sources are needed because the switch and the server change separately: flipping the
    // switch changes the state at once, while the server reports later that it has started or
    // stopped. The callbacks capture this, so the subscriptions are kept as members of the view.
    stateObserver_ = state_.changed.connect([this] { refresh(); });
    serverObserver_ = env_.notifications.addObserver(mcpServerStateChangedNotification,
                                                     [this](const Notification&) { refresh(); });
    // Fills in the page now, without waiting for a first change.
    refresh();
}

QWidget* MCPEnableStepView::makeServerCard() {
    TintedPlate* card = controlCard(10, 14, this);
    card->setObjectName(QStringLiteral("MCPServerCard"));
    auto* stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    switchRow->addWidget(stepText(QStringLiteral("Enable MCP Server"), {13, FontWeight::medium}, SystemColors::primary(), 1, false, card));
    switchRow->addStretch(1);
    toggle_ = new SwitchToggle(card);
    toggle_->setObjectName(QStringLiteral("MCPWizardServerSwitch"));
    toggle_->setAccessibleName(QStringLiteral("Enable MCP Server"));
    // A flip by the user goes to the state and comes back as a refresh() through its changed
    // signal. A value the state already has is dropped, so an echo cannot start another round.
    QObject::connect(toggle_, &SwitchToggle::toggled, this, [this](bool on) {
        if (on != state_.serverEnabled()) state_.setServerEnabled(on);
    });
    switchRow->addWidget(toggle_);
    stack->addLayout(switchRow);
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    dot_ = new ColorDot(SystemColors::secondaryLabel(), 7, card, 0.4);
    status_ = stepText({}, {11}, SystemColors::secondaryLabel(), 1, false, card);
    status_->setObjectName(QStringLiteral("MCPWizardServerStatus"));
    statusRow->addWidget(dot_, 0, Qt::AlignVCenter);
    statusRow->addWidget(status_, 1);
    stack->addLayout(statusRow);
    return card;
}

void MCPEnableStepView::refresh() {
    // Blocks the switch's signals until the end of this method, so that setChecked() does not look
    // like a flip by the user and write back to the state.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(state_.serverEnabled());
    // The status is worked out apart from the switch. With the switch on but the server not
    // running, the dot stays grey and the text tells why or what is going on.
    const auto status = serverStatus(env_, state_.serverEnabled());
    status_->setText(QString::fromStdString(status.text));
    if (status.running) {
        dot_->setColor(ThemeColors::green());
    } else {
        dot_->setColor(SystemColors::secondaryLabel(), 0.4);
    }
    // Label and disabled flag come from the state together, so the button's wording matches
    // whether it can be pressed.
    const auto buttons = state_.buttons();
    frame_->setPrimaryLabel(QString::fromStdString(buttons.primary));
    frame_->setPrimaryDisabled(buttons.primaryDisabled);
}

// Like the welcome page, it is returned without a parent. "Finish" calls state.finish(), whose
// onFinished hook the window controller has set to hide the window; "Back" returns to the step
// before.
QWidget* makeMCPDoneStep(MCPSetupWizardState& state) {
    auto* frame = new StepFrame({QStringLiteral("You're all set"),
                                 QStringLiteral("Restart the assistant you connected so it loads the Pelmox server, "
                                                "then try asking it something."),
                                 QStringLiteral("Finish"), [&state] { state.finish(); }, false, QStringLiteral("Back"),
                                 [&state] { state.goBack(); }});
    frame->setObjectName(QStringLiteral("MCPDoneStep"));
    auto* column = new QWidget(frame);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(20);
    stack->addWidget(new StepSymbol("checkmark.circle.fill", 96, ThemeColors::green(), column));
    auto* tips = new QVBoxLayout;
    tips->setSpacing(10);
    tips->addWidget(tipRow(QStringLiteral("Quit and reopen the assistant you configured \u2014 most pick up new MCP "
                                          "servers only on launch."),
                           column));
    tips->addWidget(tipRow(QStringLiteral("Try it: \u201CWhat's drawing the most power on my Mac right now?\u201D"), column));
    tips->addWidget(tipRow(QStringLiteral("Connection details stay available any time in Settings \u25B8 MCP Server."),
                           column));
    stack->addLayout(tips);
    frame->content().addWidget(column);
    frame->content().addStretch(1);
    return frame;
}

}  // namespace pelmox
