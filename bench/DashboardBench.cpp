// The dashboard window offscreen with every card: its first paint (the window built, laid out
// and painted once, as when the tray's "Open Dashboard" opens it) and one frame of a live
// resize (a new width, the layout pass and the repaint). Goals: first paint under 150 ms, a
// resize frame under 16 ms. A 1500 × 1200 point window at 1 and at 2 pixels per point (the
// argument).
//
// Qt's raster engine hands fills of many spans to its thread pool; on a busy machine compare
// figures taken pinned to one core (taskset -c N) as well.

#include <benchmark/benchmark.h>

#include <memory>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include "Models/Settings/DevMode.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "ViewModels/Shared/TooltipState.h"
#include "Views/Dashboard/DashboardWindow.h"
#include "Views/Dashboard/DashboardContentView.h"

namespace pelmox {
namespace {

constexpr int kWidth = 1500, kHeight = 1200;

// A view model whose display state makes every card of the catalogue present.
class DashboardFixture {
  public:
    DashboardFixture() {
        PowerViewModel::Environment environment;
        environment.mainQueue = mainQueue_;
        viewModel_ = std::make_unique<PowerViewModel>(settings_, std::move(environment));
        DisplayState state = DisplayState::loading();
        state.dailySocRangeText = "Today: 41% \u2014 87%";
        state.dailySocRangeColor = ThemeColors::green();
        state.sessions.push_back(SessionRecord{});
        state.habitScore = "B";
        viewModel_->displayState.set(state);
        const HistoryTimeScale scale = settings_.settings.get().historyTimeScale;
        viewModel_->aiEnergyCache.set({{scale, {{"claude-code", {{WallTime{}, 4.0}}}}}});
        services_.mainQueue = mainQueue_;
    }

    std::unique_ptr<DashboardWindow> makeWindow() {
        auto window = std::make_unique<DashboardWindow>(
            DashboardEnvironment{*viewModel_, settings_, notifications_, tips_, devMode_, services_});
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(kWidth, kHeight);
        window->show();
        return window;
    }

  private:
    QTemporaryDir dir_;
    UserDefaults defaults_{dir_.filePath(QStringLiteral("defaults.json")).toStdString()};
    SettingsManager settings_{defaults_};
    DevMode devMode_{defaults_};
    NotificationCenter notifications_;
    TooltipState tips_;
    std::shared_ptr<PumpedMainQueue> mainQueue_ = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel_;
    DashboardServices services_;
};

QImage windowImage(const QSize& points, double scale) {
    QImage image(points * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

void BM_DashboardFirstPaint(benchmark::State& state) {
    DashboardFixture fixture;
    QImage image = windowImage({kWidth, kHeight}, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        auto window = fixture.makeWindow();
        QCoreApplication::sendPostedEvents();
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["cards"] = 14;
}

void BM_DashboardResizeFrame(benchmark::State& state) {
    DashboardFixture fixture;
    auto window = fixture.makeWindow();
    QCoreApplication::sendPostedEvents();
    QImage image = windowImage({kWidth, kHeight}, static_cast<double>(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        // A drag of the window's edge: a few points each frame.
        const int width = kWidth - 4 * (frame++ % 50);
        window->resize(width, kHeight);
        QCoreApplication::sendPostedEvents();
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_DashboardFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DashboardResizeFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox
