/*
 * Lays out the popover: a scroll area with the power summary and the recent sessions, and below
 * it, always in view, the time window selector and the footer buttons. The constructor builds the
 * widgets, fills them once through display() and then attaches three observers, for the settings,
 * the display state and the scroll reset token. Later display states pass through display(), which
 * rewrites the labels, hands on the sessions and adjusts the height. The observers' callbacks use
 * the child widgets, so they are attached after these exist and ended before they are destroyed.
 */
#include "Views/PopoverContentView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "MenuBar/PopoverController.h"
#include "Platform/NotificationCenter.h"
#include "Services/SettingsManager.h"
#include "ViewModels/NavigationNotifications.h"
#include "ViewModels/PopoverSummary.h"
#include "ViewModels/PowerViewModel.h"
#include "Views/Shared/CollapsibleSection.h"
#include "Views/Shared/FontScaling.h"
#include "Views/Shared/FooterButtons.h"
#include "Views/Shared/GuiThread.h"
#include "Views/Shared/HostEnvironment.h"
#include "Views/Shared/QtColor.h"
#include "Views/Shared/SessionsView.h"
#include "Views/Shared/TimeScaleSelector.h"
#include "Views/Shared/TokenLabel.h"
#include "Views/Shared/TooltipOverlay.h"

