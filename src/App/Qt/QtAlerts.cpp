/*
 * Shows an alert as a message box and reports the index of the chosen button through the
 * completion. show() returns before the answer is known on either path, with a box or without, so
 * callers must continue in the completion.
 */
#include "App/Qt/QtAlerts.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <vector>

namespace pelmox {
namespace {

QMessageBox::Icon iconFor(Alert::Style style) {
    switch (style) {
        case Alert::Style::critical: return QMessageBox::Critical;
        case Alert::Style::warning: return QMessageBox::Warning;
        case Alert::Style::informational: break;
    }
    return QMessageBox::Information;
}

}  // namespace

void QtAlerts::show(Alert alert, Completion completion) {
    log_.notice("alert: {}", alert.message);
    if (!hasDisplay_ || alert.buttons.empty()) {
        // Also taken when the alert has no buttons, which keeps front() and size() - 1 below
        // valid.
        QTimer::singleShot(0, [completion = std::move(completion), cancel = alert.cancelButton] { completion(cancel); });
        return;
    }
    auto* box = new QMessageBox(iconFor(alert.style), QStringLiteral("Pelmox"),
                                QString::fromStdString(alert.message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    box->setWindowModality(Qt::ApplicationModal);
    auto buttons = std::make_shared<std::vector<QPushButton*>>();
    for (const std::string& text : alert.buttons) {
        buttons->push_back(box->addButton(QString::fromStdString(text), QMessageBox::AcceptRole));
    }
    box->setDefaultButton(buttons->front());
    // The index is capped to the last button: with two buttons and a cancelButton of 5, min(5, 1)
    // picks the second.
    box->setEscapeButton(buttons->at(std::min(alert.cancelButton, buttons->size() - 1)));
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons, cancel = alert.cancelButton, completion = std::move(completion)](int) {
                         std::size_t chosen = cancel;
                         for (std::size_t index = 0; index < buttons->size(); ++index) {
                             // Buttons are compared by pointer, so two with the same text still
                             // give different indexes.
                             if (box->clickedButton() == (*buttons)[index]) chosen = index;
                         }
                         completion(chosen);
                     });
    box->open();
}

}  // namespace pelmox
