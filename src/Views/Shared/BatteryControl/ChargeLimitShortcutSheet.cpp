/*
 * Collects one percentage and reports it through callbacks, without closing itself. A click on a
 * segment goes to `select`, which stores the value and sets every check mark; the Run button and
 * Return pass the stored value to `onSelect_`. Cancel, Escape and the window's close button meet
 * in `reject`, which calls `onCancel_`. Only `dismiss` ends the dialog, and it raises
 * `dismissing_` first so that `closeEvent` stops turning closes into cancels. The content sits in
 * a scroll area, and `sizeHint` measures it again when the guide folds or unfolds.
 */
#include "Views/Shared/BatteryControl/ChargeLimitShortcutSheet.h"

#include <algorithm>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ViewModels/BatteryControl/ChargeLimitShortcutChoices.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Choices = ChargeLimitShortcutChoices;

constexpr int sheetMinimumWidth = 380;
constexpr int sheetMaximumWidth = 520;
constexpr int sheetPadding = 20;
constexpr int sheetRowSpacing = 14;
const FontSpec titleFont{15, FontWeight::semibold};
const FontSpec calloutFont{12};
const FontSpec segmentFont{12, FontWeight::medium};

// One segment of the percentage picker: the selected one on the accent colour.
class PercentSegment final : public QAbstractButton {
public:
    PercentSegment(int percent, QWidget* parent) : QAbstractButton(parent) {
        setText(qtext(Choices::segmentLabel(percent)));
        setAccessibleName(text());
        // The checked state is what painting reads to tell the selected segment apart. A click
        // toggles it before `clicked` is emitted, so the sheet has to set the marks again in
        // `select`.
        setCheckable(true);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setScaledFont(*this, segmentFont);
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Adds 10 on each side of the text and 4 above and below it.
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        const QRectF plate = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(resolvedColor(SystemColors::accent(), appearance));
            painter.drawRoundedRect(plate, 5, 5);
        }
        paintFocusRingIfFocused(painter, *this, 5);
        // White on the accent plate, the primary text colour where the row's shared plate shows
        // through.
        painter.setPen(isChecked() ? QColor(Qt::white) : resolvedColor(SystemColors::primary(), appearance));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The segments' shared plate.
class SegmentRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.18), 0.5));
        // The fill is twice as strong in the dark appearance, 0.12 against 0.06.
        painter.setBrush(resolvedColor(SystemColors::primary(), appearance, isDark(appearance) ? 0.12 : 0.06));
        // Inset by half a unit so that the outline, which straddles the rectangle's edge, is not
        // cut off by the widget's bounds.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The label belongs to `parent`, which deletes it; the caller only places it in a layout.
TokenLabel* calloutLabel(std::string_view text, QWidget* parent) {
    auto* label = new TokenLabel(SystemColors::secondary(), parent);
    label->setText(qtext(text));
    label->setWordWrap(true);
    setScaledFont(*label, calloutFont);
    return label;
}

}  // namespace

