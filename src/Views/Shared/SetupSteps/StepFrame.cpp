/*
 * Lays out one set-up step as a column of header, scrolling body and footer, built once in the
 * constructor from the stored spec. The button handlers read their callbacks from that stored copy
 * when clicked. Later setters change the existing widgets and leave the spec as it was. A mouse
 * click and the Return key both arrive at the primary button's clicked signal, so the action has a
 * single entry point.
 */
#include "Views/Shared/SetupSteps/StepFrame.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

namespace {

constexpr int primaryMinimumWidth = 140;

// The Minimum vertical policy makes the size hint the least height, so a tight column takes space
// from the scrolling body and does not cut off wrapped lines.
TokenLabel* wrappingText(const QString& text, const FontSpec& font, const Color& color, QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    label->setText(text);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

StepFrame::StepFrame(Spec spec, QWidget* parent) : QWidget(parent), spec_(std::move(spec)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 18);
    title_ = wrappingText(spec_.title, {22, FontWeight::semibold}, SystemColors::label(), this);
    title_->setAccessibleName(spec_.title);
    header->addWidget(title_);
    // Without a subtitle the label is never created and subtitle_ stays null, which setSubtitle
    // and callers of subtitleLabel must allow for.
    if (spec_.subtitle) {
        subtitle_ = wrappingText(*spec_.subtitle, {13}, SystemColors::secondaryLabel(), this);
        header->addWidget(subtitle_);
    }
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This hides the bar only; a body taller than the viewport can still be scrolled with the
    // wheel.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area itself out of the Tab order, so focus moves straight between the
    // step's controls and the footer.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    bodyColumn->addLayout(content_);
    // The content keeps its own height at the top; the rest of a tall window stays empty.
    bodyColumn->addStretch(1);
    scroll->setWidget(body);
    // The window's gradient shows through the body (setWidget asks it to fill its background).
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 14, 0, 0);
    footer->setSpacing(12);
    // With only one of the two set, secondary_ stays null.
    if (spec_.secondaryLabel && spec_.secondaryAction) {
        secondary_ = new ActionButton(*spec_.secondaryLabel, ActionButton::Style::borderless, this);
        secondary_->setLargeControl();
        connect(secondary_, &QAbstractButton::clicked, this, [this] { spec_.secondaryAction(); });
        footer->addWidget(secondary_);
    }
    // The stretch takes the spare width, which holds the primary button at the right edge even
    // when there is no secondary one.
    footer->addStretch(1);
    primary_ = new ActionButton(spec_.primaryLabel, ActionButton::Style::prominent, this);
    primary_->setLargeControl(primaryMinimumWidth);
    primary_->setEnabled(!spec_.primaryDisabled);
    connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (spec_.primaryAction) spec_.primaryAction();
    });
    footer->addWidget(primary_);
    column->addLayout(footer);

    // Return (and the keypad's Enter) is the default action: the primary button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // The shortcut fires only while focus is on the frame or a widget inside it, so Return
        // elsewhere in the window does not press this button.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { pressPrimary(); });
    }
}

void StepFrame::setTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
}

void StepFrame::setSubtitle(const QString& subtitle) {
    if (subtitle_) subtitle_->setText(subtitle);
}

void StepFrame::setPrimaryLabel(const QString& label) {
    // An unchanged label returns early and causes no new layout; a changed one needs
    // updateGeometry so that the footer makes room for the new width.
    if (primary_->text() == label) return;
    primary_->setText(label);
    primary_->setAccessibleName(label);
    primary_->updateGeometry();
}

void StepFrame::setPrimaryDisabled(bool disabled) { primary_->setEnabled(!disabled); }

void StepFrame::pressPrimary() {
    // isVisible is also false while a parent is hidden, so Return then does nothing.
    if (primary_->isEnabled() && primary_->isVisible()) primary_->click();
}

}  // namespace pelmox
