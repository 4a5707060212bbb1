/*
 * Stacks the detail rows, a faint divider and one last widget, which is either the chart or the
 * notice. The constructor starts with the notice, and setChart swaps the two as inputs come and
 * go, so from then on exactly one of chart_ and notice_ is non-null.
 */
#include "Views/Popover/BatteryDetailsSection.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ViewModels/Popover/PopoverDetailsPresenter.h"
#include "Views/Charts/BatteryLevelChartView.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Popover/DetailRowsView.h"
#include "Views/Shared/CollapsibleSectionPresenter.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SevenDayHistoryNotice.h"

namespace pelmox {
namespace {

constexpr int detailsHorizontalPadding = 16;
constexpr int dividerPadding = 6;
constexpr double dividerOpacity = 0.5;

// A hairline across the section with room above and below, fainter than a section's own.
class FaintDivider final : public QWidget {
  public:
    explicit FaintDivider(QWidget* parent) : QWidget(parent) {
        // 2 * 6 + 1 = 13 points high: the half-point line is painted at y = 6, leaving at least 6
        // points clear on either side.
        setFixedHeight(2 * dividerPadding + 1);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(0, dividerPadding, width(), 0.5),
                         resolvedColor(CollapsibleSectionPresenter::hairline(),
                                       appearanceOf(*this), dividerOpacity));
    }
};

}  // namespace

BatteryDetailsSection::BatteryDetailsSection(LiveSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
    setObjectName(QStringLiteral("BatteryDetailsSection"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(detailsHorizontalPadding, 0, detailsHorizontalPadding, 0);
    layout_->setSpacing(DetailRowsView::spacing);
    rows_ = new DetailRowsView(this);
    layout_->addWidget(rows_);
    layout_->addWidget(new FaintDivider(this));
    // Both pointers are still null here, so this takes the second branch and creates the notice.
    setChart(std::nullopt);
}

void BatteryDetailsSection::setRows(const std::vector<DetailRow>& rows) { rows_->setRows(rows); }

void BatteryDetailsSection::setChart(std::optional<BatteryLevelChartInputs> inputs) {
    // Deleting a widget also takes it out of the layout, so the replacement added at the end lands
    // in the same last place. When the kind of widget stays the same, neither branch runs and the
    // existing one is kept.
    if (inputs && !chart_) {
        delete notice_;
        notice_ = nullptr;
        chart_ = new BatteryLevelChartView(settings_, this);
        chart_->setObjectName(QStringLiteral("BatteryDetailsChart"));
        infoTip(*chart_, QString::fromUtf8(PopoverDetailsPresenter::chartTip.data(),
                                           PopoverDetailsPresenter::chartTip.size()));
        layout_->addWidget(chart_);
    } else if (!inputs && !notice_) {
        delete chart_;
        chart_ = nullptr;
        notice_ = new SevenDayHistoryNotice(PopoverDetailsPresenter::noticeMinHeight, this);
        layout_->addWidget(notice_);
    }
    // With inputs present, chart_ is non-null here: it either existed already or was created just
    // above.
    if (inputs) chart_->setInputs(std::move(*inputs));
}

}  // namespace pelmox
