/*
 * Runs the connect step's cards and carries each automatic configuration to a worker and back. A
 * press records the working state at once, the worker calls the writer, and the answer is posted
 * to the main queue, where it replaces that state. Because results_ is touched only on the main
 * thread, it needs no lock. The remaining texts are fetched from the writer on request.
 */
#include "ViewModels/MCPSetupWizard/MCPConnectStepModel.h"

#include "Platform/Concurrency/BackgroundExecutor.h"

namespace pelmox {

using Client = MCPClientConfigurator::Client;

MCPConnectStepModel::MCPConnectStepModel(Environment environment) : env_(std::move(environment)) {}

std::vector<MCPConnectStepModel::Card> MCPConnectStepModel::cards() {
    std::vector<Card> cards;
    for (const Client client : MCPClientConfigurator::allClients) {
        cards.push_back({std::string(MCPClientConfigurator::id(client)),
                         std::string(MCPClientConfigurator::displayName(client)), client});
    }
    cards.push_back({genericID, "Any other MCP client", std::nullopt});
    return cards;
}

void MCPConnectStepModel::toggle(const std::string& id) {
    // At most one id is held, so with "a" open, toggling "b" replaces it and toggling "b" again
    // leaves no card open.
    if (expandedID_ == id) {
        expandedID_.reset();
    } else {
        expandedID_ = id;
    }
    changed.emit();
}

void MCPConnectStepModel::configure(Client client) {
    results_[client] = {MCPConfigureUIState::Kind::working, std::nullopt, {}};
    changed.emit();
    // The job copies the shared pointers and a weak handle instead of this, so the writer and
    // queue stay alive even if the step is destroyed while the job runs.
    env_.worker->run([writer = env_.writer, mainQueue = env_.mainQueue, weak = std::weak_ptr(self_), client] {
        MCPConfigureUIState answer;
        try {
            answer = {MCPConfigureUIState::Kind::done, writer->configure(client), {}};
        } catch (const std::exception& error) {
            answer = {MCPConfigureUIState::Kind::failed, std::nullopt, error.what()};
        }
        mainQueue->post([weak, client, answer = std::move(answer)] {
            // The handle is checked on the main thread, where the step also lives and dies, so it
            // cannot vanish between this check and the update.
            const auto self = weak.lock();
            if (!self) return;
            MCPConnectStepModel& step = **self;
            step.results_[client] = answer;
            step.changed.emit();
        });
    });
}

MCPConfigureUIState MCPConnectStepModel::result(Client client) const {
    const auto found = results_.find(client);
    // A client that was never pressed has no entry and reads as idle.
    return found == results_.end() ? MCPConfigureUIState{} : found->second;
}

bool MCPConnectStepModel::isConfigured(Client client) const {
    return result(client).kind == MCPConfigureUIState::Kind::done;
}

bool MCPConnectStepModel::isWorking(Client client) const {
    return result(client).kind == MCPConfigureUIState::Kind::working;
}

std::string MCPConnectStepModel::doneText(const MCPClientConfigurator::Outcome& outcome, Client client) {
    if (outcome.status == MCPClientConfigurator::Outcome::Status::alreadyPresent) {
        return "Already configured in " + outcome.displayPath + ".";
    }
    return "Added to " + outcome.displayPath + " \u2014 restart " + std::string(MCPClientConfigurator::displayName(client)) +
           ".";
}

std::string MCPConnectStepModel::hint(Client client) const { return env_.writer->manualHint(client); }

std::string MCPConnectStepModel::snippet(Client client) const { return env_.writer->manualSnippet(client); }

std::string MCPConnectStepModel::httpURL() const { return MCPClientConfigurator::httpURL(env_.defaults); }

std::string MCPConnectStepModel::bridgePath() const { return env_.writer->stdioBridgePath().string(); }

}  // namespace pelmox
