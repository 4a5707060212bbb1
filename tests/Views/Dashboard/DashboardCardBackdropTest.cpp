#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include "Support/ImageColors.h"
#include "Support/QtTestApplication.h"
#include "ViewModels/Dashboard/DashboardCardCatalogue.h"
#include "ViewModels/Dashboard/DashboardContentModel.h"
#include "Views/Dashboard/DashboardCardView.h"
#include "Views/Shared/GradientBackdrop.h"
#include "Views/Shared/PaintedBackdrop.h"

namespace pelmox {
namespace {

// A chart's plot as it takes a backdrop: opaque over one, laying it under a stroke of its own.
class Plot final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void showEvent(QShowEvent*) override { PaintedBackdrop::adoptOpacity(*this); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        PaintedBackdrop::layUnder(painter, *this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(90, 200, 250, 200), 2));
        painter.drawLine(QPointF(0, height()), QPointF(width(), 0));
    }
};

class ShadedBox final : public QWidget, public PaintsOwnBackground {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(255, 255, 255, 20)); }
};

// A card on the backdrop whose body holds a plot inside plain containers, shown off screen.
class DashboardCardBackdropTest : public ::testing::Test {
  protected:
    DashboardCardBackdropTest() {
        backdrop.resize(400, 300);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        auto* container = new QWidget(body);
        auto* inner = new QVBoxLayout(container);
        inner->setContentsMargins(0, 0, 0, 0);
        plot = new Plot(container);
        plot->setMinimumHeight(120);
        inner->addWidget(plot);
        column->addWidget(container);
        card = new DashboardCardView(DashboardGridItem{findDashboardCard("powerFlow")}, body, &backdrop);
        card->setGeometry(30, 20, 340, 260);
        backdrop.setAttribute(Qt::WA_DontShowOnScreen);
        backdrop.show();
    }

    QImage rendered() {
        QImage image(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        backdrop.render(&image);
        return image;
    }

    // The same picture with the plot translucent, as every widget below it paints.
    QImage renderedTranslucent() {
        const bool opaque = plot->testAttribute(Qt::WA_OpaquePaintEvent);
        plot->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QImage image = rendered();
        plot->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        return image;
    }

    QApplication& application = test::qtApplication();
    test::GradientBackdrop backdrop;
    DashboardCardView* card = nullptr;
    Plot* plot = nullptr;
};

TEST_F(DashboardCardBackdropTest, APlotInACardIsOpaqueAndLooksAsItDidTranslucent) {
    const PaintedBackdrop::Under under = PaintedBackdrop::under(*plot);
    EXPECT_EQ(under.backdrop, card) << "the card, not the dashboard's backdrop, lies nearest";
    EXPECT_EQ(under.offset, plot->mapTo(card, QPoint()));
    EXPECT_TRUE(plot->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_LE(test::largestChannelDifference(rendered(), renderedTranslucent()), 1);
}

TEST_F(DashboardCardBackdropTest, TheCardsBackdropShowsWhatLiesUnderItsRoundedCorners) {
    // Every corner of the card, and an area clear of them, laid alone against the card as shown.
    const QImage whole = rendered();
    const int width = card->width(), height = card->height();
    for (const QRect area : {QRect(0, 0, 16, 16), QRect(width - 16, height - 16, 16, 16), QRect(0, height - 16, 40, 16),
                             QRect(width - 16, 40, 16, 100)}) {
        SCOPED_TRACE(area.x());
        QImage laid(area.size(), QImage::Format_ARGB32_Premultiplied);
        laid.fill(Qt::black);
        QPainter painter(&laid);
        card->paintBackdrop(painter, area);
        painter.end();
        // The card's own children are not part of its backdrop: compare where none lies.
        const QImage shown = whole.copy(area.translated(card->pos()));
        EXPECT_LE(test::largestChannelDifference(laid, shown), 1);
    }
}

TEST_F(DashboardCardBackdropTest, NoBackdropIsTakenThroughAFadedCardOrAPaintedBackground) {
    // A dragged card is faded through a graphics effect: what lies under it is painted after all.
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.3);
    card->setGraphicsEffect(fade);
    PaintedBackdrop::readoptWithin(*card);
    EXPECT_FALSE(plot->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_LE(test::largestChannelDifference(rendered(), renderedTranslucent()), 1);
    card->setGraphicsEffect(nullptr);
    PaintedBackdrop::readoptWithin(*card);
    EXPECT_TRUE(plot->testAttribute(Qt::WA_OpaquePaintEvent)) << "opaque again once dropped";

    // A section that shades the area under its content.
    auto* shaded = new ShadedBox(plot->parentWidget());
    shaded->setGeometry(plot->geometry());
    plot->setParent(shaded);
    plot->move(0, 0);
    shaded->show();
    plot->show();
    EXPECT_FALSE(plot->testAttribute(Qt::WA_OpaquePaintEvent)) << "a shaded section lies between";
    EXPECT_EQ(PaintedBackdrop::under(*plot).backdrop, nullptr);
}

}  // namespace
}  // namespace pelmox
