// The popover with every section unfolded and an hour of history in its charts, offscreen in its
// window: its first paint (content built, laid out and painted once, as when the tray icon
// opens it) and the refresh of one new reading at the 2 s cadence (the reading and its live
// sample published, the coalesced refresh of every section, and a repaint of the whole window).
// Goals: first paint under 50 ms, a refresh under 5 ms of main-thread time. At 1 and at 2 pixels
// per point (the argument); on the adapter.
//
// Qt's raster engine hands fills of many spans to its thread pool; on a busy machine compare
// figures taken pinned to one core (taskset -c N) as well.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QImage>

#include "GalleryCatalog.h"
#include "GalleryFixtures.h"
#include "MenuBar/PopoverWindow.h"
#include "PopoverOpenGallery.h"
#include "Platform/Desktop/ScreenInfo.h"
#include "Views/Popover/PopoverContentView.h"

namespace pelmox {
namespace {

// A screen 900 points high, as the popover must still serve: it is then 675 points tall.
struct PopoverFixture {
    PopoverFixture() {
        gallery::fillOpenPopover(workspace, true);
        workspace.popoverServices().screen = std::make_shared<FixedScreenInfo>(900.0);
    }

    std::unique_ptr<PopoverWindow> open() {
        auto window = std::make_unique<PopoverWindow>();
        window->setContent(new PopoverContentView(workspace.popoverEnvironment()));
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->showAt(std::nullopt);
        return window;
    }

    gallery::GalleryWorkspace workspace;
};

void settle() {
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::sendPostedEvents();
}

QImage windowImage(const QWidget& window, double scale) {
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    return image;
}

void BM_PopoverFirstPaint(benchmark::State& state) {
    PopoverFixture fixture;
    const double scale = static_cast<double>(state.range(0));
    for (auto _ : state) {
        auto window = fixture.open();
        settle();
        QImage image = windowImage(*window, scale);
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PopoverRefresh(benchmark::State& state) {
    PopoverFixture fixture;
    auto window = fixture.open();
    settle();
    QImage image = windowImage(*window, static_cast<double>(state.range(0)));
    PowerViewModel& viewModel = fixture.workspace.viewModel();
    PowerState reading = gallery::chargingReading();
    DisplayState display = viewModel.displayState.get();
    reading.timestamp = viewModel.historicalCache.get().at(HistoryTimeScale::oneHour).back().timestamp;
    int tick = 0;
    for (auto _ : state) {
        // A new reading two seconds on, a little different each time.
        reading.timestamp += std::chrono::seconds(2);
        reading.smoothedWattage = 12.6 + 0.1 * (tick % 7);
        display.smoothedWattage = reading.smoothedWattage;
        ++tick;
        viewModel.currentState.set(reading);
        viewModel.displayState.set(display);
        viewModel.appendLiveSample(reading, display.componentPower);
        settle();
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_PopoverFirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopoverRefresh)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmox
