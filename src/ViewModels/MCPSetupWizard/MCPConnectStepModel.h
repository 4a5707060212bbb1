#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Concurrency/Signal.h"
#include "Services/MCP/MCPClientConfigurator.h"

namespace pelmox {

class BackgroundExecutor;
class UserDefaults;

// Where one assistant's automatic configuration stands in the connect step.
struct MCPConfigureUIState {
    enum class Kind { idle, working, done, failed };
    Kind kind = Kind::idle;
    std::optional<MCPClientConfigurator::Outcome> outcome;  // done
    std::string message;                                     // failed: the writer's description

    bool operator==(const MCPConfigureUIState&) const = default;
};

// The connect step of the MCP set-up wizard: one card per assistant the writer knows and one for
// any other client, at most one open; each assistant's hint and entry to copy (the writer's own
// text), and "Configure automatically", which runs the writer off the main thread and brings the
// outcome back. What the step shows comes only from this visit's presses: it reads no
// assistant's file. Made anew each time the step is entered. Main thread only.
class MCPConnectStepModel {
public:
    static constexpr const char* genericID = "generic";

    struct Environment {
        std::shared_ptr<const MCPClientConfigurator> writer;  // never null
        std::shared_ptr<BackgroundExecutor> worker;           // where the writer runs; never null
        std::shared_ptr<MainQueue> mainQueue;                 // never null
        UserDefaults& defaults;                               // the server's stored port
    };

    struct Card {
        std::string id;
        std::string title;
        std::optional<MCPClientConfigurator::Client> client;  // none: any other MCP client
    };

    explicit MCPConnectStepModel(Environment environment);
    MCPConnectStepModel(const MCPConnectStepModel&) = delete;
    MCPConnectStepModel& operator=(const MCPConnectStepModel&) = delete;

    // A card opened or closed, or a configuration moved on.
    Signal<> changed;

    // The four assistants in the writer's order, then the generic card.
    static std::vector<Card> cards();

    const std::optional<std::string>& expandedID() const { return expandedID_; }
    // Opens the card (closing the open one), or closes it when it is the open one.
    void toggle(const std::string& id);

    // Marks the assistant working and hands the writer to the worker; the outcome or the error
    // comes back on the main queue while this step lives.
    void configure(MCPClientConfigurator::Client client);
    MCPConfigureUIState result(MCPClientConfigurator::Client client) const;
    bool isConfigured(MCPClientConfigurator::Client client) const;
    bool isWorking(MCPClientConfigurator::Client client) const;

    // "Added to <path> — restart <assistant>." or "Already configured in <path>.".
    static std::string doneText(const MCPClientConfigurator::Outcome& outcome, MCPClientConfigurator::Client client);

    // The texts of the cards.
    std::string hint(MCPClientConfigurator::Client client) const;
    std::string snippet(MCPClientConfigurator::Client client) const;
    std::string httpURL() const;
    std::string bridgePath() const;

private:
    Environment env_;
    std::optional<std::string> expandedID_;
    std::map<MCPClientConfigurator::Client, MCPConfigureUIState> results_;
    // Held weakly by the writer's answer, so an answer for a step that is gone is dropped.
    std::shared_ptr<MCPConnectStepModel*> self_ = std::make_shared<MCPConnectStepModel*>(this);
};

}  // namespace pelmox
