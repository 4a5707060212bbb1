/*
 * Folds and unfolds a section by way of the settings rather than directly. A click, key or
 * assistive action on the header ends in CollapsibleSection::toggle(), which only writes the
 * settings; the observer set up in the constructor then compares the new record with
 * shownCollapsed_ and calls present(). That builds the content if needed and either settles at
 * once or starts a spring, whose step() moves chevron, opacity and body height together. Content
 * outlives a fold's animation and is destroyed by dropContent() at its end.
 */
#include "Views/Shared/CollapsibleSection.h"

#include <cmath>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Models/Settings/LiveSettings.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/SpringAnimation.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/PointingHandCursor.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

using Presenter = CollapsibleSectionPresenter;

// Layout margins and spacing take whole numbers, so the presenter's doubles are rounded to the
// nearest, halves away from zero: 2.5 gives 3.
int points(double value) { return static_cast<int>(std::lround(value)); }

// The header as assistive technologies see it: a button with the section's state as its value
// and the toggle among its actions.
class SectionHeaderAccessible final : public QAccessibleWidget {
  public:
    explicit SectionHeaderAccessible(SectionHeader* header)
        : QAccessibleWidget(header, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Value:
                return Presenter::accessibilityValue(header().isCollapsed());
            case QAccessible::Description:
            case QAccessible::Help:
                return header().hint();
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = !header().isCollapsed();
        state.collapsed = header().isCollapsed();
        return state;
    }

    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }

    // Both names lead to the same toggle; any other action is ignored.
    void doAction(const QString& action) override {
        if (action == pressAction() || action == toggleAction()) header().toggle();
    }

  private:
    // The cast holds because the factory below makes this interface only for objects whose class
    // name is SectionHeader's.
    SectionHeader& header() const { return *static_cast<SectionHeader*>(widget()); }
};

// Qt offers a factory each class name along an object's inheritance chain. A null result means
// "not mine" and lets Qt go on looking.
QAccessibleInterface* sectionHeaderAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(SectionHeader::staticMetaObject.className()) && object) {
        return new SectionHeaderAccessible(static_cast<SectionHeader*>(object));
    }
    return nullptr;
}

}  // namespace

SectionHeader::SectionHeader(const CollapsibleSectionPresenter& presenter, QWidget* accessory,
                             std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), toggle_(std::move(toggle)) {
    // A static's initialiser runs once, so the factory is installed with the first header and not
    // again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sectionHeaderAccessible);
        return true;
    }();
    (void)factoryInstalled;

    setObjectName(QStringLiteral("SectionHeader"));
    pointingHandCursor(*this);
    // Tab reaches the header; a click toggles it without taking the keyboard's place.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(presenter.accessibilityName());
    setAccessibleDescription(hint());

    chevron_ = new SymbolView(std::string(Presenter::chevronSymbol), Presenter::chevronFont,
                              Presenter::foreground(), Presenter::chevronOpacity, this);
    title_ = new TokenLabel(Presenter::foreground(), this);
    title_->setObjectName(QStringLiteral("SectionTitle"));
    title_->setOpacity(Presenter::titleOpacity);
    title_->setText(presenter.headerText());
    setScaledFont(*title_, Presenter::titleFont);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(
        points(Presenter::headerHorizontalPadding), points(Presenter::headerVerticalPadding),
        points(Presenter::headerHorizontalPadding), points(Presenter::headerVerticalPadding));
    layout->setSpacing(points(Presenter::headerSpacing));
    layout->addWidget(chevron_, 0, Qt::AlignVCenter);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    if (accessory) {
        // The holder's left margin adds to the row's spacing: 4 + 2 = 6 points between title and
        // accessory. Adding the accessory to a layout also reparents it, so it is destroyed with
        // the header.
        auto* holder = new QWidget(this);
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(points(Presenter::accessoryLeadingPadding), 0, 0, 0);
        holderLayout->addWidget(accessory);
        layout->addWidget(holder, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    // collapsed_ already starts true, so this only sets the chevron's angle and announces nothing.
    setCollapsed(true);
}

void SectionHeader::setCollapsed(bool collapsed) {
    const bool changed = collapsed != collapsed_;
    collapsed_ = collapsed;
    chevron_->setRotation(Presenter::chevronRotation(collapsed));
    if (changed) {
        // The flags in this event say which states changed, not their new values, so both are set
        // in either direction. Listeners read the values from state(), which is why collapsed_ is
        // updated first.
        QAccessible::State state;
        state.expanded = true;
        state.collapsed = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
}

QString SectionHeader::hint() const { return qtext(Presenter::accessibilityHint); }

void SectionHeader::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void SectionHeader::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The press is forgotten whatever the outcome. A release counts as a click only if the press
    // began here and the pointer is still inside, so dragging off the header cancels it.
    const bool click = std::exchange(pressed_, false) && rect().contains(event->position().toPoint());
    event->accept();
    if (click) toggle_();
}

void SectionHeader::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            toggle_();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

// The ring sits 16 / 2 = 8 points in from each side. QWidget repaints on focus changes by default,
// so no focus handlers are needed.
void SectionHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Inside the row, clear of the hairline above it.
    const QRectF row = QRectF(rect()).adjusted(points(Presenter::headerHorizontalPadding) / 2.0, 1,
                                               -points(Presenter::headerHorizontalPadding) / 2.0, -1);
    if (hasFocus()) paintFocusRing(painter, row, 5, appearanceOf(*this));
}

