/*
 * Pill clicks, menu entries and arrow keys all end in select, which writes through the owner's
 * binding and then calls refresh. refresh reads the binding again, marks the pills, sets the
 * menu's text and has present lay out whichever of the two fits. The pills and the menu button
 * both exist for the selector's whole life and are only shown or hidden. The selector itself holds
 * the keyboard focus and paints nothing but the focus ring; its children paint the rest.
 */
#include "Views/Shared/TimeScaleSelector.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include "Models/Settings/LiveSettings.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/FocusRing.h"

namespace pelmox {
namespace {

// Left and right of the whole row. It counts towards the width the row needs and is also how far
// the focus ring reaches past the outer pills.
constexpr int rowPadding = 6;
constexpr int pillSpacing = 4;
constexpr int pillHorizontalPadding = 10;
constexpr int pillVerticalPadding = 4;
constexpr double pillRadius = 5;
constexpr int menuPadding = 6;
// Between the focus ring and the pills above and below them.
constexpr int ringClearance = 2;

QString label(HistoryTimeScale scale) {
    const std::string_view text = displayLabel(scale);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The selector as assistive technologies see it: a group labelled "Time scale" whose value is
// the chosen window; its pills stay accessible one by one.
class TimeScaleSelectorAccessible final : public QAccessibleWidget {
  public:
    explicit TimeScaleSelectorAccessible(TimeScaleSelector* selector)
        : QAccessibleWidget(selector, QAccessible::Grouping) {}

    // The value is read from the binding at the time of the query, so it can be newer than the
    // pills if the owner has not yet called refresh.
    QString text(QAccessible::Text kind) const override {
        const auto& selector = *static_cast<const TimeScaleSelector*>(widget());
        switch (kind) {
            case QAccessible::Name: return QStringLiteral("Time scale");
            case QAccessible::Value: return label(selector.selection());
            default: return QAccessibleWidget::text(kind);
        }
    }
};

// A pill: a button, marked selected while its window is the chosen one.
class TimeScalePillAccessible final : public QAccessibleWidget {
  public:
    explicit TimeScalePillAccessible(TimeScalePill* pill)
        : QAccessibleWidget(pill, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const TimeScalePill*>(widget())->isSelected();
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return static_cast<const TimeScalePill*>(widget())->text();
        // Answered with an empty string, so the base class's help text is not used for a pill.
        if (kind == QAccessible::Help) return QString();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // click() emits clicked just as the mouse does, so an assistive press takes the same path
        // through the selector, focus included.
        if (action == pressAction()) static_cast<TimeScalePill*>(widget())->click();
    }
};

// Qt asks installed factories by class name, and a null answer lets it look further. The names
// match only because both classes carry Q_OBJECT: without it staticMetaObject would be the one
// inherited from QWidget or QAbstractButton, and the casts below would be applied to unrelated
// widgets.
QAccessibleInterface* selectorAccessible(const QString& className, QObject* object) {
    if (object == nullptr) return nullptr;
    if (className == QLatin1String(TimeScaleSelector::staticMetaObject.className())) {
        return new TimeScaleSelectorAccessible(static_cast<TimeScaleSelector*>(object));
    }
    if (className == QLatin1String(TimeScalePill::staticMetaObject.className())) {
        return new TimeScalePillAccessible(static_cast<TimeScalePill*>(object));
    }
    return nullptr;
}

}  // namespace

TimeScalePill::TimeScalePill(HistoryTimeScale scale, QWidget* parent)
    : QAbstractButton(parent), scale_(scale) {
    setObjectName(QStringLiteral("TimeScalePill"));
    setText(label(scale));
    // Focus stays with the selector, which is the one that handles the arrow keys.
    setFocusPolicy(Qt::NoFocus);
    setSelected(false);
}

void TimeScalePill::setSelected(bool selected) {
    selected_ = selected;
    // The semibold font can make the pill wider, so a change of selection can change the width of
    // the whole row.
    setScaledFont(*this, selected ? TimeScaleSelector::selectedFont : TimeScaleSelector::labelFont);
    update();
}

QSize TimeScalePill::sizeHint() const {
    const QFontMetrics metrics(font());
    // A label 30 wide and 16 high gives a pill of 50 × 24.
    return {metrics.horizontalAdvance(text()) + 2 * pillHorizontalPadding,
            metrics.height() + 2 * pillVerticalPadding};
}

void TimeScalePill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    if (isSelected()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedColor(SystemColors::accent(), appearance));
        painter.drawRoundedRect(QRectF(rect()), pillRadius, pillRadius);
    }
    painter.setPen(isSelected() ? QColor(Qt::white)
                                : resolvedColor(SystemColors::secondary(), appearance));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void TimeScalePill::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

// Both functions keep a reference to the settings, which must therefore outlive each selector
// using this binding.
TimeScaleSelector::Binding TimeScaleSelector::settingsBinding(LiveSettings& settings) {
    return {[&settings] { return settings.settings.snapshot()->historyTimeScale; },
            [&settings](HistoryTimeScale scale) {
                settings.settings.modify(
                    [scale](PelmoxSettings& record) { record.historyTimeScale = scale; });
                // Saved after the modification, so that what is saved includes the new choice.
                settings.save();
            }};
}

HistoryTimeScale TimeScaleSelector::stepped(HistoryTimeScale current, int delta) {
    const auto at = std::find(selectableScales.begin(), selectableScales.end(), current);
    // A scale that is not in the list counts as the first, so +1 from it gives the second entry.
    // The arithmetic is signed because index + delta can be -1 before it is clamped.
    const long index = at == selectableScales.end() ? 0 : at - selectableScales.begin();
    const long last = static_cast<long>(selectableScales.size()) - 1;
    // From sevenDays (index 4), +1 gives index 5, thirtyDays; another +1 gives 6, which is held at
    // 5.
    return selectableScales[static_cast<std::size_t>(std::clamp(index + delta, 0L, last))];
}

TimeScaleSelector::TimeScaleSelector(Binding selection, QWidget* parent)
    : QWidget(parent), selection_(std::move(selection)) {
    // A function-local static, so the factory is installed once per process, by the first selector
    // built, and not again for each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(selectorAccessible);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("TimeScaleSelector"));
    // Focusable as a whole, for the arrow keys; the ring goes round the chosen window.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    for (std::size_t index = 0; index < selectableScales.size(); ++index) {
        auto* pill = new TimeScalePill(selectableScales[index], this);
        connect(pill, &QAbstractButton::clicked, this, [this, pill] {
            // If the selector already has the focus this does nothing: no focus-in event comes,
            // and a ring already shown by Tab stays.
            setFocus(Qt::MouseFocusReason);
            select(pill->scale());
        });
        pills_[index] = pill;
    }
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("TimeScaleMenu"));
    menuButton_->setAutoRaise(true);
    menuButton_->setFocusPolicy(Qt::NoFocus);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    setScaledFont(*menuButton_, selectedFont);
    menu_ = new QMenu(menuButton_);
    for (HistoryTimeScale scale : selectableScales) {
        connect(menu_->addAction(label(scale)), &QAction::triggered, this,
                [this, scale] { select(scale); });
    }
    menuButton_->setMenu(menu_);
    // Round the row, one ring width clear of the pills.
    ringStyle_.cornerRadius = pillRadius + focusRingWidth;
    // Last, because it calls the binding's get and uses every pill and the menu button. Both
    // functions of the binding must be usable before the selector is built.
    refresh();
}

