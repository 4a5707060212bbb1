/*
 * Lists the stored layout presets in a dialog and lets one at a time be renamed, or any be
 * deleted. The settings are the source of the rows: actions write there, and `rebuildRows` then
 * makes every row anew instead of patching the old ones. What has to survive a rebuild, namely
 * which preset is being edited, its typed text and the last error, lives in the sheet and not in
 * the widgets. Code that rebuilds during an edit therefore copies the field's text to `editName_`
 * first if it is to be kept. Replaced rows are deleted late, since their own signals often cause
 * the rebuild.
 */
#include "Views/Dashboard/ManagePresetsSheet.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "Models/Settings/LiveSettings.h"
#include "Utilities/ThemeColors.h"
#include "ViewModels/Dashboard/DashboardPresetActions.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Drawing/GuiThread.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// The locale's abbreviated date without a time: "Jan 5, 2026" in English.
std::string abbreviatedDate(WallTime date) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    // The day is taken in local time: 23:30 UTC on Jan 5 reads as Jan 6 one hour east.
    const QDate day = QDateTime::fromSecsSinceEpoch(seconds).date();
    // The pattern fixes the order of month, day and year; the locale supplies the month's name.
    return QLocale().toString(day, QStringLiteral("MMM d, yyyy")).toStdString();
}

// The white "Active" badge on the accent colour.
class ActiveBadge final : public QLabel {
  public:
    explicit ActiveBadge(QWidget* parent) : QLabel(QStringLiteral("Active"), parent) {
        setObjectName(QStringLiteral("PresetActiveBadge"));
        // These margins enlarge the label's size hint, leaving room for the plate around the text;
        // `paintEvent` centres the text inside them.
        setContentsMargins(5, 1, 5, 1);
        setScaledFont(*this, {9, FontWeight::bold});
    }

  protected:
    // The colour is resolved on each paint, so the badge itself needs no rebuild when the
    // appearance changes.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = appearanceOf(*this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(resolvedColor(SystemColors::accent(), appearance));
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        painter.setPen(Qt::white);
        painter.drawText(contentsRect(), Qt::AlignCenter, text());
    }
};

// The rename field keeps its Return: it commits the rename and must not also press "Done".
class RenameField final : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The base class emits `returnPressed`, which commits and replaces the rows while this
        // call is still running. The field is only scheduled for deletion, so touching `event` and
        // returning afterwards works. Accepting the event ends its way up to the dialog, whose
        // default button would otherwise be pressed.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};

// The tip doubles as accessible name because the button has no text. The symbol is drawn once in
// the given colour, so a new appearance needs a new button.
QToolButton* iconButton(const char* symbol, const QColor& color, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIcon(QIcon(symbolPixmap(symbol, color, 14)));
    return button;
}

