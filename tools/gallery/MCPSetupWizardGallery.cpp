/*
 * Builds gallery pages of the MCP set-up wizard by driving its real controller to the wanted step.
 * An entry's callback constructs a page, which first writes a small home directory and the bridge
 * into place, then creates the controller over them, advances its state and finally takes the
 * controller's window in as a child. Configuration results arrive through a main queue that the
 * page has to pump itself. The files and the enabled setting must be there before the controller
 * is made.
 */
#include "MCPSetupWizardGallery.h"

#include <memory>

#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Concurrency/VirtualClock.h"
#include "Platform/Files/AtomicFile.h"
#include "Services/MCP/MCPClientConfigurator.h"
#include "Views/MCPSetupWizard/MCPConnectStepView.h"
#include "Views/MCPSetupWizard/MCPSetupWizardWindowController.h"
#include "Views/Shared/SetupSteps/StepWindow.h"

namespace pelmox::gallery {
namespace {

enum class WizardScene { welcome, enableRunning, connected, claudeDesktopCard, done };

// The wizard's window with what it works with: a temporary home holding a Cursor file with
// another server, the bridge beside it, the writer run inline and its answers pumped.
class WizardPage final : public QWidget {
  public:
    WizardPage(GalleryWorkspace& workspace, WizardScene scene) {
        // dir_ is already constructed here, since members are initialised before the constructor's
        // body runs.
        const std::filesystem::path root = dir_.path().toStdString();
        // A fixed path, so the snippets read the same in every run.
        const std::filesystem::path bridge = "/tmp/pelmox-gallery-wizard/Applications/Pelmox/bin/pelmox-mcp";
        std::filesystem::create_directories(bridge.parent_path());
        // The stub gets mode 0755 so that it counts as an executable file.
        writeFileAtomically(bridge, "#!/bin/sh\n", 0755);
        const auto cursor = root / "home/ann/.cursor/mcp.json";
        std::filesystem::create_directories(cursor.parent_path());
        // The file already names another server, so configuring Cursor has to work with existing
        // content and not with an empty file.
        writeFileAtomically(cursor, R"({"mcpServers": {"someone": {"command": "/usr/bin/other"}}})", 0644);
        if (scene != WizardScene::welcome) workspace.defaults().set(MCPServer::enabledKey, true);
        controller_ = std::make_unique<MCPSetupWizardWindowController>(MCPSetupWizardEnvironment{
            workspace.defaults(), NotificationCenter::shared(), mainQueue_, std::make_shared<VirtualClock>(), nullptr,
            std::make_shared<MCPClientConfigurator>(root / "home/ann", bridge), std::make_shared<InlineExecutor>(),
            [] { return std::optional(MCPServer::Snapshot{true, std::nullopt}); }});
        auto& state = controller_->state();
        // The advances below are counted from the step that reset() leaves current, so this must
        // come before them.
        state.reset();
        const bool connectStep = scene == WizardScene::connected || scene == WizardScene::claudeDesktopCard;
        // The number of advances from the first step: none for welcome, one for enableRunning, two
        // for both connect scenes and three for done. A step added to the wizard shifts these
        // numbers.
        const int steps = scene == WizardScene::welcome ? 0 : scene == WizardScene::enableRunning ? 1 : connectStep ? 2 : 3;
        for (int i = 0; i < steps; ++i) state.advance();
        if (scene == WizardScene::claudeDesktopCard) {
            // The cast is unchecked and holds only because two advances have made the connect step
            // current.
            static_cast<MCPConnectStepView*>(controller_->window().currentStep())->model().toggle("claudeDesktop");
        }
        if (scene == WizardScene::connected) {
            auto* step = static_cast<MCPConnectStepView*>(controller_->window().currentStep());
            step->model().toggle("cursor");
            step->model().configure(MCPClientConfigurator::Client::cursor);
            // configure() leaves its answer on the queue. Without this pump the page would be
            // rendered before the result reached the step.
            mainQueue_->pump();
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window's content, laid into the page the gallery renders.
        StepWindow& window = controller_->window();
        // Qt::Widget makes the top-level window an ordinary child that can be laid out inside the
        // page.
        window.setWindowFlags(Qt::Widget);
        window.setParent(this);
        layout->addWidget(&window);
        // Both connect scenes get 900 in height, the others 720.
        setFixedSize(760, connectStep ? 900 : 720);
    }
    // This body runs before the members are destroyed, and QWidget's own destructor, which deletes
    // remaining children, runs last. A window detached here is no longer among those children.
    ~WizardPage() override {
        // The page owns the window's widget now; the controller must not delete it again.
        controller_->window().setParent(nullptr);
    }

  private:
    // Declared first so that it is destroyed last: the controller goes first, then the queue, and
    // then the directory is removed from disk.
    QTemporaryDir dir_;
    std::shared_ptr<PumpedMainQueue> mainQueue_ = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<MCPSetupWizardWindowController> controller_;
};

GalleryEntry wizardEntry(std::string name, std::string description, WizardScene scene) {
    return {std::move(name), std::move(description), 1,
            [scene](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                return std::make_unique<WizardPage>(workspace, scene);
            }};
}

}  // namespace

std::vector<GalleryEntry> mcpSetupWizardEntries() {
    return {
        wizardEntry("mcp-wizard-welcome", "The MCP set-up wizard at its first step", WizardScene::welcome),
        wizardEntry("mcp-wizard-enable", "The enable step with the server switched on and running", WizardScene::enableRunning),
        wizardEntry("mcp-wizard-connected", "The connect step after Cursor was configured automatically", WizardScene::connected),
        wizardEntry("mcp-wizard-claude-desktop", "The connect step with Claude Desktop's card open: where its file is",
                    WizardScene::claudeDesktopCard),
        wizardEntry("mcp-wizard-done", "The done step", WizardScene::done),
    };
}

}  // namespace pelmox::gallery
