/*
 * Lays out the diagnostics counts, a free-text description and three actions, all driven by one
 * report controller. Typing and clicks flow into the model, while refresh() pulls counts, busy
 * flags and status text back out. The click handlers don't call refresh() themselves, so a change
 * in the model shows only when refresh() next runs. The model is held by reference and has to
 * outlive the view.
 */
#include "Views/Settings/DiagnosticsSettingsView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>

#include "ViewModels/Settings/DiagnosticsReportController.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The editor's plate: a faint fill and outline, corner radius 4.
class DescriptionPlate final : public QWidget {
  public:
    explicit DescriptionPlate(QWidget* parent) : QWidget(parent) {}

  protected:
    // Colours are resolved on each paint, so a repaint picks up the appearance the widget has at
    // that moment.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        // The inset is half of the 0.5 pen width, which keeps the whole outline inside the widget.
        // At a width of 100 the path runs from 0.25 to 99.75 and the stroke reaches exactly 0 and
        // 100.
        const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        painter.setBrush(resolvedColor(SystemColors::primary(), appearance, 0.04));
        painter.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, 0.08), 0.5));
        painter.drawRoundedRect(box, 4, 4);
    }
};

}  // namespace

DiagnosticsSettingsView::DiagnosticsSettingsView(DiagnosticsReportController& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("DiagnosticsSettings"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* recent = settingsText(QStringLiteral("Recent"), {11}, SystemColors::primary(), this);
    recent->setOpacity(0.5);
    header->addWidget(recent);
    header->addStretch(1);
    stats_ = settingsText({}, {11}, SystemColors::primary(), this);
    stats_->setOpacity(0.5);
    stats_->setObjectName(QStringLiteral("DiagnosticsStats"));
    header->addWidget(stats_);
    stack->addLayout(header);
    // These two calls create the buttons, symbol, spinner and status label that refresh()
    // dereferences, so they have to come before it.
    stack->addWidget(makeDescription());
    stack->addWidget(makeActions());
    refresh();
}

QWidget* DiagnosticsSettingsView::makeDescription() {
    auto* block = new QWidget(this);
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    auto* caption = settingsText(QStringLiteral("Describe the issue (optional)"), {10}, SystemColors::primary(), block);
    caption->setOpacity(0.45);
    stack->addWidget(caption);
    auto* plate = new DescriptionPlate(block);
    auto* inset = new QVBoxLayout(plate);
    inset->setContentsMargins(4, 4, 4, 4);
    description_ = new QPlainTextEdit(plate);
    description_->setObjectName(QStringLiteral("DiagnosticsDescription"));
    description_->setAccessibleName(QStringLiteral("Describe the issue (optional)"));
    description_->setFrameShape(QFrame::NoFrame);
    // Tab moves the focus on to the next control instead of inserting a tab character, so keyboard
    // users can leave the editor.
    description_->setTabChangesFocus(true);
    // Both the viewport's own fill and the styled background are switched off, otherwise the
    // editor would cover the plate painted behind it.
    description_->viewport()->setAutoFillBackground(false);
    description_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    setScaledFont(*description_, {11});
    // Each edit sends the whole text to the model, not a difference. refresh() never writes to the
    // editor, so a refresh during typing can't move the cursor or start a loop.
    QObject::connect(description_, &QPlainTextEdit::textChanged, this,
                     [this] { model_.setUserDescription(description_->toPlainText().toStdString()); });
    inset->addWidget(description_);
    // The plate's margins of 4 at top and bottom count towards these limits, which leaves the
    // editor between 40 and 72 high.
    plate->setMinimumHeight(48);
    plate->setMaximumHeight(80);
    stack->addWidget(plate);
    return block;
}

QWidget* DiagnosticsSettingsView::makeActions() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    copy_ = settingsSymbolButton(QStringLiteral("Copy"), "doc.on.doc", {11}, SystemColors::accent(), row);
    copy_->setObjectName(QStringLiteral("DiagnosticsCopy"));
    QObject::connect(copy_, &SettingsPlainButton::clicked, this, [this] { model_.copy(); });
    save_ = settingsSymbolButton(QStringLiteral("Save\u2026"), "square.and.arrow.down", {11}, SystemColors::accent(), row);
    save_->setObjectName(QStringLiteral("DiagnosticsSave"));
    QObject::connect(save_, &SettingsPlainButton::clicked, this, [this] { model_.saveToFile(); });
    // This button's label is assembled by hand because it holds both an envelope and a spinner,
    // and refresh() swaps them while an email is being prepared.
    email_ = new SettingsPlainButton(QStringLiteral("Email Support\u2026"), row);
    email_->setObjectName(QStringLiteral("DiagnosticsEmail"));
    email_->label().setSpacing(4);
    emailSymbol_ = new SymbolView("envelope", {10}, SystemColors::accent(), 1, email_);
    emailSpinner_ = new ProgressSpinner(SystemColors::secondaryLabel(), 9, 12, email_);
    email_->label().addWidget(emailSymbol_);
    email_->label().addWidget(emailSpinner_);
    email_->label().addWidget(settingsText(QStringLiteral("Email Support\u2026"), {11}, SystemColors::accent(), email_));
    QObject::connect(email_, &SettingsPlainButton::clicked, this, [this] { model_.emailSupport(); });
    line->addWidget(copy_);
    line->addWidget(save_);
    line->addWidget(email_);
    status_ = settingsText({}, {10}, SystemColors::primary(), row, true);
    status_->setOpacity(0.5);
    status_->setObjectName(QStringLiteral("DiagnosticsStatus"));
    line->addWidget(status_);
    line->addStretch(1);
    return row;
}

void DiagnosticsSettingsView::refresh() {
    stats_->setText(QString::fromStdString(model_.statsLabel()));
    // Each action is disabled only by its own busy flag, so a running save still leaves Copy and
    // Email available.
    copy_->setEnabled(!model_.isCopying());
    save_->setEnabled(!model_.isSaving());
    email_->setEnabled(!model_.isEmailing());
    // The two visibilities are opposites, so exactly one of symbol and spinner is shown next to
    // the title.
    emailSymbol_->setVisible(!model_.isEmailing());
    emailSpinner_->setVisible(model_.isEmailing());
    const auto& status = model_.status();
    // With no status the text is cleared as well as hidden, so an old message can't linger in the
    // label.
    status_->setText(status ? QString::fromStdString(*status) : QString());
    status_->setVisible(status.has_value());
}

}  // namespace pelmox
