/*
 * Checks that QtAlerts turns an Alert into a message box, or answers by itself when told that
 * there is no display. Both tests show the same two-button alert and keep the answer in an
 * optional, so "not answered yet" differs from button 0. In both modes the answer must arrive
 * after show() has returned.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "App/Qt/QtAlerts.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

Alert twoButtonAlert() {
    Alert alert;
    alert.style = Alert::Style::warning;
    alert.message = "Pelmox's history database is unreadable";
    alert.informativeText = "Details <b>not markup</b>";
    alert.buttons = {"Show Database Folder", "Ignore"};
    // An index into buttons, so 1 means "Ignore". Both tests expect 1: one by clicking that
    // button, the other because the cancel button answers.
    alert.cancelButton = 1;
    return alert;
}

QMessageBox* openBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden boxes are passed over, since a closed one can still be among the top-level
        // widgets until it is deleted.
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

// The box opens without a nested event loop: show() returns with the box up and the answer
// comes later, from the button that was clicked.
TEST(QtAlertsTest, OpensAMessageBoxAndAnswersWithTheClickedButton) {
    test::qtApplication();
    QtAlerts alerts(true);
    std::optional<std::size_t> answer;
    alerts.show(twoButtonAlert(), [&](std::size_t button) { answer = button; });
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(answer);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text().toStdString(), "Pelmox's history database is unreadable");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    ASSERT_EQ(box->buttons().size(), 2);
    QPushButton* ignore = nullptr;
    // The button is looked up by its label, so the test doesn't rely on the order in which Qt
    // lists the buttons.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Ignore")) ignore = qobject_cast<QPushButton*>(button);
    }
    ASSERT_NE(ignore, nullptr);
    ignore->click();
    test::processPostedEvents();
    EXPECT_EQ(answer, std::size_t{1});
    EXPECT_EQ(openBox(), nullptr);
}

TEST(QtAlertsTest, WithoutADisplayTheCancelButtonAnswersInTheNextTurn) {
    test::qtApplication();
    QtAlerts alerts(false);
    std::optional<std::size_t> answer;
    alerts.show(twoButtonAlert(), [&](std::size_t button) { answer = button; });
    EXPECT_EQ(openBox(), nullptr);
    EXPECT_FALSE(answer);
    QCoreApplication::processEvents();
    EXPECT_EQ(answer, std::size_t{1});
}

}  // namespace
}  // namespace pelmox
