/*
 * Builds a column of session rows from ready-made presenter rows, or one placeholder sentence when
 * there are none. Each call to setSessions() deletes the widgets of the call before and builds new
 * ones, so no row is updated in place. makeRow() wraps the two text lines in a padded widget, and
 * the inner widget is the one handed out by rows().
 */
#include "Views/Shared/SessionsView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/InfoTip.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/WrappingRowLayout.h"

namespace pelmox {
namespace {

constexpr int horizontalPadding = 16;
constexpr int rowSpacing = 10;
constexpr int secondLineIndent = 18;

TokenLabel* text(QWidget* parent, std::string_view value, const FontSpec& font,
                 const Color& color = SystemColors::primary(), double opacity = 1) {
    auto* label = new TokenLabel(color, parent);
    label->setText(qtext(value));
    label->setOpacity(opacity);
    setScaledFont(*label, font);
    return label;
}

constexpr FontSpec monospaced(double size) {
    return {size, FontWeight::regular, FontDesign::standard, true};
}

}  // namespace

SessionsView::SessionsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SessionsView"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(rowSpacing);
    // Shows the placeholder from the start, so the view is not blank before its first list
    // arrives.
    setSessions({});
}

void SessionsView::setSessions(const std::vector<SessionRecord>& sessions, WallTime now) {
    // A layout does not own its widgets, so widget and item are deleted separately; without the
    // first delete, old rows would stay on screen as children of the view. Pointers got earlier
    // from rows() dangle from here on.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rows_.clear();
    const auto rows = SessionsPresenter::rows(sessions, now);
    if (rows.empty()) {
        auto* placeholder = text(this, SessionsPresenter::placeholder, {13},
                                 SystemColors::primary(), 0.5);
        placeholder->setObjectName(QStringLiteral("SessionsPlaceholder"));
        placeholder->setAlignment(Qt::AlignCenter);
        placeholder->setWordWrap(true);
        placeholder->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
        layout_->addWidget(placeholder);
        return;
    }
    for (const auto& row : rows) {
        QWidget* made = makeRow(row);
        // Looked up by the object name that makeRow() gives the inner widget. If the two names
        // stop matching, a null pointer is stored here.
        rows_.push_back(made->findChild<QWidget*>(QStringLiteral("SessionRow")));
        layout_->addWidget(made);
    }
}

std::vector<QWidget*> SessionsView::rows() const { return rows_; }

QWidget* SessionsView::makeRow(const SessionsPresenter::Row& row) {
    auto* padded = new QWidget(this);
    auto* outer = new QVBoxLayout(padded);
    outer->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    auto* lines = new QWidget(padded);
    lines->setObjectName(QStringLiteral("SessionRow"));
    outer->addWidget(lines);
    auto* stack = new QVBoxLayout(lines);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);

    // Each line wraps before it loses a word: the figures drop below the mode, the range's parts
    // below each other.
    auto* first = new WrappingRowLayout;
    first->setSpacing(6);
    auto* mode = new QWidget(lines);
    auto* modeRow = new QHBoxLayout(mode);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(6);
    TokenLabel* icon = text(mode, row.icon, {13, FontWeight::medium}, row.iconColor);
    icon->setAlignment(Qt::AlignCenter);
    // 12 points wide, wider where a larger text scale makes the arrow so.
    icon->setMinimumWidth(12);
    // Fixed keeps the arrow at its own width, so spare room in the row does not stretch it.
    icon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    modeRow->addWidget(icon);
    modeRow->addWidget(text(mode, row.modeLabel, {12, FontWeight::medium}));
    modeRow->addWidget(text(mode, row.duration, monospaced(13)));
    first->addWidget(mode);
    auto* figures = new QWidget(lines);
    auto* figuresRow = new QHBoxLayout(figures);
    figuresRow->setContentsMargins(0, 0, 0, 0);
    figuresRow->setSpacing(6);
    figuresRow->addWidget(text(figures, row.percentages, monospaced(13)));
    figuresRow->addWidget(text(figures, "|", {13}, SystemColors::primary(), 0.5));
    figuresRow->addWidget(text(figures, row.average, monospaced(13), SystemColors::primary(), 0.5));
    first->addTrailing(figures);
    stack->addLayout(first);

    auto* second = new WrappingRowLayout;
    second->setContentsMargins(secondLineIndent, 0, 0, 0);
    second->setSpacing(5);
    // Flips with every part, so texts and dots alternate: time range, dot, energy, dot, quality.
    // The list must keep this order, starting and ending with a text, or a text would be added as
    // a separator.
    bool separator = false;
    for (const std::string& part :
         {row.timeRange, std::string("\u00B7"), row.energy, std::string("\u00B7"), row.quality}) {
        TokenLabel* label = text(lines, part, monospaced(11), SystemColors::primary(), 0.45);
        if (separator) {
            second->addSeparator(label);
        } else {
            second->addWidget(label);
        }
        separator = !separator;
    }
    stack->addLayout(second);

    // One element for a screen reader, explained by its tip.
    lines->setAccessibleName(qtext(row.accessibilityLabel));
    // Name and tip both go on the inner widget, so the side padding is not part of the described
    // element.
    infoTip(*lines, qtext(SessionsPresenter::rowTip));
    return padded;
}

}  // namespace pelmox
