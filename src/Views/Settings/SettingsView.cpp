/*
 * Builds the settings panel and joins it to a controller it owns: a header, a scrolling list of
 * section bodies, and a toast and an uninstall overlay floating above them. Controls act on the
 * controller, whose changed signal leads to refresh(), which updates every body, the overlay and
 * the toast. Its scrollRequested signal leads to scrollTo(), which finds the target by the view id
 * stored as a widget property. The toast and the overlay are in no layout, so they are placed by
 * hand when shown and on every resize.
 */
#include "Views/Settings/SettingsView.h"

#include <algorithm>

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Views/Shared/QtMainQueue.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Settings/SettingsSectionBodies.h"
#include "Views/Settings/SettingsSectionBody.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int scrollDurationMs = 250;
constexpr int toastFadeMs = 200;

// Fills the gaps in the inputs: missing services become a default set, and the queue is the one in
// the inputs, else the services' own, else a new QtMainQueue. The queue is looked up before
// services is moved from.
SettingsPanelController::Environment controllerEnvironment(SettingsView::Inputs& inputs) {
    auto services = inputs.services ? inputs.services : std::make_shared<const SettingsPanelServices>();
    std::shared_ptr<MainQueue> queue = inputs.mainQueue ? inputs.mainQueue : services->mainQueue;
    if (!queue) queue = std::make_shared<QtMainQueue>();
    return {inputs.settings, inputs.devMode, inputs.notifications, std::move(services), std::move(queue)};
}

// The thin line under the header, inset 12 pt on both sides.
class HeaderDivider final : public QWidget {
  public:
    explicit HeaderDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(12, 0, width() - 24, 1), resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.1));
    }
};

// Covers the whole panel while the uninstall runs: black at 55 %, a large spinner and the text.
class UninstallOverlay final : public QWidget {
  public:
    explicit UninstallOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("UninstallOverlay"));
        setAccessibleName(QStringLiteral("Removing Pelmox"));
        auto* stack = new QVBoxLayout(this);
        stack->setSpacing(10);
        stack->addStretch(1);
        const Color white = Color::fixed("overlayText", RGBAColor{1, 1, 1, 1});
        stack->addWidget(new ProgressSpinner(white, 28, 32, this), 0, Qt::AlignHCenter);
        stack->addWidget(settingsText(QStringLiteral("Removing Pelmox\u2026"), {12, FontWeight::medium}, white, this), 0,
                         Qt::AlignHCenter);
        stack->addStretch(1);
    }

  protected:
    // An alpha of 140 out of 255 is 0.549, the 55 % named above.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 140)); }
};

}  // namespace

