#include "SettingsGallery.h"

#include <memory>

#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "Platform/Concurrency/BackgroundExecutor.h"
#include "Platform/Desktop/EventStore.h"
#include "Services/Settings/DevMode.h"
#include "ViewModels/Settings/SettingsPanelServices.h"
#include "Views/Settings/SettingsView.h"

namespace pelmox::gallery {
namespace {

// A calendar whose access the person denied.
class DeniedCalendar final : public EventStore {
  public:
    EventAuthorizationStatus authorizationStatus() const override { return EventAuthorizationStatus::denied; }
    void requestFullAccess(std::function<void(bool)> completion) override { completion(false); }
    std::vector<CalendarEvent> events(WallTime, WallTime) const override { return {}; }
    Subscription observeChanges(std::function<void()>) override { return {}; }
};

struct PageSetup {
    bool developerMode = false;
    bool calendarDenied = false;
    std::optional<std::string> jumpTo;
    int height = 640;
};

// The panel as the dashboard's sheet holds it, with what it reads kept alongside it.
class SettingsPage final : public QWidget {
  public:
    SettingsPage(GalleryWorkspace& workspace, const PageSetup& setup)
        : devMode_(workspace.defaults()), jumpTo_(setup.jumpTo) {
        devMode_.setEnabled(setup.developerMode);
        auto services = std::make_shared<SettingsPanelServices>();
        services->background = std::make_shared<InlineExecutor>();
        services->info = {"1.4.0", "212", {}, {}};
        services->systemOffersChargeLimit = [] { return true; };
        if (setup.calendarDenied) {
            services->calendar = std::make_shared<DeniedCalendar>();
            workspace.settings().settings.modify([](PelmoxSettings& record) {
                record.calendarPredictionEnabled = true;
                record.showCarbonFootprint = true;
            });
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new SettingsView({workspace.settings(), &devMode_, NotificationCenter::shared(), services,
                                  workspace.popoverServices().mainQueue},
                                 std::nullopt, [] {}, this);
        layout->addWidget(view_);
        setFixedSize(440, setup.height);
    }

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (!jumpTo_) return;
        // Once the list has its final layout: straight to the card, as the scroll ends.
        QMetaObject::invokeMethod(this, [this] {
            QMetaObject::invokeMethod(this, [this] {
                if (QWidget* anchor = view_->anchor(*jumpTo_)) {
                    QScrollArea& area = view_->scrollArea();
                    area.verticalScrollBar()->setValue(anchor->mapTo(area.widget(), QPoint()).y());
                }
            }, Qt::QueuedConnection);
        }, Qt::QueuedConnection);
    }

  private:
    DevMode devMode_;
    std::optional<std::string> jumpTo_;
    SettingsView* view_ = nullptr;
};

GalleryEntry page(std::string name, std::string description, PageSetup setup) {
    return {std::move(name), std::move(description), 1,
            [setup](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                return std::make_unique<SettingsPage>(workspace, setup);
            }};
}

}  // namespace

std::vector<GalleryEntry> settingsEntries() {
    return {
        page("settings-defaults", "The settings panel with the default settings, its whole list", {false, false, {}, 1500}),
        page("settings-developer", "The settings panel in developer mode (every menu-bar style, the developer rows)",
             {true, false, {}, 640}),
        page("settings-mcp", "The settings panel scrolled to the MCP Server card", {false, false, "mcp", 640}),
        page("settings-calendar-denied", "Insights with calendar prediction on and calendar access denied",
             {false, true, {}, 1500}),
    };
}

}  // namespace pelmox::gallery
