/*
 * Writes text through the pasteboard and reads it back from Qt's own clipboard object, then checks
 * that the link opener returns false for an empty link and a malformed one.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "App/Qt/QtPasteboard.h"
#include "Support/QtTestApplication.h"

namespace pelmox {
namespace {

TEST(QtPasteboardTest, PutsTextOnTheClipboardAndClearsIt) {
    test::qtApplication();
    QtPasteboard pasteboard;
    pasteboard.setString("report — über");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "report — über");
    pasteboard.clearContents();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(QtUrlOpenerTest, RefusesALinkThatIsNotAValidUrl) {
    test::qtApplication();
    QtUrlOpener opener;
    EXPECT_FALSE(opener.open(""));
    // The bracket around the IPv6 host is never closed, so the URL does not parse.
    EXPECT_FALSE(opener.open("http://[::1"));
}

}  // namespace
}  // namespace pelmox