SettingsView::SettingsView(Inputs inputs, std::optional<std::string> initialScrollTarget, std::function<void()> close,
                           QWidget* parent)
    : QWidget(parent),
      controller_(std::make_unique<SettingsPanelController>(controllerEnvironment(inputs),
                                                            std::move(initialScrollTarget), std::move(close))) {
    setObjectName(QStringLiteral("SettingsView"));
    // The panel's text follows the user's text scale, as the popover and the dashboard do.
    auto* host = new HostEnvironment(*this, dynamicTypeSize(inputs.settings.settings.snapshot()->textScale));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    header_ = makeHeader();
    stack->addWidget(header_);
    stack->addWidget(new HeaderDivider(this));
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("SettingsScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidget(makeSectionList());
    // Must follow setWidget(), which turns background filling on for the widget it takes.
    scrollArea_->viewport()->setAutoFillBackground(false);
    scrollArea_->widget()->setAutoFillBackground(false);
    stack->addWidget(scrollArea_, 1);

    // A child of the panel but in no layout, so it floats over the list; placeToast() sets its
    // size and position.
    toastPlate_ = new TintedPlate({Color::fixed("toastPlate", RGBAColor{0, 0, 0, 1}), 0.8, 8}, this);
    auto* toastLayout = new QHBoxLayout(toastPlate_);
    toastLayout->setContentsMargins(12, 8, 12, 8);
    toast_ = settingsText({}, {11}, Color::fixed("toastText", RGBAColor{1, 1, 1, 1}), toastPlate_, true);
    toast_->setObjectName(QStringLiteral("SettingsToast"));
    toastLayout->addWidget(toast_);
    auto* fade = new QGraphicsOpacityEffect(toastPlate_);
    // The first fade starts from the current opacity, so this zero makes the toast come up from
    // nothing.
    fade->setOpacity(0);
    toastPlate_->setGraphicsEffect(fade);
    toastPlate_->hide();

    // The observers are connected after all widgets exist, because refresh() and scrollTo() use
    // them directly.
    observers_.push_back(observeOnGuiThread(inputs.settings.settings, this, [host](const PelmoxSettings& settings) {
        host->setDynamicTypeSize(dynamicTypeSize(settings.textScale));
    }));
    observers_.push_back(controller_->changed.connect([this] { refresh(); }));
    observers_.push_back(controller_->scrollRequested.connect([this](const std::string& id) { scrollTo(id); }));
    refreshScaledFonts(*this);
}

// The request is taken by value, so its parts can be moved into the new view.
SettingsPanelFactory SettingsView::factory() {
    return [](SettingsPanelRequest request, QWidget* parent) -> QWidget* {
        return new SettingsView({request.settings, request.devMode, request.notifications, std::move(request.services),
                                 std::move(request.mainQueue)},
                                std::move(request.initialScrollTarget), std::move(request.close), parent);
    };
}

SettingsView::~SettingsView() {
    // Disconnects before the members go, so no signal can call refresh() or scrollTo() on a view
    // that is partly destroyed.
    observers_.clear();
    if (scrollAnimation_) scrollAnimation_->stop();
}

QWidget* SettingsView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("SettingsHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 10);

    back_ = new SettingsPlainButton(QStringLiteral("Back"), header);
    back_->setObjectName(QStringLiteral("SettingsBack"));
    back_->label().setContentsMargins(4, 2, 4, 2);
    back_->label().setSpacing(2);
    back_->label().addWidget(new SymbolView("chevron.left", {12}, SystemColors::accent(), 1, back_));
    back_->label().addWidget(settingsText(QStringLiteral("Back"), {12}, SystemColors::accent(), back_));
    QObject::connect(back_, &SettingsPlainButton::clicked, this, [this] { controller_->close(); });
    row->addWidget(back_);
    row->addStretch(1);
    auto* title = settingsText(QStringLiteral("Settings"), {13, FontWeight::semibold}, SystemColors::primary(), header);
    title->setObjectName(QStringLiteral("SettingsTitle"));
    row->addWidget(title);
    row->addStretch(1);
    // Balances the Back button so the title sits in the middle; takes its room, draws nothing.
    auto* balance = settingsText(QStringLiteral("Back  "), {12}, SystemColors::primary(), header);
    QSizePolicy keep = balance->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    balance->setSizePolicy(keep);
    balance->hide();
    row->addWidget(balance);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while the panel or a widget inside it has the focus, and do nothing when
        // the focus is elsewhere in the window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] { controller_->close(); });
    }
    return header;
}

// Reads the plan once, during construction, so the set of bodies stays fixed for the life of the
// view. bodies_ only points at them; the card or the content widget is the owner.
QWidget* SettingsView::makeSectionList() {
    auto* content = new QWidget(scrollArea_);
    content->setObjectName(QStringLiteral("SettingsContent"));
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 12, 0, 14);
    list->setSpacing(14);
    for (const SettingsSectionEntry& entry : controller_->plan()) {
        // Made without a parent, since the entry decides whether a card's layout adopts the body
        // or it goes straight into the content.
        SettingsSectionBody* body = makeSettingsSectionBody(entry.section, *controller_, nullptr);
        if (!body) continue;
        bodies_.push_back(body);
        QWidget* placed = body;
        if (entry.card()) {
            auto* card = new SettingsSectionCard(entry.title, entry.symbol, content);
            card->rows().addWidget(body);
            placed = card;
        } else {
            body->setParent(content);
        }
        // The id goes on the outermost widget, so scrolling to a section with a card brings the
        // card's title into view too.
        if (entry.viewId) placed->setProperty(settingsViewIdProperty, QString::fromStdString(*entry.viewId));
        list->addWidget(placed);
    }
    list->addStretch(1);
    return content;
}

void SettingsView::refresh() {
    for (SettingsSectionBody* body : bodies_) body->refresh();
    if (controller_->isUninstalling()) showUninstallOverlay();
    const auto& text = controller_->toastText();
    // The label keeps its old words here, so they stay readable while the toast fades out.
    if (!text) {
        fadeToast(false);
        return;
    }
    toast_->setText(QString::fromStdString(*text));
    toast_->setAccessibleName(toast_->text());
    // Must come before placeToast() and fadeToast(), since both return early for a plate that is
    // not visible.
    toastPlate_->show();
    placeToast();
    // Raised after the overlay has been, so a toast during the uninstall appears on top of it.
    toastPlate_->raise();
    fadeToast(true);
}

