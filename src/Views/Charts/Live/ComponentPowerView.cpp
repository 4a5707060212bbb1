/*
 * Turns a ComponentPowerBreakdown into a bar, rows and dividers, or into a waiting message. The
 * constructor builds both halves once and calls rebuild; after that setInputs replaces the
 * breakdown and calls rebuild again when the inputs differ. Rebuild picks the half to show, gives
 * the bar the breakdown's address and passes the rows to three RowGroups, which update or replace
 * their row widgets. The groups are found by position, so buildContent has to add them in the
 * order in which rebuild reads them.
 */
#include "Views/Charts/Live/ComponentPowerView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

using Breakdown = ComponentPowerBreakdown;

// The thin stacked bar, inset by the rows' margins; its segments come from the breakdown.
class BreakdownBar final : public QWidget {
  public:
    explicit BreakdownBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("BreakdownBar"));
        setFixedHeight(static_cast<int>(Breakdown::barHeight));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        infoTip(*this, qtext(Breakdown::barTip));
        setAccessibleName(qtext(Breakdown::barTip));
    }

    // `breakdown` must outlive the bar; its segments are laid out for the bar's width at paint.
    void setBreakdown(const Breakdown& breakdown) {
        // Keeps the address, not a copy. The view passes its own breakdown_ member, and assigning
        // new inputs to that member leaves its address as it was, so the pointer stays good. The
        // repaint is asked for even when the address is the same, since other segments may now
        // stand behind it.
        breakdown_ = &breakdown;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), Breakdown::barCornerRadius, Breakdown::barCornerRadius);
        // The clip rounds the ends of the bar as a whole, whatever radius the single segments
        // have. It has to be set before they are drawn.
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        if (!breakdown_) return;
        for (const auto& segment : breakdown_->barSegments(width())) {
            painter.setBrush(resolvedColor(segment.color, appearance));
            painter.drawRoundedRect(QRectF(segment.x, 0, segment.width, height()),
                                    Breakdown::segmentCornerRadius, Breakdown::segmentCornerRadius);
        }
    }

  private:
    const Breakdown* breakdown_ = nullptr;
};

namespace {

// A 1-point rule across the view, inset on both sides.
class BreakdownDivider final : public QWidget {
  public:
    explicit BreakdownDivider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(static_cast<int>(Breakdown::dividerHeight));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const double inset = Breakdown::horizontalInset;
        // The inset comes off both ends: in a view 300 wide, an inset of 10 leaves a rule 280 wide
        // that starts at x = 10.
        painter.fillRect(QRectF(inset, 0, width() - 2 * inset, height()),
                         resolvedColor(SystemColors::secondary(), appearanceOf(*this), Breakdown::dividerOpacity));
    }
};

}  // namespace

enum class BreakdownRowKind { component, derived };

// One row: a dot (component rows), the label, flexible space and the value.
class BreakdownRowView final : public QWidget {
  public:
    // The kind picks the weight, the label's opacity and the spacing, while the dot depends on
    // `dotColor` alone. A row built with a null `dotColor` never gets a dot, as setRow only
    // recolours one that exists. The label and the tip are put on screen just here, which is why
    // RowGroup::show needs new rows when either changes.
    BreakdownRowView(BreakdownRowKind kind, const Breakdown::Row& row, const Color* dotColor, QWidget* parent)
        : QWidget(parent), row_(row) {
        setObjectName(QStringLiteral("BreakdownRow"));
        const bool component = kind == BreakdownRowKind::component;
        auto* layout = new QHBoxLayout(this);
        const int inset = static_cast<int>(Breakdown::horizontalInset);
        layout->setContentsMargins(inset, 0, inset, 0);
        if (component) layout->setSpacing(6);
        if (dotColor) {
            dot_ = new ColorDot(*dotColor, static_cast<int>(Breakdown::dotDiameter), this);
            layout->addWidget(dot_);
        }
        const FontWeight weight = component ? FontWeight::regular : FontWeight::semibold;
        label_ = new TokenLabel(SystemColors::primary(), this);
        label_->setObjectName(QStringLiteral("BreakdownRowLabel"));
        label_->setOpacity(component ? 0.75 : 0.7);
        label_->setText(qtext(row.label));
        setScaledFont(*label_, {13, weight});
        layout->addWidget(label_);
        // The stretch takes the spare width, which keeps the label at the left and pushes the
        // value to the right edge.
        layout->addStretch(1);
        value_ = new TokenLabel(SystemColors::primary(), this);
        value_->setObjectName(QStringLiteral("BreakdownRowValue"));
        value_->setOpacity(0.9);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setScaledFont(*value_, {13, weight, FontDesign::monospaced, true});
        layout->addWidget(value_);
        infoTip(*this, qtext(row.tip));
        // The value and the accessible name are filled by the same code as in later updates. It
        // comes last because setRow writes to value_ without checking it.
        setRow(row, dotColor);
    }

