#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "Platform/Concurrency/Signal.h"
#include "ViewModels/MCPSetupWizard/MCPConnectStepModel.h"
#include "ViewModels/MCPSetupWizard/MCPSetupWizardEnvironment.h"

class QVBoxLayout;

namespace pelmox {

class MCPSetupWizardState;
class StepFrame;

// The connect step: one collapsible card per assistant (its hint, its entry to copy and
// "Configure automatically" with the outcome) and one for any other MCP client (the endpoint
// and the bridge). Made anew each time the step is entered, so it starts with every card closed
// and no outcome.
class MCPConnectStepView final : public QWidget {
  public:
    MCPConnectStepView(MCPSetupWizardState& state, const MCPSetupWizardEnvironment& environment,
                       QWidget* parent = nullptr);

    MCPConnectStepModel& model() const { return *model_; }

  private:
    class Card;

    QWidget* makeBody(const MCPConnectStepModel::Card& card, QWidget* parent);
    QWidget* providerBody(MCPClientConfigurator::Client client, QWidget* parent);
    QWidget* genericBody(QWidget* parent);
    QWidget* labeledSnippet(const QString& label, const std::string& value, QWidget* parent);
    void refresh();

    const MCPSetupWizardEnvironment& env_;
    std::unique_ptr<MCPConnectStepModel> model_;
    std::vector<Card*> cards_;
    Subscription modelObserver_;
};

}  // namespace pelmox