namespace pelmox {
namespace {

TokenLabel* makeLabel(QWidget* parent, const char* name, const Color& color, double size,
                      bool bold = false) {
    auto* label = new TokenLabel(color, parent);
    label->setObjectName(QString::fromLatin1(name));
    setScaledFont(*label, {size, bold ? FontWeight::bold : FontWeight::regular});
    // Long texts wrap onto more lines, which makes the label taller instead of widening the
    // popover.
    label->setWordWrap(true);
    return label;
}

QString qtext(const std::string& text) { return QString::fromStdString(text); }

// Hides the label when there is no text, so the layout closes the gap rather than keeping an empty
// line.
void showOptional(TokenLabel& label, const std::optional<std::string>& text) {
    label.setText(text ? qtext(*text) : QString());
    label.setVisible(text.has_value());
}

// The hairline between the scrolling sections and the rows below them.
class Separator final : public QWidget {
  public:
    explicit Separator(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The widget is one unit high but only its upper half is painted: at a device pixel ratio
        // of 2 that is a line of exactly one physical pixel. The colour is resolved at each paint,
        // so it follows the current appearance.
        painter.fillRect(QRectF(0, 0, width(), 0.5),
                         resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.14));
    }
};

// The row of the time window that the history sections share, centred.
QWidget* timeScaleRow(QWidget* parent, TimeScaleSelector* selector) {
    // The selector comes in without a parent; adding it to the layout makes it a child of the row,
    // which then owns it.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->addStretch(1);
    layout->addWidget(selector);
    layout->addStretch(1);
    return row;
}

void quitApplication() {
    // The application's own quit, so leaving goes through its termination path.
    if (auto* application = QCoreApplication::instance()) {
        // Queued, so the click that asked for it is handled to the end before the application
        // begins to quit.
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

}  // namespace

// The context is used only during construction. What has to last is captured as references to the
// objects behind it, such as the notification center, and these must outlive the view.
PopoverContentView::PopoverContentView(const PopoverContentContext& context, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("PopoverContentView"));
    // The popover's whole content follows the text-scale setting.
    SettingsManager& settings = context.viewModel.settingsManager();
    // Kept in a member because the settings observer below changes its type size when the text
    // scale changes.
    environment_ = new HostEnvironment(*this, dynamicTypeSize(settings.settings.get().textScale));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("PopoverScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so the labels wrap to it. That is why the horizontal
    // scroll bar can stay off.
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scrollArea_);

    auto* body = new QWidget(scrollArea_);
    body->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(body);
    sections->setContentsMargins(0, 0, 0, 8);
    sections->setSpacing(0);
    auto* summary = new QWidget(body);
    auto* layout = new QVBoxLayout(summary);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(4);
    title_ = makeLabel(summary, "PopoverTitle", SystemColors::secondaryLabel(), 12, true);
    wattage_ = makeLabel(summary, "PopoverWattage", SystemColors::label(), 30, true);
    status_ = makeLabel(summary, "PopoverStatus", SystemColors::label(), 14);
    time_ = makeLabel(summary, "PopoverTime", SystemColors::secondaryLabel(), 12);
    adapter_ = makeLabel(summary, "PopoverAdapter", SystemColors::secondaryLabel(), 12);
    // The order of this list is the order from top to bottom.
    for (QWidget* label : {title_, wattage_, status_, time_, adapter_}) layout->addWidget(label);
    sections->addWidget(summary);
    // Filled before the section is made, since the section's maker reads it whenever it is called.
    sessions_ = context.viewModel.displayState.get().sessions;
    sections->addWidget(new CollapsibleSection(
        {"Recent Sessions", "recentSessions", false}, settings,
        [this] {
            // Each call makes a new view and records it for display(). The maker reads sessions_
            // and not the view model, so a view made late starts with the list of the latest
            // display().
            auto* view = new SessionsView;
            view->setSessions(sessions_);
            sessionsView_ = view;
            return view;
        },
        nullptr, body));
    // Takes up spare height, so the sections stay at the top when the viewport is taller than they
    // are.
    sections->addStretch();
    scrollArea_->setWidget(body);

    outer->addWidget(new Separator(this));
    timeScale_ = new TimeScaleSelector(TimeScaleSelector::settingsBinding(settings));
    outer->addWidget(timeScaleRow(this, timeScale_));
    auto* footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(16, 0, 16, 10);
    NotificationCenter& notifications = context.notifications;
    // The first two actions only post a notification, so the popover needs no knowledge of the
    // settings or dashboard windows.
    footerLayout->addWidget(new FooterButtons(
        {[&notifications] { notifications.post(pelmoxOpenSettings); },
         [&notifications] { notifications.post(pelmoxOpenDashboard); }, quitApplication},
        footer));
    outer->addWidget(footer);
    scrollArea_->viewport()->setAutoFillBackground(false);
    // With the summary's margins of 16 on each side, its labels have at most 340 - 32 = 308 to
    // wrap in.
    setFixedWidth(width);
    // The popover's tips draw above all of its content.
    new TooltipOverlay(*this);

    display(context.viewModel.displayState.get());
    // Runs for any change in the settings record, not only for the text scale. The selector is
    // refreshed only when it shows another window than the record holds, so a choice made in the
    // popover itself, already shown, causes no second refresh.
    textScaleObserver_ = observeOnGuiThread(
        settings.settings, this, [this](const PelmoxSettings& record) {
            environment_->setDynamicTypeSize(dynamicTypeSize(record.textScale));
            // A window chosen elsewhere (the dashboard) shows here too.
            if (timeScale_->shownSelection() != record.historyTimeScale) timeScale_->refresh();
        });
    displayStateObserver_ = observeOnGuiThread(
        context.viewModel.displayState, this, [this](const DisplayState& state) { display(state); });
    // The token's value doesn't matter: its change alone is the signal to scroll back to the top.
    scrollResetObserver_ = observeOnGuiThread(context.deps->scrollResetToken, this,
                                              [this](const UUID&) {
                                                  scrollArea_->verticalScrollBar()->setValue(0);
                                              });
}

// The child widgets are deleted later, by the QWidget base destructor. Ending the observers here
// keeps a callback from reaching them through this half-destroyed view.
PopoverContentView::~PopoverContentView() {
    displayStateObserver_.reset();
    scrollResetObserver_.reset();
    textScaleObserver_.reset();
}

// The height is set last, because the body's size hint depends on the texts. Content asking for
// 500 gives a minimum of 500; content asking for 900 gives 640 and scrolls.
void PopoverContentView::display(const DisplayState& state) {
    const PopoverSummary summary = PopoverSummary::from(state);
    title_->setText(qtext(summary.title));
    wattage_->setText(qtext(summary.wattageText));
    wattage_->setColor(summary.wattageColor);
    status_->setText(qtext(summary.statusLine));
    showOptional(*time_, summary.timeLine);
    showOptional(*adapter_, summary.adapterLine);
    sessions_ = state.sessions;
    // The pointer is null until the section's content is first made, and becomes null again by
    // itself when that view is deleted. The list is stored either way for the next one.
    if (sessionsView_) sessionsView_->setSessions(sessions_);
    // The popover takes the height its content asks for, up to its maximum, then scrolls.
    scrollArea_->setMinimumHeight(std::min(scrollArea_->widget()->sizeHint().height(), maximumHeight));
}

}  // namespace pelmox
