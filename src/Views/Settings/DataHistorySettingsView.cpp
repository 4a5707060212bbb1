/*
 * Builds the history export form: preset buttons, two date fields, a check box for each series,
 * the format segments and the export row. Its handlers pass each choice to the export controller
 * and do not update other widgets themselves. refresh() reads the controller's state back into the
 * form, with signals blocked on the date, series and format widgets so that showing a value is not
 * taken for a user's edit. The check boxes and segments are matched to their values by position,
 * so they must be created in the order of allCases.
 */
#include "Views/Settings/DataHistorySettingsView.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "Utilities/ThemeColors.h"
#include "ViewModels/Settings/HistoryExportController.h"
#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Settings/SegmentButton.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/ProgressSpinner.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// Goes through whole milliseconds since the epoch, the finest unit QDateTime holds. Anything
// smaller is cut off: 1,234,567 microseconds become 1234 milliseconds. The result is in local
// time, as the date fields expect.
QDateTime toQt(WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

WallTime fromQt(const QDateTime& time) {
    return WallTime{std::chrono::milliseconds(time.toMSecsSinceEpoch())};
}

// Leaves the field untouched when it already shows this time, so a refresh does not rewrite what
// the user is working in. When it does write, the blocker keeps dateTimeChanged from sending the
// value back to the exporter.
void showDate(QDateTimeEdit& edit, WallTime time) {
    const QDateTime shown = toQt(time);
    if (edit.dateTime() == shown) return;
    const QSignalBlocker quiet(edit);
    edit.setDateTime(shown);
}

}  // namespace

DataHistorySettingsView::DataHistorySettingsView(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("DataHistorySettings"));
    rows().setSpacing(9);
    auto* intro = settingsText(QString::fromUtf8(HistoryExportController::introText), {11}, SystemColors::primary(),
                               this, true);
    intro->setOpacity(0.55);
    rows().addWidget(intro);
    rows().addWidget(makePresetRow());
    from_ = addDateRow(QStringLiteral("From"), true);
    to_ = addDateRow(QStringLiteral("To"), false);
    rows().addWidget(settingsDivider(1, 1, this));
    for (const ExportSeries series : allCases<ExportSeries>()) {
        // The name's length is passed along with its data, so the conversion does not rely on a
        // terminating zero.
        auto* box = new QCheckBox(QString::fromUtf8(displayName(series).data(), static_cast<qsizetype>(displayName(series).size())), this);
        box->setObjectName(QStringLiteral("ExportSeries"));
        box->setAccessibleName(box->text());
        setScaledFont(*box, {11});
        box->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(box, &QCheckBox::toggled, this,
                         [this, series](bool on) { exporter().setSelected(series, on); });
        rows().addWidget(box);
        // refresh() pairs series_[i] with the i-th entry of allCases<ExportSeries>(), so the boxes
        // must be stored in this loop's order with none skipped.
        series_.push_back(box);
    }
    rows().addWidget(settingsDivider(1, 1, this));
    rows().addWidget(makeFormatRow());
    rows().addWidget(makeExportRow());
    refresh();
}

// The exporter belongs to the panel's controller and is fetched anew at each use; the view keeps
// no pointer to it.
HistoryExportController& DataHistorySettingsView::exporter() const { return controller().historyExport(); }

QWidget* DataHistorySettingsView::makePresetRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // Captures by reference because it runs only inside this function; the actions passed to it
    // capture this and are moved into the connection, where they live on.
    auto add = [&](const QString& title, std::function<void()> action) {
        auto* button = settingsSymbolButton(title, {}, {10, FontWeight::medium}, ThemeColors::blue(), row);
        button->setObjectName(QStringLiteral("ExportPreset"));
        QObject::connect(button, &SettingsPlainButton::clicked, this, std::move(action));
        line->addWidget(button);
    };
    // The argument counts days, so 24 hours is passed as 1. "All" has its own call because it has
    // no fixed length.
    add(QStringLiteral("24h"), [this] { exporter().applyPreset(1); });
    add(QStringLiteral("7d"), [this] { exporter().applyPreset(7); });
    add(QStringLiteral("30d"), [this] { exporter().applyPreset(30); });
    add(QStringLiteral("All"), [this] { exporter().applyAll(); });
    line->addStretch(1);
    return row;
}