CollapsibleSection::CollapsibleSection(CollapsibleSectionPresenter presenter,
                                       LiveSettings& settings, ContentBuilder content,
                                       QWidget* accessory, QWidget* parent)
    : QWidget(parent), presenter_(std::move(presenter)), settings_(settings),
      build_(std::move(content)) {
    setObjectName(QStringLiteral("CollapsibleSection"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // The margins keep header and body within the section's own frame, while paintEvent() can fill
    // the bleed around them.
    const int bleed = points(presenter_.horizontalBleed());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(bleed, 0, bleed, 0);
    layout->setSpacing(0);
    header_ = new SectionHeader(presenter_, accessory, [this] { toggle(); }, this);
    layout->addWidget(header_);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("SectionBody"));
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, points(Presenter::contentBottomPadding));
    bodyLayout->setSpacing(0);
    body_->hide();
    layout->addWidget(body_);

    // The first state is shown without motion and before observing starts, so shownCollapsed_ is
    // valid when the observer first compares against it.
    present(isCollapsed(), false);
    settingsObserver_ = observeOnGuiThread(
        settings_.settings, this, [this](const PelmoxSettings& record) {
            // Taking the flag also clears it, so one click animates one change at most. Records
            // that leave this section's state as shown do nothing, and a running animation goes
            // on.
            const bool animated = std::exchange(animateNextChange_, false);
            const bool collapsed = presenter_.isCollapsed(record);
            if (collapsed != shownCollapsed_) present(collapsed, animated);
        });
}

CollapsibleSection::~CollapsibleSection() { settingsObserver_.reset(); }

// Answers from the settings, whereas shownCollapsed_ is the state last presented.
bool CollapsibleSection::isCollapsed() const {
    return presenter_.isCollapsed(*settings_.settings.snapshot());
}

void CollapsibleSection::setZebra(bool zebra) {
    if (zebra == presenter_.zebra()) return;
    presenter_.setZebra(zebra);
    update();
}

// The flag is up only while the settings are being written, so only a notification delivered
// within that call animates. Changes made elsewhere find it down.
void CollapsibleSection::toggle() {
    animateNextChange_ = true;
    presenter_.toggle(settings_);
    animateNextChange_ = false;
}

