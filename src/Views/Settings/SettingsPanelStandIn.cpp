/*
 * Lays out a back button, a title and an explanatory note, all with text fixed at construction.
 * The scroll target does no scrolling here; it is named in the note and kept for scrollTarget(). A
 * click on the back button runs the close function handed in.
 */
#include "Views/Settings/SettingsPanelStandIn.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

SettingsPanelStandIn::SettingsPanelStandIn(std::optional<std::string> scrollTarget,
                                           std::function<void()> close, QWidget* parent)
    : QWidget(parent), scrollTarget_(std::move(scrollTarget)) {
    setObjectName(QStringLiteral("PopoverSettingsPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    back_ = new QPushButton(QStringLiteral("‹ Back"), this);
    back_->setObjectName(QStringLiteral("SettingsBack"));
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setFlat(true);
    back_->setCursor(Qt::PointingHandCursor);
    // The function is moved into the handler and called without a check, so it must not be empty.
    QObject::connect(back_, &QPushButton::clicked, this, [close = std::move(close)] { close(); });
    layout->addWidget(back_, 0, Qt::AlignLeft);
    auto* title = new TokenLabel(SystemColors::label(), this);
    title->setText(QStringLiteral("Settings"));
    setScaledFont(*title, {15, FontWeight::semibold});
    layout->addWidget(title);
    auto* note = new TokenLabel(SystemColors::secondaryLabel(), this);
    note->setObjectName(QStringLiteral("SettingsNote"));
    note->setWordWrap(true);
    QString text = QStringLiteral("The settings panel is not available yet.");
    // A target of "mcp" adds " Asked for: mcp." to the note.
    if (scrollTarget_) {
        text += QStringLiteral(" Asked for: ") + QString::fromStdString(*scrollTarget_) + '.';
    }
    // What a person can change today, and where.
    text += QStringLiteral(" Until it is, quit Pelmox and edit the settings in ~/.config/Pelmox/defaults.json "
                           "($XDG_CONFIG_HOME/Pelmox/defaults.json); the README lists them.");
    // The note includes a string from the caller; plain text shows its characters as they are
    // instead of letting the label detect markup.
    note->setTextFormat(Qt::PlainText);
    note->setText(text);
    setScaledFont(*note, {12});
    layout->addWidget(note);
    layout->addStretch(1);
}

}  // namespace pelmox
