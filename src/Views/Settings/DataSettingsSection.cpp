/*
 * Builds the rows for history retention, process sampling and the database summary, then keeps
 * them in step with the controller. A choice in either picker goes straight to a controller
 * setter, and refresh() carries the stored values back into the widgets. The constructor ends with
 * refresh(), which dereferences both pickers and the database widgets, so all of them must exist
 * by then.
 */
#include "Views/Settings/DataSettingsSection.h"

#include <QComboBox>
#include <QHBoxLayout>

#include "ViewModels/Settings/SettingsPanelController.h"
#include "Views/Shared/SettingsRows.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

DataSettingsSection::DataSettingsSection(SettingsPanelController& controller, QWidget* parent)
    : SettingsSectionBody(controller, parent) {
    setObjectName(QStringLiteral("DataSettings"));
    retention_ = addIntervalRow(rows(), QStringLiteral("Keep History"), retentionOptions(), [this](double days) {
        // The row reports its choice as a double, and the cast drops any fraction, so 30.0 is
        // stored as 30.
        this->controller().setRetentionDays(static_cast<std::int64_t>(days));
    });
    sampling_ = addIntervalRow(rows(), QStringLiteral("Process Sampling"), processSamplingOptions(),
                               [this](double seconds) { this->controller().setProcessSamplingInterval(seconds); });
    databaseRow_ = new QWidget(this);
    databaseRow_->setObjectName(QStringLiteral("DatabaseRow"));
    auto* line = new QHBoxLayout(databaseRow_);
    line->setContentsMargins(0, 0, 0, 0);
    auto* title = settingsText(QStringLiteral("Database"), {11}, SystemColors::primary(), databaseRow_);
    title->setOpacity(0.5);
    line->addWidget(title);
    line->addStretch(1);
    databaseText_ = settingsText({}, {11}, SystemColors::primary(), databaseRow_);
    databaseText_->setOpacity(0.5);
    databaseText_->setObjectName(QStringLiteral("DatabaseInfo"));
    line->addWidget(databaseText_);
    rows().addWidget(databaseRow_);
    refresh();
}

void DataSettingsSection::refresh() {
    const PelmoxSettings settings = controller().settings();
    showInterval(*retention_, retentionOptions(), static_cast<double>(settings.dataRetentionDays));
    showInterval(*sampling_, processSamplingOptions(), settings.processEnergySamplingInterval);
    const auto& info = controller().databaseInfo();
    // Without database info the row is hidden and its old text stays untouched; the optional may
    // only be dereferenced when it holds a value.
    databaseRow_->setVisible(info.has_value());
    if (info) databaseText_->setText(QString::fromStdString(SettingsPanelController::databaseInfoText(*info)));
}

}  // namespace pelmox
