#include "TrayIconGallery.h"

#include <QPainter>
#include <QWidget>

#include "GalleryFixtures.h"
#include "MenuBar/TrayIcon.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/MenuBar/TrayIconPresenter.h"

namespace pelmox::gallery {
namespace {

struct Panel {
    QColor color;
};

// Panels of common desktops: GNOME's and KDE's dark bars, a light grey and a near-white one.
const Panel panels[] = {{QColor(0x1c, 0x1c, 0x1c)}, {QColor(0x31, 0x36, 0x3b)},
                        {QColor(0xdd, 0xdd, 0xdd)}, {QColor(0xf6, 0xf5, 0xf4)}};

std::vector<TrayIconContent> wattageContents() {
    DisplayState bigCharger = chargingState();
    bigCharger.smoothedWattage = 96.4;
    DisplayState heavyLoad = drainingState();
    heavyLoad.smoothedWattage = -112;
    return {TrayIconPresenter::content(chargingState()), TrayIconPresenter::content(bigCharger),
            TrayIconPresenter::content(drainingState()), TrayIconPresenter::content(heavyLoad),
            TrayIconPresenter::content(fullState()), TrayIconPresenter::content(chargeLimitHoldState()),
            TrayIconPresenter::content(noBatteryState())};
}

// Every menu-bar mode in its order of the settings, charging then draining.
std::vector<TrayIconContent> modeContents() {
    std::vector<TrayIconContent> contents;
    for (const DisplayState& state : {chargingState(), drainingState()}) {
        for (const MenuBarMode mode : allCases<MenuBarMode>()) contents.push_back(TrayIconPresenter::content(state, mode));
    }
    return contents;
}

// One row per panel and side; one column per content, each icon in a panel-coloured cell of
// its side plus a margin, as a tray shows it.
class TraySheet final : public QWidget {
  public:
    static constexpr int margin = 4;

    explicit TraySheet(std::vector<TrayIconContent> contents) : contents_(std::move(contents)) {
        const int cell = 24 + 2 * margin;
        resize(static_cast<int>(contents_.size()) * cell, 2 * static_cast<int>(std::size(panels)) * cell);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Each pixel of the icon as it is: no smoothing when the page is magnified.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const int cell = 24 + 2 * margin;
        int row = 0;
        for (const double side : {22.0, 24.0}) {
            for (const Panel& panel : panels) {
                painter.fillRect(QRect(0, row * cell, width(), cell), panel.color);
                int column = 0;
                for (const TrayIconContent& content : contents_) {
                    const QImage icon = renderTrayIcon(content, side, 1);
                    const QPointF at(column * cell + (cell - side) / 2, row * cell + (cell - side) / 2);
                    painter.drawImage(QRectF(at, QSizeF(side, side)), icon);
                    ++column;
                }
                ++row;
            }
        }
    }

  private:
    std::vector<TrayIconContent> contents_;
};

GalleryEntry sheet(std::string name, std::string description, double scale,
                   std::vector<TrayIconContent> (*contents)() = wattageContents) {
    return {std::move(name), std::move(description), scale,
            [contents](GalleryWorkspace&) -> std::unique_ptr<QWidget> { return std::make_unique<TraySheet>(contents()); },
            Appearance::dark};
}

}  // namespace

std::vector<GalleryEntry> trayIconEntries() {
    return {sheet("tray-icon", "The square tray icon at 22 px (top four rows) and 24 px on dark and light panels: "
                               "charging 13 W and 96 W, draining 8 W and 112 W, full, at the limit, no battery",
                  1),
            sheet("tray-icon-zoom", "The same, each pixel magnified four times", 4),
            sheet("tray-icon-modes",
                  "Every menu-bar mode (Auto, Wattage, Minimal, Gauge: Battery, Gauge: Power In, Percentage), "
                  "charging 13 W at 64 % then draining, each pixel magnified four times",
                  4, modeContents)};
}

}  // namespace pelmox::gallery