// A borderless text button in `color`.
QPushButton* textButton(const QString& title, const QColor& color, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFlat(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
    // Inside a dialog push buttons are auto-default and would take over the default role from
    // "Done" when focused.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

ManagePresetsSheet::ManagePresetsSheet(LiveSettings& settingsManager, QWidget* parent)
    : QDialog(parent), settings_(settingsManager) {
    setObjectName(QStringLiteral("ManagePresetsSheet"));
    setWindowTitle(QStringLiteral("Manage Presets"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(400, 300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new TokenLabel(SystemColors::primary(), this);
    title->setText(QStringLiteral("Manage Presets"));
    setScaledFont(*title, {13, FontWeight::semibold});
    header->addWidget(title);
    header->addStretch(1);
    done_ = new QPushButton(QStringLiteral("Done"), this);
    // Return pressed anywhere that does not consume it closes the sheet.
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done_);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    body_ = new QStackedWidget(this);
    auto* empty = new TokenLabel(SystemColors::secondary(), body_);
    empty->setObjectName(QStringLiteral("PresetsEmptyText"));
    empty->setText(QStringLiteral("No presets saved"));
    empty->setAlignment(Qt::AlignCenter);
    setScaledFont(*empty, {13});
    // Page 0 is the empty text and page 1 the list; `rebuildRows` relies on this order, down to
    // casting page 1 to a scroll area.
    body_->addWidget(empty);
    auto* scroll = new QScrollArea(body_);
    scroll->setObjectName(QStringLiteral("PresetsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->addWidget(scroll);
    column->addWidget(body_, 1);

    // The first rows are made directly; the observer then keeps them in step with changes made
    // elsewhere, such as from the presets menu.
    rebuildRows();
    observers_.push_back(observeOnGuiThread(settings_.settings, this, [this](const PelmoxSettings&) { rebuildRows(); }));
}

// Ends the observation before the base class destroys the widgets that a rebuild would touch.
ManagePresetsSheet::~ManagePresetsSheet() { observers_.clear(); }

// There is a single editing id, so starting here ends a rename open in another row and drops its
// text. An error left from that attempt is cleared as well.
void ManagePresetsSheet::startRename(const DashboardPreset& preset) {
    editingId_ = preset.id;
    editName_ = preset.name;
    renameError_.reset();
    rebuildRows();
    // The field exists only after the rebuild, and not at all if the preset is no longer stored.
    if (renameField_) renameField_->setFocus();
}

// Reads the field before anything can rebuild the rows. On success the row returns to browsing; on
// failure the editing id stays, so the rebuilt row shows the typed text again with the message
// below it.
void ManagePresetsSheet::commitRename(const DashboardPreset& preset) {
    if (renameField_) editName_ = renameField_->text().toStdString();
    renameError_ = DashboardPresetActions::commitRename(settings_, preset.id, editName_);
    if (!renameError_) editingId_.reset();
    rebuildRows();
}

void ManagePresetsSheet::cancelRename() {
    if (renameField_) editName_ = renameField_->text().toStdString();
    // Without an editing id the rebuild makes browse rows only, and the settings stay as they
    // were.
    editingId_.reset();
    renameError_.reset();
    rebuildRows();
}

// Deletes without asking back. After the last preset the rebuild switches to the empty text.
void ManagePresetsSheet::deletePreset(const DashboardPreset& preset) {
    DashboardPresetActions::deletePreset(settings_, preset.id);
    rebuildRows();
}

void ManagePresetsSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Light or dark: the rows' buttons take the sheet's new colours.
    if (event->type() == QEvent::PaletteChange && rows_ != nullptr) {
        // The new field is filled from `editName_`, so unsaved typing has to be copied there
        // before the old field goes.
        if (renameField_) editName_ = renameField_->text().toStdString();
        rebuildRows();
    }
}

void ManagePresetsSheet::rebuildRows() {
    const PelmoxSettings& settings = settings_.settings.get();
    auto* scroll = static_cast<QScrollArea*>(body_->widget(1));
    body_->setCurrentIndex(settings.dashboardPresets.empty() ? 0 : 1);
    // The old rows may be running the click that got here: they go after it returns.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    // It pointed into the old rows. It stays null unless `makeRenameRow` sets it again below,
    // which is why its users test it.
    renameField_ = nullptr;
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("PresetRows"));
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(12, 4, 12, 4);
    rowsLayout_->setSpacing(0);
    for (const DashboardPreset& preset : settings.dashboardPresets) {
        const bool active = settings.activePresetId == preset.id;
        // An empty editing id equals no preset's id, so every row is then a browse row.
        rowsLayout_->addWidget(editingId_ == preset.id ? makeRenameRow(preset, rows_)
                                                       : makeBrowseRow(preset, active, rows_));
    }
    // Takes up spare height, so that a few rows stay at the top instead of spreading out.
    rowsLayout_->addStretch(1);
    // Set last, with the layout already in place, as the scroll area requires; it also takes
    // ownership of the rows.
    scroll->setWidget(rows_);
}

// One line per preset: name and subtitle take the free width, which pushes the two buttons to the
// right edge. The active preset differs by a heavier name and the badge.
QWidget* ManagePresetsSheet::makeBrowseRow(const DashboardPreset& preset, bool active, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("PresetBrowseRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    auto* name = new TokenLabel(SystemColors::primary(), row);
    name->setObjectName(QStringLiteral("PresetName"));
    // Names are typed by the user; plain text keeps one such as "<b>Work</b>" from being read as
    // markup.
    name->setTextFormat(Qt::PlainText);
    name->setText(QString::fromStdString(preset.name));
    setScaledFont(*name, {13, active ? FontWeight::semibold : FontWeight::regular});
    nameLine->addWidget(name);
    if (active) nameLine->addWidget(new ActiveBadge(row));
    nameLine->addStretch(1);
    texts->addLayout(nameLine);
    auto* subtitle = new TokenLabel(SystemColors::secondary(), row);
    subtitle->setObjectName(QStringLiteral("PresetSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setText(
        QString::fromStdString(DashboardPresetActions::presetSubtitle(preset, abbreviatedDate(preset.createdAt))));
    setScaledFont(*subtitle, {11});
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    // The rows are made before they join the sheet: their colours are the sheet's appearance.
    const Appearance appearance = appearanceOf(*this);
    auto* rename = iconButton("pencil", resolvedColor(SystemColors::secondary(), appearance), QStringLiteral("Rename"), row);
    rename->setObjectName(QStringLiteral("PresetRenameButton"));
    // The preset is captured by value: the reference points into the settings, which can change
    // while the row is on screen.
    connect(rename, &QToolButton::clicked, this, [this, preset] { startRename(preset); });
    layout->addWidget(rename);
    auto* remove = iconButton("trash", resolvedColor(ThemeColors::red(), appearance, 0.7), QStringLiteral("Delete"), row);
    remove->setObjectName(QStringLiteral("PresetDeleteButton"));
    connect(remove, &QToolButton::clicked, this, [this, preset] { deletePreset(preset); });
    layout->addWidget(remove);
    return row;
}

// Stands in for the browse row of the preset being edited. The field starts from `editName_`, not
// the stored name, so a rebuild shows what was typed last.
QWidget* ManagePresetsSheet::makeRenameRow(const DashboardPreset& preset, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("PresetRenameRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    renameField_ = new RenameField(QString::fromStdString(editName_), row);
    renameField_->setObjectName(QStringLiteral("PresetRenameField"));
    renameField_->setPlaceholderText(QStringLiteral("Name"));
    setScaledFont(*renameField_, {13});
    // Return and the "Save" button lead to the same commit, each with its own copy of the preset.
    connect(renameField_, &QLineEdit::returnPressed, this, [this, preset] { commitRename(preset); });
    line->addWidget(renameField_, 1);
    // The rows are made before they join the sheet: their colours are the sheet's appearance.
    const Appearance appearance = appearanceOf(*this);
    auto* save = textButton(QStringLiteral("Save"), resolvedColor(SystemColors::accent(), appearance), row);
    save->setObjectName(QStringLiteral("PresetRenameSave"));
    connect(save, &QPushButton::clicked, this, [this, preset] { commitRename(preset); });
    line->addWidget(save);
    auto* cancel = textButton(QStringLiteral("Cancel"), resolvedColor(SystemColors::secondary(), appearance), row);
    cancel->setObjectName(QStringLiteral("PresetRenameCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { cancelRename(); });
    line->addWidget(cancel);
    column->addLayout(line);
    // Present only after a failed commit; starting, cancelling or completing a rename clears it.
    if (renameError_) {
        auto* error = new TokenLabel(ThemeColors::red(), row);
        error->setObjectName(QStringLiteral("PresetRenameError"));
        error->setTextFormat(Qt::PlainText);
        error->setText(QString::fromStdString(*renameError_));
        setScaledFont(*error, {10});
        column->addWidget(error);
    }
    return row;
}

}  // namespace pelmox
