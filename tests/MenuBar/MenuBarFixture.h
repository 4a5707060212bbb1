#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QColor>
#include <QImage>
#include <QPixmap>

#include "Models/Settings/DevMode.h"
#include "Platform/Concurrency/NotificationCenter.h"
#include "Platform/Concurrency/PumpedMainQueue.h"
#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"

namespace pelmox::test {

// Settings in a store of the test's own, a view model nothing feeds (the test publishes display
// states itself), a notification centre of its own and the offscreen application.
class MenuBarFixture : public ::testing::Test {
  protected:
    MenuBarFixture() {
        qtApplication();
        PowerViewModel::Environment environment;
        environment.mainQueue = mainQueue;
        environment.notifications = &notifications;
        viewModel = std::make_unique<PowerViewModel>(settings, std::move(environment));
    }

    void setIconSettings(MenuBarMode mode, bool colorEnabled, bool developerMode = true) {
        defaults.set(DevMode::defaultsKey, developerMode);
        settings.settings.modify([&](PelmoxSettings& record) {
            record.menuBarMode = mode;
            record.menuBarColorEnabled = colorEnabled;
        });
    }

    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    NotificationCenter notifications;
    std::shared_ptr<PumpedMainQueue> mainQueue = std::make_shared<PumpedMainQueue>();
    std::unique_ptr<PowerViewModel> viewModel;
};

// The mark is the only part on the right of the wattage mode's picture: its most opaque
// pixel's colour tells the tint.
inline QColor markInk(const QPixmap& pixmap) {
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QColor ink;
    int bestAlpha = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = image.width() * 2 / 3; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > bestAlpha) {
                bestAlpha = pixel.alpha();
                ink = pixel;
            }
        }
    }
    return ink;
}

}  // namespace pelmox::test
