/*
 * Shows the open tip of a TooltipState over a root widget, and closes it on a click or when its
 * trigger moves. Changes to the state's tip, text or anchor all end in sync(), which swaps, fills
 * and places the box, notes the widget under the anchor and decides whether to filter the whole
 * application's events. That filter dismisses tips through the state and leaves the box alone, so
 * opening and closing share one path. A closing box outlives its tip until its fade ends, which is
 * why box_ and the boxes on screen can differ.
 */
#include "Views/Shared/TooltipOverlay.h"

#include <cmath>

#include <QApplication>
#include <QChildEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

#include "ViewModels/Shared/TooltipLayout.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

// The tip's box with room around it for its shadow. Takes no mouse events.
class TooltipOverlay::Box final : public QWidget {
  public:
    static constexpr int shadowMargin = 16;

    explicit Box(TooltipOverlay& overlay) : QWidget(&overlay), overlay_(overlay) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        label_ = new TokenLabel(TooltipLayout::foreground(), this);
        label_->setObjectName(QStringLiteral("TooltipText"));
        label_->setOpacity(TooltipLayout::textOpacity);
        label_->setWordWrap(true);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->installEventFilter(this);
        setScaledFont(*label_, TooltipLayout::font);
    }

    QString text() const { return label_->text(); }
    void setText(const QString& text) { label_->setText(text); }

    int textHeight(double width) const {
        // The label measures in whole units, so a width of 200.4 is asked as 201.
        return label_->heightForWidth(static_cast<int>(std::ceil(width)));
    }

    // The box without its shadow's room, in the overlay's coordinates.
    QRect boxRect() const {
        return geometry().adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    }

    void place(const QRect& box) {
        // A box of 100 by 40 makes a widget of 132 by 72, 16 wider on each side. The label's place
        // below counts from the widget's corner, hence the margin in it.
        setGeometry(box.adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin));
        const int horizontal = static_cast<int>(TooltipLayout::horizontalPadding);
        const int vertical = static_cast<int>(TooltipLayout::verticalPadding);
        label_->setGeometry(shadowMargin + horizontal, shadowMargin + vertical,
                            box.width() - 2 * horizontal, box.height() - 2 * vertical);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A new text scale changes the text's height.
        if (watched == label_ && event->type() == QEvent::FontChange && this == overlay_.box_) {
            overlay_.placeBox();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin,
                                                   -shadowMargin);
        const double radius = TooltipLayout::cornerRadius;
        const QRectF shadow = box.translated(0, TooltipLayout::shadowOffsetY);
        // The blur's deviation is half the shadow's radius.
        paintBlurredLayer(painter, shadow, TooltipLayout::shadowRadius / 2, [&](QPainter& layer) {
            layer.setPen(Qt::NoPen);
            layer.setBrush(QColor::fromRgbF(0, 0, 0, TooltipLayout::shadowOpacity));
            layer.drawRoundedRect(shadow, radius, radius);
        });
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedColor(TooltipLayout::material(), appearanceOf(*this)));
        painter.drawRoundedRect(box, radius, radius);
    }

  private:
    TooltipOverlay& overlay_;
    TokenLabel* label_ = nullptr;
};

