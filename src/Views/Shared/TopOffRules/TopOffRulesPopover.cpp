/*
 * Shows the rules of one kind in a small panel and swaps its list for an entry sheet while a rule
 * is being added. The constructor builds the list once, and render refills its rows, counter and
 * button state on each change notice. Adding and removing work on the full stored list, then rely
 * on that notice for the redraw. sheet_ tells the two states apart: startAdding sets it and hides
 * the list, finishAdding clears it and brings the list back. Closing the panel is left to
 * onDismiss_.
 */
#include "Views/Shared/TopOffRules/TopOffRulesPopover.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Shared/MetricDivider.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/LineLimitedLabel.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TopOffRules/CalendarRuleSheet.h"
#include "Views/Shared/TopOffRules/GeofenceRuleSheet.h"
#include "Views/Shared/TopOffRules/RuleRemoveButton.h"

namespace pelmox {
namespace {

TokenLabel* text(QWidget* parent, const QString& content, const FontSpec& font, const Color& color) {
    auto* label = new TokenLabel(color, parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(content);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

TopOffRulesPopover::TopOffRulesPopover(TopOffRule::Kind kind, TopOffRuleList rules, std::function<void()> onDismiss,
                                       RuleSheetEnvironment environment, QWidget* parent)
    : QWidget(parent),
      style_(RulePopoverStyle::of(kind)),
      rules_(std::move(rules)),
      onDismiss_(std::move(onDismiss)),
      environment_(std::move(environment)) {
    setObjectName(kind == TopOffRule::Kind::calendar ? QStringLiteral("CalendarRulesPopover")
                                                     : QStringLiteral("GeofenceRulesPopover"));
    setAccessibleName(QString::fromUtf8(style_.title));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Ties the panel's size to its layout, so it resizes by itself when rows come and go or the
    // sheet replaces the list.
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    list_ = buildList();
    layout_->addWidget(list_);
    // The platform's New shortcut takes the same path as Add Rule, so startAdding has to check the
    // cap and an open sheet itself.
    auto* shortcut = new QShortcut(QKeySequence::New, this);
    connect(shortcut, &QShortcut::activated, this, [this] { startAdding(); });
    // Comes after buildList because render uses the widgets made there. With an empty observe,
    // only the first render below takes place.
    if (rules_.observe) listChanged_ = rules_.observe([this] { render(); });
    render();
}

// Ends the subscription first, since its callback would call render on a panel being destroyed.
TopOffRulesPopover::~TopOffRulesPopover() { listChanged_.reset(); }

QWidget* TopOffRulesPopover::buildList() {
    auto* list = new QWidget(this);
    list->setFixedWidth(style_.listWidth);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new SymbolView(style_.headerSymbol, {14, FontWeight::semibold}, ThemeColors::teal(), 1, list);
    symbol->setFixedWidth(18);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
    header->addWidget(text(list, QString::fromUtf8(style_.title), {13, FontWeight::semibold}, SystemColors::primary()),
                      0, Qt::AlignVCenter);
    header->addStretch(1);
    // Left empty here; render fills in the text.
    counter_ = text(list, {}, {11, FontWeight::medium, FontDesign::monospaced}, SystemColors::secondary());
    header->addWidget(counter_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    // The empty state and the rows share this place in the column, and render shows exactly one of
    // them.
    empty_ = new QWidget(list);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 4, 0, 4);
    emptyColumn->setSpacing(4);
    auto* emptyTitle = text(empty_, QString::fromUtf8(style_.emptyTitle), {12, FontWeight::medium}, SystemColors::primary());
    emptyTitle->setOpacity(0.8);
    emptyColumn->addWidget(emptyTitle);
    auto* emptyText = text(empty_, QString::fromUtf8(style_.emptyText), {11}, SystemColors::secondary());
    emptyText->setWordWrap(true);
    emptyColumn->addWidget(emptyText);
    column->addWidget(empty_);
    rows_ = new QWidget(list);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(6);
    column->addWidget(rows_);

    auto* divider = new MetricDivider(list);
    // The divider takes ownership of the effect in setGraphicsEffect.
    auto* faint = new QGraphicsOpacityEffect(divider);
    faint->setOpacity(0.5);
    divider->setGraphicsEffect(faint);
    column->addWidget(divider);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    done_ = new QPushButton(QStringLiteral("Done"), list);
    done_->setAutoDefault(false);
    setScaledFont(*done_, {13});
    connect(done_, &QPushButton::clicked, this, [this] {
        if (onDismiss_) onDismiss_();
    });
    buttons->addWidget(done_);
    buttons->addStretch(1);
    add_ = new QPushButton(SymbolIcon("plus"), QStringLiteral("Add Rule"), list);
    add_->setAutoDefault(false);
    // Add Rule is the default button of the list, while Done has to be clicked or reached by
    // focus.
    add_->setDefault(true);
    setScaledFont(*add_, {13, FontWeight::semibold});
    connect(add_, &QPushButton::clicked, this, [this] { startAdding(); });
    buttons->addWidget(add_);
    column->addLayout(buttons);
    return list;
}

// Keeps two lists apart: mine holds the rules of this popover's kind and feeds the rows and
// counter, while all goes to the cap check, which picks out the kind itself. With two calendar
// rules and one geofence rule stored, the calendar popover draws two rows and counts 2.
void TopOffRulesPopover::render() {
    const std::vector<TopOffRule> all = rules_.read();
    const std::vector<TopOffRule> mine = TopOffRuleEditing::ofKind(all, style_.kind);
    const std::int64_t cap = TopOffRuleEditing::cap(style_.kind);
    counter_->setText(QString::fromStdString(TopOffRuleEditing::counterText(static_cast<std::int64_t>(mine.size()), cap)));
    empty_->setVisible(mine.empty());
    rows_->setVisible(!mine.empty());
    clearRuleRows(*rowsLayout_);
    // ruleRow appends to rowTexts_, so it must be emptied together with the rows or old texts
    // would pile up.
    rowTexts_.clear();
    for (const TopOffRule& rule : mine) rowsLayout_->addWidget(ruleRow(rule));
    const bool full = TopOffRuleEditing::capReached(all, style_.kind);
    add_->setEnabled(!full);
    add_->setToolTip(full ? QString::fromStdString(style_.capHelp) : QString::fromUtf8(style_.addHelp));
}

// Builds one row and records its texts in the order shown. A calendar rule adds one entry to
// rowTexts_, a geofence rule two, the label and then the place line, so an index there is not
// always a row number.
QWidget* TopOffRulesPopover::ruleRow(const TopOffRule& rule) {
    auto* row = new TintedPlate({SystemColors::primary(), 0.04, 6}, rows_);
    row->setObjectName(QStringLiteral("TopOffRuleRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto* symbol = new SymbolView(style_.rowSymbol, {11}, ThemeColors::teal(), 0.85, row);
    symbol->setFixedWidth(14);
    layout->addWidget(symbol, 0, Qt::AlignVCenter);
    const QString label = QString::fromStdString(rule.displayLabel());
    rowTexts_.push_back(label);
    if (const auto* place = rule.geofence()) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = text(row, label, {11, FontWeight::medium}, SystemColors::primary());
        // A place keeps to one line each for name and position and is cut off if too long; a
        // calendar label goes into a line-limited label instead.
        name->setElided(true);
        texts->addWidget(name);
        const QString placeLine = QString::fromStdString(TopOffRuleEditing::placeLine(*place));
        rowTexts_.push_back(placeLine);
        auto* line = text(row, placeLine, {10, FontWeight::regular, FontDesign::monospaced}, SystemColors::secondary());
        line->setObjectName(QStringLiteral("PlaceLine"));
        line->setElided(true);
        texts->addWidget(line);
        layout->addLayout(texts, 1);
    } else {
        auto* wrapped = new LineLimitedLabel(SystemColors::primary(), 2, row);
        wrapped->setText(label);
        setScaledFont(*wrapped, {11});
        layout->addWidget(wrapped, 1, Qt::AlignVCenter);
    }
    auto* remove = ruleRemoveButton(rule, row);
    connect(remove, &QAbstractButton::clicked, this,
            [this, id = rule.id()] { rules_.write(TopOffRuleEditing::removing(rules_.read(), id)); });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return row;
}

std::vector<QAbstractButton*> TopOffRulesPopover::removeButtons() const { return ruleRemoveButtons(*rowsLayout_); }

void TopOffRulesPopover::startAdding() {
    // Does nothing while a sheet is open or the kind is full, which covers the shortcut, as it
    // stays active when the button is disabled.
    if (sheet_ || TopOffRuleEditing::capReached(rules_.read(), style_.kind)) return;
    auto onAdd = [this](TopOffRule rule) {
        // Appends to the full list and not to the rows shown here; writing only this kind would
        // drop the rules of the other one.
        rules_.write(TopOffRuleEditing::appending(rules_.read(), std::move(rule)));
        finishAdding();
    };
    auto onCancel = [this] { finishAdding(); };
    if (style_.kind == TopOffRule::Kind::calendar) {
        sheet_ = new CalendarRuleSheet(std::move(onAdd), std::move(onCancel), this);
    } else {
        sheet_ = new GeofenceRuleSheet(std::move(onAdd), std::move(onCancel), environment_, this);
    }
    // The frame gives itself a width between 380 and 520. That range is lifted here and the
    // style's own size takes its place.
    sheet_->setMinimumWidth(0);
    sheet_->setMaximumWidth(QWIDGETSIZE_MAX);
    sheet_->setFixedSize(style_.sheetWidth, style_.sheetHeight);
    // The list is only hidden and keeps its widgets, so render can go on updating it behind the
    // sheet.
    list_->hide();
    layout_->addWidget(sheet_);
    sheet_->show();
    // Focus has to be inside the sheet for its Escape and Return handling to receive the keys.
    sheet_->setFocus();
}

// Called from the sheet's own callbacks, so the sheet is hidden now and deleted later. sheet_ is
// cleared at once, which makes isAdding false and a second call harmless.
void TopOffRulesPopover::finishAdding() {
    if (!sheet_) return;
    sheet_->hide();
    sheet_->deleteLater();
    sheet_ = nullptr;
    list_->show();
    // Focus goes back to where adding began instead of staying with the hidden sheet.
    add_->setFocus();
}

void TopOffRulesPopover::keyPressEvent(QKeyEvent* event) {
    // The sheet handles its own keys; in the list, Escape is "Done".
    if (!sheet_ && event->key() == Qt::Key_Escape) {
        if (onDismiss_) onDismiss_();
        // QWidget's own handler closes a popup on Escape. Returning before it leaves the closing
        // to onDismiss_; if that is empty, the key is consumed and nothing happens.
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace pelmox