void TimeScaleSelector::setFocusRing(FocusRingStyle style, RingAround around) {
    ringStyle_ = style;
    ringAround_ = around;
    update();
}

// The order matters: fonts and the menu's text are set first, because updateGeometry and present
// work with the sizes that follow from them. The value change is announced to assistive
// technologies on every call, even when the value is the same.
void TimeScaleSelector::refresh() {
    const HistoryTimeScale current = selection();
    shown_ = current;
    for (TimeScalePill* pill : pills_) pill->setSelected(pill->scale() == current);
    menuButton_->setText(label(current));
    updateGeometry();
    present();
    QAccessibleValueChangeEvent event(this, label(current));
    QAccessible::updateAccessibility(&event);
}

void TimeScaleSelector::select(HistoryTimeScale scale) {
    selection_.set(scale);
    // What is shown comes from reading the binding again, not from the argument, so if the owner's
    // setter keeps a different value, that one appears.
    refresh();
}

void TimeScaleSelector::moveSelection(int delta) {
    const HistoryTimeScale next = stepped(selection(), delta);
    // At either end the step gives the same scale, and nothing is written, saved or announced.
    if (next != selection()) select(next);
}

QSize TimeScaleSelector::pillRowSize() const {
    // Six pills have five gaps, so the fixed part is 2 × 6 + 4 × 5 = 32. With pills 50 wide each,
    // the row needs 332.
    int width = 2 * rowPadding + pillSpacing * (static_cast<int>(pills_.size()) - 1);
    int height = 0;
    for (const TimeScalePill* pill : pills_) {
        width += pill->sizeHint().width();
        height = std::max(height, pill->sizeHint().height());
    }
    return {width, height};
}