TooltipOverlay::TooltipOverlay(QWidget& root, TooltipState& state)
    : QWidget(&root), root_(root), state_(state) {
    setObjectName(QStringLiteral("TooltipOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(root_.rect());
    // This filter stays for the overlay's whole life to follow the root's size; the one on the
    // application comes and goes in watchClicks().
    root_.installEventFilter(this);
    hide();
    // One handler serves all three signals because sync() reads the whole state and ignores the
    // value it is handed.
    const auto changed = [this](const auto&) { sync(); };
    activeObserver_ = state_.activeID.subscribe(changed);
    textObserver_ = state_.text.subscribe(changed);
    anchorObserver_ = state_.anchor.subscribe(changed);
    sync();
}

TooltipOverlay::~TooltipOverlay() {
    // The subscriptions end first, so that no late change can run sync() and put the application
    // filter back.
    activeObserver_.reset();
    textObserver_.reset();
    anchorObserver_.reset();
    watchClicks(false);
}

TooltipOverlay* TooltipOverlay::of(const QWidget& widget) {
    for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
        // An overlay is a direct child of its root, so each level looks no deeper; a full search
        // could return the overlay of some other root nested below.
        if (auto* overlay = at->findChild<TooltipOverlay*>(QString(), Qt::FindDirectChildrenOnly)) {
            return overlay;
        }
    }
    return nullptr;
}

std::optional<QRect> TooltipOverlay::boxRect() const {
    if (!box_) return std::nullopt;
    return box_->boxRect();
}

QString TooltipOverlay::boxText() const { return box_ ? box_->text() : QString(); }

void TooltipOverlay::sync() {
    const auto active = state_.activeID.get();
    // The same tip with a new text or anchor keeps its box, which then moves without fading again.
    if (active != shownID_) replaceBox(active);
    if (box_) {
        box_->setText(QString::fromStdString(state_.text.get()));
        placeBox();
    }
    followAnchorWidget();
    // After a swallowed press the tip is closed but its release is still to come. Without the
    // second condition the filter would go too early and the widget below would get a release
    // without a press.
    watchClicks(active.has_value() || swallowingRelease_);
}

void TooltipOverlay::followAnchorWidget() {
    anchorWidget_ = nullptr;
    if (!state_.isOpen()) return;
    // The anchor lies on the trigger's top edge: the widget just below it is the trigger (or a
    // child of it), which moves with it. The overlay takes no mouse events, so it is not found.
    const CanvasPoint anchor = state_.anchor.get();
    // An anchor at (120.6, 40) looks at the point (120, 41).
    const QPoint inside(static_cast<int>(std::floor(anchor.x)), static_cast<int>(std::floor(anchor.y)) + 1);
    // Null where the root has no child at that point; movement is then not watched.
    anchorWidget_ = root_.childAt(inside);
    if (anchorWidget_) anchorWidgetAt_ = anchorWidget_->mapTo(&root_, QPoint(0, 0));
}

void TooltipOverlay::closeIfAnchorMoved(QObject* watched) {
    if (!anchorWidget_ || !state_.isOpen() || !watched->isWidgetType()) return;
    const auto* moved = static_cast<const QWidget*>(watched);
    // Only a move of the widget itself or of one above it can shift it within the root.
    if (moved != anchorWidget_ && !moved->isAncestorOf(anchorWidget_)) return;
    // Moves above the root, such as dragging the window, leave this position unchanged and the tip
    // open.
    if (anchorWidget_->mapTo(&root_, QPoint(0, 0)) == anchorWidgetAt_) return;
    // Cleared first, so a further move seen while the tips close does not dismiss again.
    anchorWidget_ = nullptr;
    state_.dismissAll();
}

void TooltipOverlay::replaceBox(const std::optional<std::string>& activeID) {
    shownID_ = activeID;
    // The old box fades out where it is while the new one fades in at its own place.
    if (Box* old = box_.data()) {
        // Cleared before the fade, because with motion reduced fade() finishes at once and hides
        // the overlay only if box_ is empty. When another tip follows, show() below brings the
        // overlay back.
        box_ = nullptr;
        fade(*old, false);
    }
    if (!activeID) return;
    // Still empty and unplaced here: sync() sets its text and place right after this method
    // returns.
    box_ = new Box(*this);
    show();
    // Widgets the root gained while the overlay was hidden lie above it until now.
    raise();
    box_->show();
    fade(*box_, true);
}

// Works from the overlay's width to the text's width, from that to the height, and from the height
// to the centre. The text must therefore be set before this runs, and a new overlay size or font
// calls for it again.
void TooltipOverlay::placeBox() {
    if (!box_) return;
    const double overlayWidth = width();
    const double boxWidth = TooltipLayout::boxWidth(overlayWidth);
    const double boxHeight =
        TooltipLayout::boxHeight(box_->textHeight(TooltipLayout::textWidth(overlayWidth)));
    const CanvasPoint centre = TooltipLayout::boxCenter(
        state_.anchor.get(), {overlayWidth, static_cast<double>(height())}, boxHeight);
    // A centre of (200, 50) with a box of 120 by 30 gives a top left corner of (140, 35).
    box_->place(QRectF(centre.x - boxWidth / 2, centre.y - boxHeight / 2, boxWidth, boxHeight)
                    .toRect());
}

void TooltipOverlay::fade(Box& box, bool in) {
    const auto finish = [this, in, box = QPointer<Box>(&box)] {
        if (!box) return;
        // The effect is needed only during the fade; without it the box paints directly again.
        box->setGraphicsEffect(nullptr);
        if (in) return;
        box->hide();
        // Deleted later, not here, since this can run from a signal of the animation, which is the
        // box's own child.
        box->deleteLater();
        // A newer box may already be fading in, and then the overlay has to stay.
        if (!box_) hide();
    };
    if (reduceMotionOf(*this)) {
        finish();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(&box);
    effect->setOpacity(in ? 0 : 1);
    box.setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(&box);
    animation->setDuration(static_cast<int>(TooltipLayout::fadeDuration.count()));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    // With the effect as context, the connection ends when the effect is deleted, so the lambda
    // never uses a dangling pointer.
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant& value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, finish);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool TooltipOverlay::inRoot(const QObject* object) const {
    // The application filter also sees events sent to objects that are not widgets, such as window
    // handles, for which the cast below would be invalid.
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    return widget == &root_ || root_.isAncestorOf(widget);
}

bool TooltipOverlay::eventFilter(QObject* watched, QEvent* event) {
    // Seen from the whole application while a tip is open.
    if (event->type() == QEvent::Move) closeIfAnchorMoved(watched);
    if (watched == &root_) {
        if (event->type() == QEvent::Resize) {
            setGeometry(root_.rect());
            // The box's width and centre depend on the overlay's size, so it is placed again after
            // the overlay is resized.
            placeBox();
        } else if (event->type() == QEvent::ChildAdded && isVisible() &&
                   static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            // The tip stays above whatever the root adds while it is shown.
            raise();
        }
    }
    return swallowClick(watched, event);
}

bool TooltipOverlay::swallowClick(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!state_.isOpen() || !inRoot(watched)) {
                // A release still awaited belonged to a press that went elsewhere.
                swallowingRelease_ = false;
                watchClicks(state_.isOpen());
                return false;
            }
            // Set before dismissing, because that can run sync(), which keeps the application
            // filter only while a tip is open or this flag is set.
            swallowingRelease_ = true;
            state_.dismissAll();
            return true;
        case QEvent::MouseButtonRelease:
            if (!swallowingRelease_ || !inRoot(watched)) return false;
            swallowingRelease_ = false;
            // The click is complete, so the filter goes unless another tip has opened meanwhile.
            watchClicks(state_.isOpen());
            return true;
        default:
            return false;
    }
}

void TooltipOverlay::watchClicks(bool watch) {
    if (watch == watchingClicks_) return;
    auto* application = QCoreApplication::instance();
    if (application == nullptr) return;
    // Changes only together with the filter; without an application object it keeps its value.
    watchingClicks_ = watch;
    if (watch) {
        application->installEventFilter(this);
    } else {
        application->removeEventFilter(this);
    }
}

}  // namespace pelmox