    const Breakdown::Row& row() const { return row_; }

    void setRow(const Breakdown::Row& row, const Color* dotColor) {
        // The copy is what RowGroup::show compares with the next rows to decide whether this
        // widget can stay.
        row_ = row;
        value_->setText(qtext(row.value));
        if (dot_ && dotColor) dot_->setColor(*dotColor);
        setAccessibleName(qtext(row.accessibilityLabel()));
    }

  private:
    Breakdown::Row row_;
    ColorDot* dot_ = nullptr;
    TokenLabel* label_ = nullptr;
    TokenLabel* value_ = nullptr;
};

// A stack of rows of one kind, rebuilt only when its labels change.
struct ComponentPowerView::RowGroup {
    BreakdownRowKind kind;
    QWidget* container;
    QVBoxLayout* layout;
    std::vector<BreakdownRowView*> views;

    // Brings the widgets in line with `rows`, in the same order. `components` may be null, and the
    // rows then have no dots; otherwise it needs at least as many entries as there are rows,
    // because row i takes its colour from entry i.
    void show(const std::vector<Breakdown::Row>& rows, const std::vector<Breakdown::Component>* components) {
        // The sizes are compared first, since std::equal is given no end for `views` and would
        // read past it if there were more rows. Values are left out of the comparison: going from
        // 3.1 to 3.4 under the same label and tip keeps the widgets, while one changed label
        // replaces the whole group.
        const bool sameLabels =
            rows.size() == views.size() &&
            std::equal(rows.begin(), rows.end(), views.begin(), [](const auto& row, const auto* view) {
                return row.label == view->row().label && row.tip == view->row().tip;
            });
        if (!sameLabels) {
            // Deleting a widget also takes it out of its parent and its layout, so only the
            // pointers are left to clear.
            for (auto* view : views) delete view;
            views.clear();
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Color* dot = components ? &(*components)[i].color : nullptr;
            if (sameLabels) {
                views[i]->setRow(rows[i], dot);
            } else {
                views.push_back(new BreakdownRowView(kind, rows[i], dot, container));
                layout->addWidget(views.back());
            }
        }
        // A hidden container takes neither height nor spacing in the layout, so an empty group
        // leaves no gap.
        container->setVisible(!rows.empty());
    }
};

ComponentPowerView::ComponentPowerView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ComponentPowerView"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildEmptyState(*root);
    buildContent(*root);
    // Sets the first visibility from the default inputs. Both halves must exist by now, as rebuild
    // uses their pointers unchecked.
    rebuild();
}

// Defined here because the header only declares RowGroup, and unique_ptr needs the complete type
// to delete it.
ComponentPowerView::~ComponentPowerView() = default;

