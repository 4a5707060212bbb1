#include <gtest/gtest.h>

#include <functional>

#include <QImage>
#include <QScrollBar>

#include "Support/QtTestApplication.h"
#include "Views/Shared/KeptScrollBar.h"

namespace pelmox {
namespace {

QImage rendered(QWidget& widget, double ratio) {
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// The kept picture is the bar a plain scroll bar paints, and follows every change of what it
// shows (its value, range, page, size and enabled state) at two pixel ratios in turn.
TEST(KeptScrollBarTest, ShowsWhatAPlainScrollBarShowsAfterEveryChange) {
    test::qtApplication();
    KeptScrollBar kept(Qt::Vertical);
    QScrollBar plain(Qt::Vertical);
    const std::function<void(QScrollBar&)> changes[] = {
        [](QScrollBar&) {},
        [](QScrollBar& bar) { bar.setValue(40); },
        [](QScrollBar& bar) { bar.setRange(0, 2000); },
        [](QScrollBar& bar) { bar.setPageStep(900); },
        [](QScrollBar& bar) { bar.setValue(bar.maximum()); },
        [](QScrollBar& bar) { bar.resize(14, 300); },
        [](QScrollBar& bar) { bar.setEnabled(false); },
    };
    for (QScrollBar* bar : {static_cast<QScrollBar*>(&kept), &plain}) {
        bar->resize(14, 500);
        bar->setRange(0, 600);
        bar->setPageStep(400);
    }
    int step = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(step++);
        change(kept);
        change(plain);
        // A new bar has no picture yet. At a finer ratio than the widget's own a plain bar
        // scales the style's 1x arrows up, where the kept picture draws them at that ratio.
        KeptScrollBar fresh(Qt::Vertical);
        fresh.resize(plain.size());
        fresh.setRange(plain.minimum(), plain.maximum());
        fresh.setPageStep(plain.pageStep());
        fresh.setValue(plain.value());
        fresh.setEnabled(plain.isEnabled());
        for (const double ratio : {1.0, 2.0, 1.0, 2.0}) {
            SCOPED_TRACE(ratio);
            const QImage picture = rendered(kept, ratio);
            EXPECT_EQ(picture, rendered(fresh, ratio));
            if (ratio == 1.0) {
                EXPECT_EQ(picture, rendered(plain, ratio));
            }
        }
    }
}

}  // namespace
}  // namespace pelmox
