/*
 * Shows the state of the MCP server and offers its switch, the connection wizard and two values to
 * copy. Both values use the same SnippetRow structure, which makeSnippetRow() fills with widgets
 * and refresh() later fills with text. Switching, copying and launching the wizard go to the MCP
 * controller, and refresh() brings its state back. The rows must be built before the first
 * refresh(), which dereferences their widgets.
 */
#include "Views/Settings/MCPSettingsView.h"

#include <QHBoxLayout>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/MCPSettingsController.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/ColorDot.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

QString qtext(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

MCPSettingsView::MCPSettingsView(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("MCPSettings"));
    auto* description =
        settingsText(QString::fromUtf8(MCPSettingsController::description), {11}, SystemColors::primary(), this, true);
    description->setOpacity(0.55);
    rows().addWidget(description);

    toggle_ = addToggleRow(rows(), QStringLiteral("Enable MCP Server"), [this](bool on) { mcp().setEnabled(on); });
    toggle_->setObjectName(QStringLiteral("MCPServerSwitch"));

    // The order of these calls is the order on screen, so the divider separates the status and
    // wizard rows from the snippets below.
    rows().addWidget(makeStatusRow());
    rows().addWidget(makeWizardButton());
    divider_ = settingsDivider(1, 1, this);
    rows().addWidget(divider_);
    makeSnippetRow(http_);
    makeSnippetRow(stdio_);
    refresh();
}

// The controller is looked up through the panel controller on each call, so no second reference
// has to be kept in the view.
MCPSettingsController& MCPSettingsView::mcp() const { return controller().mcp(); }

QWidget* MCPSettingsView::makeStatusRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    // The dot starts with the same dimmed colour that refresh() uses for a server that isn't
    // running.
    dot_ = new ColorDot(SystemColors::secondaryLabel(), 6, row, 0.4);
    status_ = settingsText({}, {10}, SystemColors::primary(), row);
    status_->setObjectName(QStringLiteral("MCPServerStatus"));
    status_->setOpacity(0.5);
    line->addWidget(dot_, 0, Qt::AlignVCenter);
    line->addWidget(status_, 1);
    return row;
}

QWidget* MCPSettingsView::makeWizardButton() {
    auto* button = settingsSymbolButton(QStringLiteral("Connect an Assistant\u2026"), "sparkles", {11},
                                        ThemeColors::blue(), this);
    button->setObjectName(QStringLiteral("MCPConnectAssistant"));
    button->setToolTip(QStringLiteral("Open the step-by-step MCP setup wizard"));
    QObject::connect(button, &SettingsPlainButton::clicked, this, [this] { mcp().launchWizard(); });
    // The holder's trailing stretch takes up the spare width, so the button stays at the leading
    // edge at its own size.
    auto* holder = new QWidget(this);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    line->addStretch(1);
    return holder;
}

// Creates the widgets of one snippet and stores their pointers in the structure passed in. The
// click handler keeps a reference to that structure, so it has to live as long as the view, as the
// members http_ and stdio_ do; a local one would leave the handler with a dangling reference. The
// label must be set beforehand, because it goes into the title and the object names.
void MCPSettingsView::makeSnippetRow(SnippetRow& snippet) {
    snippet.row = new QWidget(this);
    snippet.row->setObjectName(QStringLiteral("MCPSnippet-") + qtext(snippet.label));
    auto* stack = new QVBoxLayout(snippet.row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto* label = settingsText(qtext(snippet.label), {10, FontWeight::medium}, SystemColors::primary(), snippet.row);
    label->setOpacity(0.5);
    stack->addWidget(label);

    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* plate = new TintedPlate({SystemColors::primary(), 0.06, 4}, snippet.row);
    auto* inset = new QHBoxLayout(plate);
    inset->setContentsMargins(6, 3, 6, 3);
    snippet.value = settingsText({}, {10}, SystemColors::primary(), plate);
    // Eliding in the middle keeps both ends of a long address or path readable, such as the scheme
    // at the start and the file name at the end.
    snippet.value->setElided(true, Qt::ElideMiddle);
    snippet.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    snippet.value->setAccessibleName(qtext(snippet.label));
    inset->addWidget(snippet.value);
    line->addWidget(plate);

    auto* copy = new SettingsPlainButton(QStringLiteral("Copy"), snippet.row);
    copy->setObjectName(QStringLiteral("MCPCopy-") + qtext(snippet.label));
    copy->setToolTip(QStringLiteral("Copy"));
    snippet.mark = new SymbolView("doc.on.doc", {10}, ThemeColors::blue(), 1, copy);
    snippet.mark->setObjectName(QStringLiteral("MCPCopyMark"));
    copy->label().addWidget(snippet.mark);
    // The text is read at the moment of the click, so the handler passes on what the last
    // refresh() set. The label goes along so that refresh() can tell which row was copied.
    QObject::connect(copy, &SettingsPlainButton::clicked, this, [this, &snippet] {
        mcp().copy(snippet.value->text().toStdString(), snippet.label);
    });
    line->addWidget(copy);
    // The field keeps to the width of its text, so field and button sit at the leading edge.
    line->addStretch(1);
    stack->addLayout(line);
    rows().addWidget(snippet.row);
}

void MCPSettingsView::refresh() {
    const MCPSettingsController& model = mcp();
    showChecked(*toggle_, model.enabled());
    const MCPServerStatus status = model.status();
    status_->setText(qtext(status.text));
    // Both branches set the colour, so the dot also goes back to grey after the server stops.
    if (status.running) {
        dot_->setColor(ThemeColors::green());
    } else {
        dot_->setColor(SystemColors::secondaryLabel(), 0.4);
    }
    // The divider and snippet rows appear only while the server is enabled. The status and wizard
    // rows stay visible either way.
    divider_->setVisible(model.enabled());
    http_.value->setText(qtext(model.endpoint()));
    stdio_.value->setText(qtext(model.bridgePath()));
    for (SnippetRow* snippet : {&http_, &stdio_}) {
        snippet->row->setVisible(model.enabled());
        // The controller remembers the label of the copied value, and the row with that label gets
        // the checkmark. After a copy from http_, stdio_ keeps its copy symbol as long as the
        // labels differ.
        const bool copied = model.copiedLabel() == snippet->label;
        snippet->mark->setSymbol(copied ? "checkmark" : "doc.on.doc", ThemeColors::blue());
    }
}

}  // namespace pelmox
