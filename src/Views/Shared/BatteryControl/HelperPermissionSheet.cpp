/*
 * Puts a payload's title, explanation and two buttons in a dialog and passes the answer to a
 * callback, leaving the dialog open. `present` is the entry point: it compares the payload's id
 * with that of the sheet in `current`, then keeps, replaces or removes that sheet. A new sheet
 * goes through `showOver`, which chooses between a window-modal dialog and a popup. `dismiss`
 * raises `dismissing_` before rejecting; without that flag `reject` only calls `onCancel_`.
 */
#include "Views/Shared/BatteryControl/HelperPermissionSheet.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Shared/ActionButton.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {

HelperPermissionSheet::HelperPermissionSheet(HelperPermissionPayload payload, std::function<void()> onPrimary,
                                             std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), payload_(std::move(payload)), onPrimary_(std::move(onPrimary)), onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("HelperPermissionSheet"));
    // Reads the member, because the `payload` parameter has already been moved from.
    setWindowTitle(qtext(payload_.title()));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(sheetWidth);
    setMaximumWidth(520);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    title_ = new TokenLabel(SystemColors::primary(), content);
    title_->setText(qtext(payload_.title()));
    title_->setAccessibleName(title_->text());
    title_->setAccessibleDescription(QStringLiteral("heading"));
    setScaledFont(*title_, {15, FontWeight::semibold});
    column->addWidget(title_);
    body_ = new TokenLabel(SystemColors::secondary(), content);
    body_->setWordWrap(true);
    body_->setText(qtext(payload_.body()));
    setScaledFont(*body_, {12});
    column->addWidget(body_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new ActionButton(QString::fromUtf8(HelperPermissionPayload::cancelLabel), ActionButton::Style::bordered,
                               content);
    cancel_->setAccessibleName(cancel_->text());
    primary_ = new ActionButton(qtext(payload_.primaryLabel()), ActionButton::Style::prominent, content);
    primary_->setAccessibleName(primary_->text());
    buttons->addWidget(cancel_);
    buttons->addWidget(primary_);
    column->addLayout(buttons);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    QObject::connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
    QObject::connect(primary_, &QAbstractButton::clicked, this, [this] {
        if (onPrimary_) onPrimary_();
    });
    // The sheet's height follows its content at the sheet's width (the body wraps); beyond 480
    // points it scrolls.
    const int contentHeight =
        column->hasHeightForWidth() ? column->heightForWidth(sheetWidth) : content->sizeHint().height();
    // Content 300 high gives a sheet 300 high; content 700 high gives 480 and a vertical scroll
    // bar. The minimum on the scroll area keeps the window from being squeezed below that.
    scroll->setMinimumHeight(std::min(contentHeight, 480));
    resize(sheetWidth, std::min(contentHeight, 480));
}

// Inside a popup (the menu-bar popover) a window of its own would take the focus, and the popup
// closes on that: the sheet is then a popup over it, which the popover keeps while it shows.
void HelperPermissionSheet::showOver(QWidget* parent) {
    QWidget* host = parent ? parent->window() : nullptr;
    if (host == nullptr || host->windowType() != Qt::Popup) {
        open();
        return;
    }
    // Changing the window flags hides a widget, so this comes before `show`.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    const QRect frame = host->frameGeometry();
    // Centred on the host, but never starting above its top edge. With the host's top at 100 and
    // its centre at 250, a sheet 480 high would start at 250 - 240 = 10, so it is moved down to
    // 100.
    move(frame.center().x() - width() / 2, std::max(frame.top(), frame.center().y() - height() / 2));
    show();
    activateWindow();
    primary_->setFocus();
}

void HelperPermissionSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Going through `click` gives the key the same path as the mouse, and a disabled button
        // ignores it.
        primary_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HelperPermissionSheet::reject() {
    if (dismissing_) {
        QDialog::reject();
        return;
    }
    // `QDialog` calls `reject` for Escape and for a window close. As the sheet is still visible
    // afterwards, the base class ignores the close and the window stays.
    if (onCancel_) onCancel_();
}

void HelperPermissionSheet::dismiss() {
    dismissing_ = true;
    QDialog::reject();
}

void HelperPermissionSheet::present(QPointer<HelperPermissionSheet>& current,
                                    const std::optional<HelperPermissionPayload>& payload,
                                    std::function<void()> onPrimary, std::function<void()> onCancel, QWidget* parent) {
    // A sheet for A is kept when A is presented again, but dismissed when the payload is B or
    // absent.
    if (current && (!payload || payload->id() != current->payload().id())) {
        HelperPermissionSheet* sheet = current.data();
        // Cleared by hand because the deletion below is deferred: the pointer would otherwise stay
        // set, and the next check would return without creating the replacement.
        current.clear();
        sheet->dismiss();
        // Deferred so that the sheet survives if this call was made from one of its own button
        // handlers.
        sheet->deleteLater();
    }
    // A sheet kept for the same id also keeps its first payload and callbacks; the ones passed now
    // are dropped.
    if (!payload || current) return;
    current = new HelperPermissionSheet(*payload, std::move(onPrimary), std::move(onCancel), parent);
    current->showOver(parent);
}

}  // namespace pelmox