// A running spring is stopped first, so that it cannot go on moving a body that now heads the
// other way. Unfolding in the middle of a fold finds content_ still alive and reuses it instead of
// calling the builder again.
void CollapsibleSection::present(bool collapsed, bool animated) {
    stopAnimation();
    shownCollapsed_ = collapsed;
    header_->setCollapsed(collapsed);
    if (!collapsed && !content_) buildContent();
    if (!animated) {
        if (collapsed) dropContent();
        return;
    }
    // The body owns the effect and deletes it when another or null is set, so fade_ must be
    // cleared wherever the effect is removed.
    fade_ = new QGraphicsOpacityEffect(body_);
    body_->setGraphicsEffect(fade_);
    // setCollapsed() has already put the chevron at its final angle; this returns it to the start,
    // 0 degrees for an unfold and 90 for a fold.
    header_->chevron().setRotation(Presenter::chevronRotation(!collapsed));
    animation_ = animateWithSpring(
        *this, Presenter::springResponse, Presenter::springDamping,
        [this, collapsed](double progress) { step(collapsed ? 1 - progress : progress); },
        [this, collapsed] {
            animation_ = nullptr;
            if (collapsed) {
                dropContent();
            } else {
                // Lands on the fully open values, then lifts the height limit so that content
                // growing later is not cut off.
                step(1);
                body_->setGraphicsEffect(nullptr);
                fade_ = nullptr;
                body_->setMaximumHeight(QWIDGETSIZE_MAX);
            }
        });
}

void CollapsibleSection::buildContent() {
    // An empty builder or a null result leaves content_ null, and the body opens with nothing but
    // its bottom margin.
    if (QWidget* built = build_ ? build_() : nullptr) {
        content_ = built;
        body_->layout()->addWidget(built);
    }
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->show();
}

void CollapsibleSection::dropContent() {
    // The QPointer turns null by itself on deletion, which lets the next unfold build again.
    // Deleting null is harmless when the section starts collapsed.
    delete content_.data();
    body_->hide();
    body_->setGraphicsEffect(nullptr);
    fade_ = nullptr;
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
}

void CollapsibleSection::stopAnimation() {
    if (!animation_) return;
    // Stopping a spring leaves the section as its latest state says; present() then sets it.
    animation_->stop();
    animation_ = nullptr;
    body_->setGraphicsEffect(nullptr);
    fade_ = nullptr;
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
}

// Gives the full height even in mid-animation, since the maximum height set by step() does not
// limit the layout's hint. Wrapping content is measured at the body's width, or the header's while
// the body has none.
int CollapsibleSection::bodyHeight() const {
    const int width = body_->width() > 0 ? body_->width() : header_->width();
    return body_->hasHeightForWidth() ? body_->heightForWidth(width)
                                      : body_->sizeHint().height();
}

// At openness 0.5 a body of 120 points gets a limit of 60, with the chevron at 45 degrees. A
// spring may overshoot: -0.05 would give -6, so the height stops at 0 and the opacity stays within
// 0 to 1.
void CollapsibleSection::step(double openness) {
    header_->chevron().setRotation(90 * openness);
    if (fade_) fade_->setOpacity(std::clamp(openness, 0.0, 1.0));
    body_->setMaximumHeight(std::max(0, static_cast<int>(std::lround(openness * bodyHeight()))));
}

void CollapsibleSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = appearanceOf(*this);
    // The shade goes down first so that the hairline stays visible on top of it.
    if (const auto shade = presenter_.rowBackground()) {
        painter.fillRect(rect(), resolvedColor(*shade, appearance));
    }
    // The widget already spans the bleed, so the hairline runs across all of it.
    painter.fillRect(QRectF(0, 0, width(), Presenter::hairlineHeight),
                     resolvedColor(Presenter::hairline(), appearance));
}

void CollapsibleSection::changeEvent(QEvent* event) {
    // Colours are resolved on each paint, so a repaint is enough to follow a new palette.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace pelmox