QSize TimeScaleSelector::menuSize() const {
    const QSize button = menuButton_->sizeHint();
    return {button.width() + 2 * menuPadding, button.height()};
}

QSize TimeScaleSelector::sizeHint() const {
    const QSize pills = pillRowSize();
    // Room above and below for the focus ring round the row, clear of the pills.
    const int ringRoom = 2 * (static_cast<int>(focusRingWidth) + ringClearance);
    // The height covers the taller of the two presentations, so switching between them does not
    // change the height asked for.
    return {pills.width(), std::max(pills.height(), menuSize().height()) + ringRoom};
}

QSize TimeScaleSelector::minimumSizeHint() const {
    // The width may shrink to the menu's. Were the pill row the minimum, a layout would not
    // squeeze the selector far enough for the menu to be used.
    return {menuSize().width(), sizeHint().height()};
}

// isHidden tells whether present hid the pill itself. isVisible would also be false while a parent
// is not yet shown, and would wrongly report the menu.
bool TimeScaleSelector::showsPills() const { return !pills_.front()->isHidden(); }

// Chooses and places the presentation for the current width, so it has to run after each change of
// width, font or selection. A row of 332 is shown at width 332 and replaced by the menu at 331.
void TimeScaleSelector::present() {
    // The pill row when its full width fits, else the menu.
    const bool pills = pillRowSize().width() <= width();
    menuButton_->setVisible(!pills);
    for (TimeScalePill* pill : pills_) pill->setVisible(pills);
    if (!pills) {
        // Centred, as the pill row would be.
        const QSize button = menuButton_->sizeHint();
        menuButton_->setGeometry((width() - button.width()) / 2, (height() - button.height()) / 2, button.width(),
                                 button.height());
        return;
    }
    // At width 400 a row of 332 starts at 6 + 34 = 40, and its last pill ends at 360, leaving 40
    // on the right too.
    int x = rowPadding + (width() - pillRowSize().width()) / 2;
    for (TimeScalePill* pill : pills_) {
        const QSize size = pill->sizeHint();
        pill->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + pillSpacing;
    }
}

bool TimeScaleSelector::event(QEvent* event) {
    // A pill's font changed (the text scale): the row's width follows.
    if (event->type() == QEvent::LayoutRequest) {
        // Passes the new size on to the parent's layout. present then re-places the children at
        // once within the present width, since a resize may not follow.
        updateGeometry();
        present();
    }
    return QWidget::event(event);
}

void TimeScaleSelector::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            moveSelection(-1);
            // Accepted even when the selection is already at the end, so the key does not travel
            // on to a parent that might scroll or move the focus.
            event->accept();
            return;
        case Qt::Key_Right:
            moveSelection(+1);
            event->accept();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void TimeScaleSelector::focusInEvent(QFocusEvent* event) {
    // A click takes the focus for the arrow keys without ringing the pill it chose.
    ringShown_ = event->reason() != Qt::MouseFocusReason;
    // Called after ringShown_ is set, since the base class requests the repaint that draws or
    // omits the ring. Reasons other than the mouse show it, including the window becoming active
    // again after an earlier click.
    QWidget::focusInEvent(event);
}

QRectF TimeScaleSelector::focusRingRect() const {
    if (ringAround_ == RingAround::wholeControl) return QRectF(rect());
    // The row with its padding, or the menu with its own, from top to bottom: the selector keeps
    // room above and below the pills for it, so the ring never touches the chosen pill's fill.
    const QRect shown = showsPills() ? QRect(pills_.front()->geometry().topLeft(), pills_.back()->geometry().bottomRight())
                                           .adjusted(-rowPadding, 0, rowPadding, 0)
                                     : menuButton_->geometry().adjusted(-menuPadding, 0, menuPadding, 0);
    // Pills from 40 to 360 with 6 of padding give a ring from 34 to 366, which is the row's full
    // 332.
    return QRectF(shown.left(), 0, shown.width(), height());
}

void TimeScaleSelector::paintEvent(QPaintEvent*) {
    // The rest of the surface is left unpainted, so the host's background shows through.
    if (!hasFocus() || !ringShown_) return;
    QPainter painter(this);
    paintFocusRing(painter, focusRingRect(), ringStyle_, appearanceOf(*this));
}

void TimeScaleSelector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can switch between pills and menu, and otherwise still moves the centred
    // children.
    present();
}

}  // namespace pelmox
