/*
 * Builds a step with a column of cards that open and close, where all the bodies are made up front
 * and merely shown or hidden. Header clicks and the configure button call the MCPConnectStepModel
 * and change no card directly. The model's changed signal then refreshes all the cards from its
 * current state, which is how an opened card, a running configuration and its result reach the
 * screen.
 */
#include "Views/MCPSetupWizard/MCPConnectStepView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardState.h"
#include "Views/MCPSetupWizard/MCPCodeBlock.h"
#include "Views/Shared/SetupSteps/StepColors.h"
#include "Views/Shared/SetupSteps/StepFrame.h"
#include "Views/Shared/SetupSteps/StepWidgets.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Client = MCPClientConfigurator::Client;
using Kind = MCPConfigureUIState::Kind;

QString qtext(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// One card: the header that opens and closes it, the configured mark, and the body while open.
class MCPConnectStepView::Card final : public TintedPlate {
  public:
    // The body is made from inside this constructor, and for a provider card the step writes the
    // configure, working and outcome widgets into the fields of this half-built card. That works
    // because the fields have their null defaults before the constructor body starts, and because
    // the step has its model and environment ready before it makes a card.
    Card(const MCPConnectStepModel::Card& card, MCPConnectStepView& step, QWidget* parent)
        : TintedPlate({StepColors::controlBackground(), 1, 10}, parent), card_(card) {
        setObjectName(QStringLiteral("MCPCard-") + qtext(card.id));
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        header_ = new SettingsPlainButton(qtext(card.title), this);
        header_->setObjectName(QStringLiteral("MCPCardHeader-") + qtext(card.id));
        header_->setCheckable(true);  // the open card's header reads as selected
        auto& line = header_->label();
        line.setContentsMargins(14, 12, 14, 12);
        line.setSpacing(8);
        auto* title = stepText(qtext(card.title), {13, FontWeight::semibold}, SystemColors::primary(), 1, false, header_);
        // Mouse events pass through the title to the header below, so a click on the words opens
        // the card too.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        line.addWidget(title);
        mark_ = new SymbolView("checkmark.circle.fill", {12}, ThemeColors::green(), 1, header_);
        mark_->setAccessibleName(QStringLiteral("Configured"));
        line.addWidget(mark_);
        line.addStretch(1);
        chevron_ = new SymbolView("chevron.right", {11, FontWeight::semibold}, SystemColors::secondaryLabel(), 1, header_);
        line.addWidget(chevron_);
        // The step is captured by reference; the card sits in the step's own widget tree and so
        // does not outlive it.
        QObject::connect(header_, &SettingsPlainButton::clicked, this, [this, &step] { step.model().toggle(card_.id); });
        stack->addWidget(header_);
        body_ = step.makeBody(card, this);
        stack->addWidget(body_);
    }

    // Sets all the live parts from the model, so it can run at any time and any number of times.
    // Since one expanded id is compared with the card's own, two cards with different ids are
    // never open together.
    void refresh(const MCPConnectStepModel& model) {
        const bool open = model.expandedID() == card_.id;
        body_->setVisible(open);
        // The chevron turned a quarter clockwise reads as pointing down.
        chevron_->setSymbol(open ? "chevron.down" : "chevron.right", SystemColors::secondaryLabel());
        header_->setAccessibleDescription(open ? QStringLiteral("Collapses setup details")
                                               : QStringLiteral("Expands setup details"));
        // A click flips a checkable button by itself; setting it here brings the header back to
        // what the model says is open.
        header_->setChecked(open);
        mark_->setVisible(card_.client && model.isConfigured(*card_.client));
        // The generic card has no client and its body sets none of the fields used below, which
        // are still null for it.
        if (!card_.client) return;
        const auto result = model.result(*card_.client);
        // While working, the button is disabled and the spinner shows; once done or failed, the
        // button is enabled again and the outcome takes the spinner's place. In any other state
        // the button stands alone.
        configure_->setEnabled(result.kind != Kind::working);
        working_->setVisible(result.kind == Kind::working);
        outcome_->setVisible(result.kind == Kind::done || result.kind == Kind::failed);
        // The outcome is dereferenced without a check, so a result of kind done must carry one. A
        // failed result is described by its message instead.
        if (result.kind == Kind::done) {
            outcomeMark_->setSymbol("checkmark.circle.fill", ThemeColors::green());
            outcomeText_->setText(qtext(MCPConnectStepModel::doneText(*result.outcome, *card_.client)));
        } else if (result.kind == Kind::failed) {
            outcomeMark_->setSymbol("exclamationmark.triangle.fill", ThemeColors::orange());
            outcomeText_->setText(qtext(result.message));
        }
    }

    // The provider body's live parts.
    ActionButton* configure_ = nullptr;
    QWidget* working_ = nullptr;
    QWidget* outcome_ = nullptr;
    SymbolView* outcomeMark_ = nullptr;
    TokenLabel* outcomeText_ = nullptr;

  private:
    MCPConnectStepModel::Card card_;
    SettingsPlainButton* header_ = nullptr;
    SymbolView* mark_ = nullptr;
    SymbolView* chevron_ = nullptr;
    QWidget* body_ = nullptr;
};

// The buttons of the frame keep a reference to `state`, which therefore has to outlive this view.
// The environment is copied because the code blocks need its pasteboard, clock and queue.
MCPConnectStepView::MCPConnectStepView(MCPSetupWizardState& state, const MCPSetupWizardEnvironment& environment,
                                       QWidget* parent)
    : QWidget(parent),
      env_(environment),
      model_(std::make_unique<MCPConnectStepModel>(
          MCPConnectStepModel::Environment{environment.writer, environment.worker, environment.mainQueue,
                                           environment.defaults})) {
    setObjectName(QStringLiteral("MCPConnectStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new StepFrame({QStringLiteral("Connect your assistant"),
                                 QStringLiteral("Pick a tool to see its setup \u2014 Pelmox can configure it for you, or "
                                                "copy the snippet in by hand. Restart the assistant afterward."),
                                 QStringLiteral("Done"), [&state] { state.advance(); }, false, QStringLiteral("Back"),
                                 [&state] { state.goBack(); }},
                                this);
    layout->addWidget(frame);
    auto* column = new QWidget(frame);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 10, 0, 0);
    stack->setSpacing(8);
    for (const auto& card : MCPConnectStepModel::cards()) {
        // The column owns the card; cards_ merely borrows the pointer for refresh.
        auto* made = new Card(card, *this, column);
        cards_.push_back(made);
        stack->addWidget(made);
    }
    frame->content().addWidget(column);
    frame->content().addStretch(1);
    // The first refresh is needed because the cards are built with their bodies, spinners and
    // outcomes not yet hidden; it brings them to the model's state before the step is used.
    modelObserver_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

QWidget* MCPConnectStepView::makeBody(const MCPConnectStepModel::Card& card, QWidget* parent) {
    return card.client ? providerBody(*card.client, parent) : genericBody(parent);
}

// `parent` must be a Card, as the cast is not checked. This holds because makeBody is called from
// the Card constructor, which passes itself.
QWidget* MCPConnectStepView::providerBody(Client client, QWidget* parent) {
    auto* card = static_cast<Card*>(parent);
    auto* body = new QWidget(parent);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(14, 0, 14, 12);
    stack->setSpacing(10);
    stack->addWidget(stepText(qtext(model_->hint(client)), {11}, SystemColors::secondaryLabel(), 1, true, body));
    stack->addWidget(new MCPCodeBlock(model_->snippet(client), {env_.pasteboard, env_.clock, env_.mainQueue}, body));

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    card->configure_ = new ActionButton(QStringLiteral("Configure automatically"), ActionButton::Style::bordered, body);
    card->configure_->setObjectName(QStringLiteral("MCPConfigure-") + qtext(std::string(MCPClientConfigurator::id(client))));
    // Nothing is awaited here: progress and result come back through the model's changed signal
    // and refresh.
    QObject::connect(card->configure_, &ActionButton::clicked, this, [this, client] { model_->configure(client); });
    row->addWidget(card->configure_, 0, Qt::AlignTop);

    // The spinner and its text share a holder so that one setVisible hides both. The outcome below
    // works the same way, and as a layout gives hidden widgets no room, the two take turns beside
    // the button.
    card->working_ = new QWidget(body);
    auto* working = new QHBoxLayout(card->working_);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(5);
    working->addWidget(new ProgressSpinner(SystemColors::secondaryLabel(), 9, 12, card->working_));
    working->addWidget(stepText(QStringLiteral("Configuring\u2026"), {11}, SystemColors::secondaryLabel(), 1, false, card->working_));
    row->addWidget(card->working_, 0, Qt::AlignVCenter);

    card->outcome_ = new QWidget(body);
    auto* outcome = new QHBoxLayout(card->outcome_);
    outcome->setContentsMargins(0, 0, 0, 0);
    outcome->setSpacing(5);
    // The green tick and the empty text are placeholders; refresh sets both before it shows a
    // result.
    card->outcomeMark_ = new SymbolView("checkmark.circle.fill", {11}, ThemeColors::green(), 1, card->outcome_);
    outcome->addWidget(card->outcomeMark_, 0, Qt::AlignTop);
    card->outcomeText_ = stepText({}, {11}, SystemColors::secondaryLabel(), 1, true, card->outcome_);
    card->outcomeText_->setObjectName(QStringLiteral("MCPConfigureOutcome"));
    outcome->addWidget(card->outcomeText_, 1, Qt::AlignTop);
    row->addWidget(card->outcome_, 1);
    row->addStretch(0);
    stack->addLayout(row);
    return body;
}

// Has no configure button and stores nothing in the card, so `parent` can be any widget here.
QWidget* MCPConnectStepView::genericBody(QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(14, 0, 14, 12);
    stack->setSpacing(10);
    stack->addWidget(stepText(QStringLiteral("Point it at the HTTP endpoint, or run the bundled stdio bridge:"), {11}, SystemColors::secondaryLabel(), 1, true, body));
    stack->addWidget(labeledSnippet(QStringLiteral("HTTP"), model_->httpURL(), body));
    stack->addWidget(labeledSnippet(QStringLiteral("stdio"), model_->bridgePath(), body));
    return body;
}

// Each snippet gets its own code block with its own "Copied" message, so copying the HTTP address
// leaves the caption of the stdio button as it was.
QWidget* MCPConnectStepView::labeledSnippet(const QString& label, const std::string& value, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    stack->addWidget(stepText(label, {10, FontWeight::medium}, SystemColors::secondaryLabel(), 1, false, holder));
    stack->addWidget(new MCPCodeBlock(value, {env_.pasteboard, env_.clock, env_.mainQueue}, holder));
    return holder;
}

// Goes through all the cards rather than the clicked one: when the expanded id moves from one card
// to another, the first has to close as the second opens.
void MCPConnectStepView::refresh() {
    for (Card* card : cards_) card->refresh(*model_);
}

}  // namespace pelmox
