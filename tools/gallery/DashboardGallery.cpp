#include "DashboardGallery.h"

#include <memory>

#include <QVBoxLayout>
#include <QWidget>

#include "DashboardCardsGallery.h"
#include "DashboardWidgetsGallery.h"
#include "GalleryFixtures.h"
#include "Services/Settings/DevMode.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardWindow.h"

namespace pelmox::gallery {
namespace {

// The dashboard window as a page of the gallery, with what it reads kept alongside it.
class DashboardPage final : public QWidget {
  public:
    explicit DashboardPage(GalleryWorkspace& workspace) : devMode_(workspace.defaults()) {
        services_.mainQueue = workspace.popoverServices().mainQueue;
        services_.systemUptime = galleryUptimeSeconds;
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        window_ = new DashboardWindow({workspace.viewModel(), workspace.settings(), NotificationCenter::shared(),
                                       TooltipState::shared(), devMode_, services_},
                                      this);
        window_->setWindowFlags(Qt::Widget);
        layout->addWidget(window_);
        setFixedSize(1100, 1600);
    }

  private:
    DevMode devMode_;
    DashboardServices services_;
    DashboardWindow* window_ = nullptr;
};

// A charging Mac with a day's range, sessions, a grade and AI energy: every card is present.
void fillDashboardFixture(GalleryWorkspace& workspace) {
    DisplayState state = withLongTermFacts(withAdapterFacts(chargingState()));
    state.dailySocRangeText = "Today: 41% \u2014 87%";
    state.dailySocRangeColor = ThemeColors::green();
    state.sessions.push_back(SessionRecord{});
    state.habitScore = "B";
    state.habitScoreColor = ThemeColors::blue();
    state.habitScoreFactors = habitGradeFactors();
    state.habitScoreHistory = yearOfHabitGrades();
    PowerViewModel& viewModel = workspace.viewModel();
    viewModel.displayState.set(state);
    viewModel.currentState.set(chargingReading());
    fillDashboardCardData(workspace);
}

}  // namespace

std::vector<GalleryEntry> dashboardEntries() {
    return {{"dashboard", "The dashboard window at 1100 x 1600 with every card on the adapter", 1,
             [](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                 fillDashboardFixture(workspace);
                 return std::make_unique<DashboardPage>(workspace);
             },
             Appearance::dark}};
}

}  // namespace pelmox::gallery
