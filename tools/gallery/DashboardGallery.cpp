#include "DashboardGallery.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QHBoxLayout>
#include <QMenu>
#include <QShowEvent>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidget>

#include "DashboardCardsGallery.h"
#include "DashboardWidgetsGallery.h"
#include "GalleryFixtures.h"
#include "Models/Settings/DevMode.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardCardReorder.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/CardContextMenu.h"
#include "Views/Dashboard/DashboardFlowLayout.h"
#include "Views/Dashboard/DashboardGridView.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Shared/TrailingSlide.h"

namespace pelmox::gallery {
namespace {

// A card dragged over another: the dragged card and the card it hovers, by id.
using CardDrag = std::pair<std::string, std::string>;

// A frame in the middle of the motions: the first four cards springing to a preset's reversed
// order of them and
// the sandbox panel moving in, both stopped at `seconds`.
struct MidMotion {
    double seconds = 0;
};

// Stops `animation` at `seconds` (or its end).
void holdAt(QVariantAnimation* animation, double seconds) {
    if (!animation) return;
    animation->pause();
    animation->setCurrentTime(std::min(animation->duration(), static_cast<int>(seconds * 1000)));
}

// The dashboard window as a page of the gallery, with what it reads kept alongside it.
class DashboardPage final : public QWidget {
  public:
    explicit DashboardPage(GalleryWorkspace& workspace, std::optional<CardDrag> drag = std::nullopt,
                           std::optional<MidMotion> motion = std::nullopt)
        : devMode_(workspace.defaults()), drag_(std::move(drag)), motion_(motion) {
        // The sandbox toggle is a developer's.
        if (motion_) devMode_.setEnabled(true);
        services_.mainQueue = workspace.popoverServices().mainQueue;
        services_.makeSettingsPanel = SettingsView::factory();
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

  protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (motion_) holdMotions(motion_->seconds);
        motion_.reset();
        // The grid has its cards once it is shown; the drag then holds still for the picture.
        if (!drag_) return;
        DashboardCardReorder& reorder = window_->content().grid().reorder();
        reorder.dragStarted(drag_->first);
        reorder.dragEntered(drag_->second);
        drag_.reset();
    }

  private:
    void holdMotions(double seconds) {
        DashboardContentView& content = window_->content();
        // The cards in their cells first, as a person sees them before choosing the preset.
        content.grid().flowLayout().activate();
        std::vector<DashboardGridItem> reversed = content.model().orderedCards.get();
        std::reverse(reversed.begin(), reversed.begin() + std::min<std::ptrdiff_t>(4, std::ssize(reversed)));
        content.model().setOrderedCards(std::move(reversed), CardOrderMotion::presetSpring);
        content.grid().flowLayout().activate();
        holdAt(content.grid().flowLayout().animation(), seconds);
        content.model().toggleSandbox();
        if (TrailingSlide* slide = content.sandboxSlide()) holdAt(slide->animation(), seconds);
    }

    DevMode devMode_;
    DashboardServices services_;
    DashboardWindow* window_ = nullptr;
    std::optional<CardDrag> drag_;
    std::optional<MidMotion> motion_;
};

// The reorder menu of a card in the middle of the grid and of the first card, side by side.
std::unique_ptr<QWidget> makeReorderMenus() {
    auto page = std::make_unique<QWidget>();
    auto* row = new QHBoxLayout(page.get());
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    for (const bool first : {false, true}) {
        QMenu* menu = makeCardReorderMenu({!first, true, {}, {}, {}, {}}, page.get());
        menu->setWindowFlags(Qt::Widget);
        row->addWidget(menu, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    return page;
}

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
             Appearance::dark},
            {"dashboard-card-drag",
             "The dashboard while the Power Flow card is dragged over the Power Adapter card: its cell "
             "dashed and empty, the hovered card outlined in blue",
             1,
             [](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                 fillDashboardFixture(workspace);
                 return std::make_unique<DashboardPage>(workspace, CardDrag{"powerFlow", "adapter"});
             },
             Appearance::dark},
            {"dashboard-mid-motion",
             "The dashboard 0.1 s into applying a preset that reverses the first four cards (on their "
             "way) and into the sandbox panel's move in from the right edge",
             1,
             [](GalleryWorkspace& workspace) -> std::unique_ptr<QWidget> {
                 fillDashboardFixture(workspace);
                 return std::make_unique<DashboardPage>(workspace, std::nullopt, MidMotion{0.1});
             },
             Appearance::dark},
            {"dashboard-card-menu",
             "A card's reorder menu in the middle of the grid (every item) and on the first card (the "
             "moves back disabled)",
             2, [](GalleryWorkspace&) { return makeReorderMenus(); }}};
}

}  // namespace pelmox::gallery