// The toast comes and goes with a short fade; nothing runs while it stays.
void SettingsView::fadeToast(bool in) {
    // refresh() runs on every change, so a fade already made or under way in the same direction is
    // left alone instead of starting again.
    if (!toastPlate_->isVisible() || toastShown_ == in) return;
    toastShown_ = in;
    auto* fade = static_cast<QGraphicsOpacityEffect*>(toastPlate_->graphicsEffect());
    if (toastAnimation_) toastAnimation_->stop();
    auto* animation = new QPropertyAnimation(fade, "opacity", toastPlate_);
    animation->setDuration(toastFadeMs);
    // Starting from the present opacity avoids a jump: a fade-in interrupted at 0.4 goes down from
    // 0.4.
    animation->setStartValue(fade->opacity());
    animation->setEndValue(in ? 1.0 : 0.0);
    if (!in) {
        QObject::connect(animation, &QPropertyAnimation::finished, toastPlate_, [this] {
            // A new toast may have come in meanwhile, in which case the plate must stay.
            if (!toastShown_) toastPlate_->hide();
        });
    }
    toastAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The overlay is made on first use. Later calls, one for each refresh during the uninstall, only
// fit it to the panel and raise it again.
void SettingsView::showUninstallOverlay() {
    if (!overlay_) {
        overlay_ = new UninstallOverlay(this);
        refreshScaledFonts(*overlay_);
    }
    overlay_->setGeometry(rect());
    overlay_->show();
    overlay_->raise();
}

void SettingsView::placeToast() {
    if (!toastPlate_->isVisible()) return;
    // Keeps at least 16 free on each side. In a panel 320 by 480 the limit is 288, and a plate of
    // 200 by 32 lands at x 60, y 430. The limit is set before adjustSize() so that long text wraps
    // within it.
    const int maxWidth = std::max(0, width() - 32);
    toastPlate_->setMaximumWidth(maxWidth);
    toastPlate_->adjustSize();
    const QSize size = toastPlate_->size();
    toastPlate_->move((width() - size.width()) / 2, height() - 18 - size.height());
}

// Asks for room to show the whole list without scrolling, plus the width of the scroll bar; the 1
// is the divider under the header.
QSize SettingsView::sizeHint() const {
    const QSize list = scrollArea_->widget()->sizeHint();
    const int frame = scrollArea_->frameWidth() * 2;
    return {list.width() + scrollArea_->verticalScrollBar()->sizeHint().width() + frame,
            header_->sizeHint().height() + 1 + list.height() + frame};
}

// Follows the controller's text and not the plate, so it is already null while the toast fades
// out.
TokenLabel* SettingsView::toast() const { return controller_->toastText() ? toast_ : nullptr; }

QWidget* SettingsView::anchor(const std::string& viewId) const {
    const QString id = QString::fromStdString(viewId);
    for (QWidget* candidate : scrollArea_->widget()->findChildren<QWidget*>()) {
        // isHidden() asks whether the widget itself is hidden, not whether it is on screen, so a
        // row can be found before the panel is shown.
        if (candidate->property(settingsViewIdProperty).toString() == id && !candidate->isHidden()) return candidate;
    }
    return nullptr;
}

void SettingsView::scrollTo(const std::string& viewId) {
    QWidget* target = anchor(viewId);
    if (!target) return;
    QScrollBar* bar = scrollArea_->verticalScrollBar();
    // Measured within the list and not the viewport, so the result does not depend on how far the
    // panel is scrolled now.
    const int top = target->mapTo(scrollArea_->widget(), QPoint(0, 0)).y();
    // With a list 900 high in a viewport of 500 the bar ends at 400, so a target at 650 scrolls to
    // 400 and shows lower in the view.
    const int goal = std::clamp(top, bar->minimum(), bar->maximum());
    // Two animations would both write the bar's value, so the earlier one ends first.
    if (scrollAnimation_) scrollAnimation_->stop();
    auto* animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(scrollDurationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(bar->value());
    animation->setEndValue(goal);
    scrollAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is restored;
    // they must not count as opening the panel. hideEvent() filters the same way, which keeps
    // appear() and disappear() paired.
    if (event->spontaneous()) return;
    controller_->appear();
    // Follows appear() so that the controls show whatever state it leaves.
    refresh();
}

void SettingsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    controller_->disappear();
}

void SettingsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (overlay_) overlay_->setGeometry(rect());
    placeToast();
}

}  // namespace pelmox