// Serves both ends of the range; isFrom is copied into the handler and picks the setter there. The
// caller keeps the returned field for refresh().
QDateTimeEdit* DataHistorySettingsView::addDateRow(const QString& label, bool isFrom) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = settingsText(label, {11}, SystemColors::primary(), row);
    title->setOpacity(0.5);
    line->addWidget(title);
    line->addStretch(1);
    auto* edit = new QDateTimeEdit(row);
    edit->setAccessibleName(label);
    edit->setCalendarPopup(true);
    edit->setTimeSpec(Qt::LocalTime);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    // One hundred years before the epoch, which puts the earliest date that can be entered around
    // the start of 1870.
    edit->setMinimumDateTime(QDateTime::fromMSecsSinceEpoch(0).addYears(-100));
    edit->setFocusPolicy(Qt::StrongFocus);
    setScaledFont(*edit, {11});
    // Connected after the field is configured, so adjustments made by the setup calls above do not
    // reach the exporter as chosen dates.
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this, isFrom](const QDateTime& time) {
        if (isFrom) {
            exporter().setFromDate(fromQt(time));
        } else {
            exporter().setToDate(fromQt(time));
        }
    });
    line->addWidget(edit);
    rows().addWidget(row);
    return edit;
}

QWidget* DataHistorySettingsView::makeFormatRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = settingsText(QStringLiteral("Format"), {11}, SystemColors::primary(), row);
    title->setOpacity(0.5);
    line->addWidget(title);
    line->addStretch(1);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // Not a button group: Tab reaches both segments; the controller keeps one chosen.
    const auto formats = allCases<HistoryExportFormat>();
    for (const HistoryExportFormat format : formats) {
        const std::string_view raw = rawValue(format);
        // The front format gets the first place and any other gets the last, which suits a row of
        // two. A third format would need a middle place, or two segments would be drawn as the
        // end.
        const auto place = format == formats.front() ? SegmentButton::Place::first : SegmentButton::Place::last;
        auto* segment = new SegmentButton(QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size())), place, row);
        segment->setObjectName(QStringLiteral("ExportFormat"));
        segment->setMinimumWidth(65);
        setScaledFont(*segment, {11});
        QObject::connect(segment, &SegmentButton::clicked, this, [this, format] { exporter().setFormat(format); });
        segments->addWidget(segment);
        formats_.push_back(segment);
    }
    line->addLayout(segments);
    return row;
}

// Creates the button, spinner, cancel button and status label together; refresh() later decides
// which of them show. The button's title starts empty because it comes from the exporter.
QWidget* DataHistorySettingsView::makeExportRow() {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    export_ = new SettingsPlainButton(QStringLiteral("Export"), row);
    export_->setObjectName(QStringLiteral("ExportButton"));
    export_->label().setSpacing(4);
    export_->label().addWidget(new SymbolView("square.and.arrow.up", {10}, SystemColors::accent(), 1, export_));
    exportTitle_ = settingsText({}, {11, FontWeight::medium}, SystemColors::accent(), export_);
    export_->label().addWidget(exportTitle_);
    QObject::connect(export_, &SettingsPlainButton::clicked, this, [this] { exporter().startExport(); });
    line->addWidget(export_);
    spinner_ = new ProgressSpinner(SystemColors::secondaryLabel(), 11, 14, row);
    line->addWidget(spinner_);
    cancel_ = settingsSymbolButton(QStringLiteral("Cancel"), {}, {10}, SystemColors::accent(), row);
    cancel_->setObjectName(QStringLiteral("ExportCancel"));
    QObject::connect(cancel_, &SettingsPlainButton::clicked, this, [this] { exporter().cancelExport(); });
    line->addWidget(cancel_);
    status_ = settingsText({}, {10}, SystemColors::primary(), row);
    status_->setOpacity(0.5);
    status_->setObjectName(QStringLiteral("ExportStatus"));
    line->addWidget(status_);
    line->addStretch(1);
    return row;
}

void DataHistorySettingsView::refresh() {
    const HistoryExportController& model = exporter();
    showDate(*from_, model.fromDate());
    showDate(*to_, model.toDate());
    const auto cases = allCases<ExportSeries>();
    for (std::size_t i = 0; i < series_.size(); ++i) {
        // setChecked() emits toggled when the state changes, which would call setSelected() during
        // the refresh. The blocker lasts for this one pass of the loop.
        const QSignalBlocker quiet(series_[i]);
        series_[i]->setChecked(model.isSelected(cases[i]));
    }
    const auto formats = allCases<HistoryExportFormat>();
    for (std::size_t i = 0; i < formats_.size(); ++i) {
        const QSignalBlocker quiet(formats_[i]);
        // Each segment is compared with the one current format, so choosing a new one also
        // unchecks the former. This is what keeps the choice exclusive without a button group.
        formats_[i]->setChecked(formats[i] == model.format());
    }
    const QString title = QString::fromStdString(model.exportButtonTitle());
    exportTitle_->setText(title);
    // The visible title is a separate label inside the button, so the button's accessible name has
    // to be updated alongside it.
    export_->setAccessibleName(title);
    export_->setEnabled(model.canExport());
    spinner_->setVisible(model.isExporting());
    cancel_->setVisible(model.isExporting());
    const auto& status = model.status();
    // An absent status clears the text as well as hiding the label, so an earlier message cannot
    // linger.
    status_->setText(status ? QString::fromStdString(*status) : QString());
    status_->setVisible(status.has_value());
}

}  // namespace pelmox
