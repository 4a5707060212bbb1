/*
 * Passes text to the system clipboard and URLs to the desktop's handler; a URL that fails strict
 * parsing returns false before the desktop is asked to open it.
 */
#include "App/Qt/QtPasteboard.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QString>
#include <QUrl>

namespace pelmox {

void QtPasteboard::clearContents() { QGuiApplication::clipboard()->clear(); }

void QtPasteboard::setString(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

bool QtUrlOpener::open(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && QDesktopServices::openUrl(parsed);
}

}  // namespace pelmox