void ComponentPowerView::buildEmptyState(QVBoxLayout& root) {
    emptyState_ = new QWidget(this);
    emptyState_->setObjectName(QStringLiteral("ComponentPowerWaiting"));
    auto* layout = new QVBoxLayout(emptyState_);
    layout->setContentsMargins(16, 18, 16, 18);
    layout->setSpacing(6);
    layout->setAlignment(Qt::AlignHCenter);
    auto* symbol = new SymbolView(std::string(Breakdown::emptySymbol), {24, FontWeight::light},
                                  SystemColors::secondary(), 0.5, emptyState_);
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    auto* title = new TokenLabel(SystemColors::secondary(), emptyState_);
    title->setText(qtext(Breakdown::emptyTitle));
    title->setAlignment(Qt::AlignCenter);
    setScaledFont(*title, {13});
    layout->addWidget(title);
    auto* detail = new TokenLabel(SystemColors::secondary(), emptyState_);
    detail->setText(qtext(Breakdown::emptyDetail));
    detail->setOpacity(0.7);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    setScaledFont(*detail, {12});
    layout->addWidget(detail);
    root.addWidget(emptyState_);
}

void ComponentPowerView::buildContent(QVBoxLayout& root) {
    content_ = new QWidget(this);
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(Breakdown::stackSpacing));
    // The bar's tip lies on the bar inside the insets.
    auto* barRow = new QWidget(content_);
    auto* barLayout = new QHBoxLayout(barRow);
    const int inset = static_cast<int>(Breakdown::horizontalInset);
    barLayout->setContentsMargins(inset, 0, inset, 0);
    bar_ = new BreakdownBar(barRow);
    barLayout->addWidget(bar_);
    layout->addWidget(barRow);

    // Each call appends to the layout and to groups_ alike, so the order of the calls sets both
    // the place on screen and the index: 0 for components, 1 for the summary, 2 for the flow. The
    // widgets belong to content_ through their parent; the group holds plain pointers to them.
    auto addGroup = [&](BreakdownRowKind kind, const char* name) {
        auto* container = new QWidget(content_);
        container->setObjectName(QString::fromLatin1(name));
        auto* rows = new QVBoxLayout(container);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(static_cast<int>(Breakdown::rowSpacing));
        layout->addWidget(container);
        groups_.push_back(std::make_unique<RowGroup>(RowGroup{kind, container, rows, {}}));
    };
    addGroup(BreakdownRowKind::component, "ComponentRows");
    layout->addWidget(new BreakdownDivider(content_));
    addGroup(BreakdownRowKind::derived, "SummaryRows");
    flowDivider_ = new BreakdownDivider(content_);
    layout->addWidget(flowDivider_);
    addGroup(BreakdownRowKind::derived, "FlowRows");
    root.addWidget(content_);
}

void ComponentPowerView::setInputs(ComponentPowerInputs inputs) {
    // Equal inputs leave every widget untouched. This also covers inputs equal to the default
    // ones, for which the constructor has already called rebuild.
    if (inputs == breakdown_.inputs()) return;
    breakdown_ = ComponentPowerBreakdown(std::move(inputs));
    rebuild();
}

void ComponentPowerView::rebuild() {
    const bool waiting = breakdown_.showsEmptyState();
    emptyState_->setVisible(waiting);
    content_->setVisible(!waiting);
    // The old rows stay in the hidden content while waiting. They are brought up to date by the
    // next rebuild that has something to show.
    if (waiting) return;
    // Hides the row around the bar, not the bar alone, so that the layout drops the row's spacing
    // too.
    bar_->parentWidget()->setVisible(breakdown_.showsBar());
    bar_->setBreakdown(breakdown_);
    groups_[0]->show(breakdown_.componentRows(), &breakdown_.components());
    groups_[1]->show(breakdown_.summaryRows(), nullptr);
    // Read once, for the divider and the group alike. The divider lies outside the group's
    // container, so it has to be hidden separately when there are no flow rows.
    const auto flow = breakdown_.flowRows();
    flowDivider_->setVisible(!flow.empty());
    groups_[2]->show(flow, nullptr);
}

}  // namespace pelmox
