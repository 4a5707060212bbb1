/*
 * Shows a text on a rounded tint next to a button that copies it. A press puts the stored text on
 * the pasteboard and starts a short-lived message; the message's changed signal sets the button's
 * caption, both when it appears and when it runs out.
 */
#include "Views/MCPSetupWizard/MCPCodeBlock.h"

#include <QHBoxLayout>
#include <QPainter>

#include "Platform/Desktop/Pasteboard.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

// The order of the fields matters here: env_ takes over the argument first, and copied_ then reads
// the clock and queue from env_, as the moved-from argument no longer has them.
MCPCodeBlock::MCPCodeBlock(const std::string& text, Environment environment, QWidget* parent)
    : QWidget(parent),
      text_(text),
      env_(std::move(environment)),
      copied_(env_.clock, env_.mainQueue, std::chrono::milliseconds(1500), TransientMessage::Expiry::anyDeadline) {
    setObjectName(QStringLiteral("MCPCodeBlock"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* label = new TokenLabel(SystemColors::label(), this);
    label->setText(QString::fromStdString(text_));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setScaledFont(*label, {10, FontWeight::regular, FontDesign::monospaced});
    row->addWidget(label, 1, Qt::AlignTop);
    button_ = new ActionButton(QStringLiteral("Copy"), ActionButton::Style::bordered, this);
    button_->setObjectName(QStringLiteral("MCPCodeBlockCopy"));
    QObject::connect(button_, &ActionButton::clicked, this, [this] { copy(); });
    row->addWidget(button_, 0, Qt::AlignTop);
    copiedObserver_ = copied_.changed.connect(
        [this] { button_->setText(isCopied() ? QStringLiteral("Copied") : QStringLiteral("Copy")); });
}

// Copies text_ rather than the label's selection, so the result is the full text without the line
// breaks that wrapping shows.
void MCPCodeBlock::copy() {
    if (env_.pasteboard) {
        env_.pasteboard->clearContents();
        env_.pasteboard->setString(text_);
    }
    copied_.show("Copied");
}

void MCPCodeBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(resolvedColor(SystemColors::primary(), appearanceOf(*this), 0.06));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace pelmox
