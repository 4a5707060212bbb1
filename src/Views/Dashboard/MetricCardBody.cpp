/*
 * Lays out a card body as a vertical stack: the headline, then the items of the current content,
 * then a stretch. New content enters through setContent, either from a caller or from the refresh
 * object, which asks the derive function again. setContent compares it with the stored copy and
 * does the least that is needed: nothing, new values in the existing rows, or a rebuild of the
 * item widgets. The item list, the row list and the profile line pointer refer to the same
 * widgets, so a rebuild replaces them together.
 */
#include "Views/Dashboard/MetricCardBody.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/PowerViewModel/PowerViewModel.h"
#include "Views/Dashboard/CardBodyRefresh.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Shared/MetricHeadline.h"
#include "Views/Dashboard/MetricRow.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/LineLimitedLabel.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int metricCardSpacing = 8;
constexpr int profileSpacing = 10;
constexpr int profileSymbolWidth = 14;
constexpr int profileSymbolTopPadding = 2;
constexpr int profileMinimumGap = 6;
constexpr int profileMaximumLines = 6;
constexpr FontSpec profileSymbolFont{11, FontWeight::semibold};
constexpr FontSpec profileTitleFont{13};
constexpr FontSpec profileListFont{12, FontWeight::regular, FontDesign::monospaced};

}  // namespace

USBPDProfileLine::USBPDProfileLine(const std::string& profiles, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("USBPDProfileLine"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(profileSpacing);
    auto* symbolColumn = new QWidget(this);
    symbolColumn->setFixedWidth(profileSymbolWidth);
    auto* symbolLayout = new QVBoxLayout(symbolColumn);
    symbolLayout->setContentsMargins(0, profileSymbolTopPadding, 0, 0);
    symbolLayout->addWidget(new SymbolView("bolt.batteryblock.fill", profileSymbolFont, ThemeColors::blue(), 0.85,
                                           symbolColumn),
                            0, Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(symbolColumn, 0, Qt::AlignTop);
    auto* title = new TokenLabel(MetricColors::secondaryText(), this);
    title->setText(QStringLiteral("USB-PD"));
    // The title keeps its own width, so a narrow card takes the space from the profile list.
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setScaledFont(*title, profileTitleFont);
    line->addWidget(title, 0, Qt::AlignTop);
    line->addSpacing(profileMinimumGap);
    profiles_ = new LineLimitedLabel(withOpacity(MetricColors::primaryText(), 0.85), profileMaximumLines, this);
    profiles_->setObjectName(QStringLiteral("USBPDProfiles"));
    profiles_->setAlignment(Qt::AlignRight);
    setScaledFont(*profiles_, profileListFont);
    profiles_->setText(QString::fromStdString(profiles));
    line->addWidget(profiles_, 1, Qt::AlignTop);
    setAccessibleName(QStringLiteral("USB-PD"));
    setAccessibleDescription(QString::fromStdString(profiles));
}

MetricCardBody::MetricCardBody(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MetricCardBody"));
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(metricCardSpacing);
    headline_ = new MetricHeadline({}, this);
    stack_->addWidget(headline_);
    // Takes up the spare height below the items; buildItems inserts ahead of it.
    stack_->addStretch(1);
}

MetricCardBody::MetricCardBody(PowerViewModel& viewModel, std::function<MetricCardContent()> derive, QWidget* parent)
    : MetricCardBody(parent) {
    // Must come before the next statement, which moves derive into the callback. It also gives the
    // card content before any signal arrives.
    setContent(derive());
    refresh_ = std::make_unique<CardBodyRefresh>(*this, [this, derive = std::move(derive)] { setContent(derive()); });
    refresh_->follow(viewModel.displayState);
    refresh_->follow(viewModel.currentState);
}

// Defined here because deleting through unique_ptr needs the complete CardBodyRefresh, which the
// header only declares.
MetricCardBody::~MetricCardBody() { refresh_.reset(); }

// True when the shown widgets can stay: the same number of items, kinds and profiles, and rows
// that differ at most in value, status or value colour.
bool MetricCardBody::sameShape(const MetricCardContent& content) const {
    if (content.items.size() != content_.items.size()) return false;
    for (std::size_t index = 0; index < content.items.size(); ++index) {
        const MetricCardItem& now = content_.items[index];
        const MetricCardItem& next = content.items[index];
        if (now.kind != next.kind || now.profiles != next.profiles) return false;
        // Takes over the three fields setValue can change, so the comparison covers just the rest.
        // A value going from 87% to 86% passes; another label, icon or wraps flag fails.
        MetricRowContent kept = next.row;
        kept.value = now.row.value;
        kept.status = now.row.status;
        kept.valueColor = now.row.valueColor;
        if (!(kept == now.row)) return false;
    }
    return true;
}

void MetricCardBody::setContent(MetricCardContent content) {
    // While there are no item widgets, even content equal to the default one is applied.
    if (content == content_ && !itemWidgets_.empty()) return;
    headline_->setContent(content.headline);
    if (!itemWidgets_.empty() && sameShape(content)) {
        // Counts rows only, because rows_ has no entry for dividers or profiles: for divider, row,
        // divider, row the rows are rows_[0] and rows_[1].
        std::size_t row = 0;
        for (const MetricCardItem& item : content.items) {
            if (item.kind != MetricCardItem::Kind::row) continue;
            if (!(rows_[row]->content() == item.row)) {
                rows_[row]->setValue(item.row.value, item.row.status, item.row.valueColor);
            }
            ++row;
        }
        content_ = std::move(content);
        return;
    }
    content_ = std::move(content);
    buildItems();
}

void MetricCardBody::buildItems() {
    // Deleting a widget also takes it out of the layout, leaving the headline and the stretch. The
    // pointers cleared next would otherwise dangle.
    for (QWidget* widget : itemWidgets_) delete widget;
    itemWidgets_.clear();
    rows_.clear();
    profileLine_ = nullptr;
    int at = 1;  // after the headline
    for (const MetricCardItem& item : content_.items) {
        QWidget* widget = nullptr;
        switch (item.kind) {
        case MetricCardItem::Kind::divider: widget = new MetricDivider(this); break;
        case MetricCardItem::Kind::row: {
            auto* row = new MetricRow(item.row, this);
            rows_.push_back(row);
            widget = row;
            break;
        }
        case MetricCardItem::Kind::profiles:
            profileLine_ = new USBPDProfileLine(item.profiles, this);
            widget = profileLine_;
            break;
        }
        // Keeps the item order and pushes the stretch down: after three items it sits at index 4.
        stack_->insertWidget(at++, widget);
        itemWidgets_.push_back(widget);
    }
    updateGeometry();
}

}  // namespace pelmox