ChargeLimitShortcutSheet::ChargeLimitShortcutSheet(std::function<void(int)> onSelect, std::function<void()> onCancel,
                                                   QWidget* parent)
    : QDialog(parent),
      onSelect_(std::move(onSelect)),
      onCancel_(std::move(onCancel)),
      selection_(Choices::initialPercentage) {
    setObjectName(QStringLiteral("ChargeLimitShortcutSheet"));
    setWindowTitle(qtext(Choices::title));
    setWindowModality(Qt::WindowModal);
    auto* scroll = new QScrollArea(this);
    // The content follows the viewport's width, and with no horizontal scroll bar long text wraps
    // instead of running off to the side.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; the scroll area takes ownership in `setWidget` below.
    auto* content = new QWidget;
    content_ = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    column->setSpacing(sheetRowSpacing);

    auto* title = new TokenLabel(SystemColors::primary(), content);
    title->setText(qtext(Choices::title));
    setScaledFont(*title, titleFont);
    column->addWidget(title);
    column->addWidget(calloutLabel(Choices::subtitle, content));

    auto* picker = new SegmentRow(content);
    picker->setAccessibleName(qtext(Choices::pickerLabel));
    auto* segmentsRow = new QHBoxLayout(picker);
    segmentsRow->setContentsMargins(2, 2, 2, 2);
    segmentsRow->setSpacing(2);
    for (int percent : Choices::percentages) {
        auto* segment = new PercentSegment(percent, picker);
        connect(segment, &QAbstractButton::clicked, this, [this, percent] { select(percent); });
        segmentsRow->addWidget(segment);
        // Stored in the order of `Choices::percentages`, because `select` pairs the two lists by
        // index.
        segments_.push_back(segment);
    }
    column->addWidget(picker);

    guideToggle_ = new QToolButton(content);
    guideToggle_->setText(qtext(Choices::guideTitle));
    guideToggle_->setCheckable(true);
    guideToggle_->setChecked(true);
    guideToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    guideToggle_->setArrowType(Qt::DownArrow);
    guideToggle_->setAutoRaise(true);
    guideToggle_->setFocusPolicy(Qt::TabFocus);
    setScaledFont(*guideToggle_, calloutFont);
    column->addWidget(guideToggle_);
    guide_ = calloutLabel(Choices::guide, content);
    guide_->setContentsMargins(0, 4, 0, 4);
    column->addWidget(guide_);
    // Connected after `setChecked(true)`, so the initial state does not run the handler. Folding
    // hides the guide label, which drops out of the column's height, and `adjustSize` then fits
    // the window to the new size hint.
    connect(guideToggle_, &QToolButton::toggled, this, [this](bool open) {
        guideToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        guide_->setVisible(open);
        adjustSize();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton_ = new ActionButton(tr("Cancel"), ActionButton::Style::bordered, content);
    runButton_ = new ActionButton(tr("Run"), ActionButton::Style::prominent, content);
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { reject(); });
    connect(runButton_, &QAbstractButton::clicked, this, [this] { run(); });
    buttons->addWidget(cancelButton_);
    buttons->addWidget(runButton_);
    column->addLayout(buttons);

    // The layout must already be on the content when it is handed over, or the scroll area would
    // not show it properly.
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    scroll->setMinimumWidth(sheetMinimumWidth);
    setMinimumWidth(sheetMinimumWidth);
    setMaximumWidth(sheetMaximumWidth);
    // `sizeHint` reads `content_`, so this has to come after the whole column is built.
    resize(sizeHint());
    // No segment is created checked; this call marks the one for the initial percentage.
    select(selection_);
}

// The ideal width, and the height the content needs at it, wrapped lines included.
QSize ChargeLimitShortcutSheet::sizeHint() const {
    const int width = std::max(sheetMinimumWidth, minimumWidth());
    // Wrapped labels make the height depend on the width, so it is asked for at the width returned
    // here. The plain hint serves only content whose height does not vary with width.
    const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    return {width, height};
}

bool ChargeLimitShortcutSheet::guideExpanded() const {
    return guideToggle_->isChecked();
}

// Sets every segment rather than just the new one, which keeps exactly the matching segment
// checked. With 80 selected, a click on 80 first unchecks that button, and this loop checks it
// again; a click on 90 leaves both checked until the loop clears 80.
void ChargeLimitShortcutSheet::select(int percent) {
    selection_ = percent;
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        segments_[index]->setChecked(Choices::percentages[index] == percent);
    }
}

void ChargeLimitShortcutSheet::run() {
    // An empty callback is allowed and makes this a no-op; the sheet stays open either way.
    if (onSelect_) onSelect_(selection_);
}

void ChargeLimitShortcutSheet::reject() {
    // `QDialog::reject` is deliberately not called, since it would hide the sheet before the
    // presenter has decided.
    if (onCancel_) onCancel_();
}

void ChargeLimitShortcutSheet::dismiss() {
    // Set before the dialog finishes, so a close event arriving from here on goes to the base
    // class instead of being ignored and reported as a cancel.
    dismissing_ = true;
    // Calls `done` directly because the overridden `reject` only reports and would leave the sheet
    // open.
    QDialog::done(QDialog::Rejected);
}

void ChargeLimitShortcutSheet::keyPressEvent(QKeyEvent* event) {
    // Return and the keypad's Enter run the current choice here, without needing a default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        run();
        return;
    }
    // The base class answers Escape by calling the virtual `reject`, which lands in the override
    // above.
    QDialog::keyPressEvent(event);
}

void ChargeLimitShortcutSheet::closeEvent(QCloseEvent* event) {
    if (dismissing_) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignoring the event keeps the window up while the cancel is reported.
    event->ignore();
    reject();
}

}  // namespace pelmox
