/*
 * Fills in a Qt file dialog for each kind of request and runs it through one shared helper. Each
 * call blocks until the dialog closes and gives a path only when the person confirmed; cancelling
 * gives nothing.
 */
#include "App/Qt/QtFileChooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace pelmox {
namespace {

std::optional<std::filesystem::path> chosen(const QStringList& files) {
    // An accepted dialog can still yield no usable name, and that counts as no choice, so callers
    // do not receive an empty path.
    if (files.isEmpty() || files.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(files.front().toStdString());
}

// Runs the dialog modally; its selection when the person confirmed.
std::optional<std::filesystem::path> run(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return chosen(dialog.selectedFiles());
}

}  // namespace

std::optional<std::filesystem::path> QtFileChooser::chooseSaveFile(const SaveRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(QString::fromStdString(request.suggestedName));
    QStringList filters;
    // The patterns are joined into a single filter: types "csv" and "json" give "*.csv *.json".
    // The first type is also the default suffix, so typing "report" saves "report.csv". Without
    // types there is neither filter nor suffix.
    for (const std::string& type : request.fileTypes) filters << QStringLiteral("*.") + QString::fromStdString(type);
    if (!filters.isEmpty()) {
        dialog.setNameFilter(filters.join(' '));
        dialog.setDefaultSuffix(QString::fromStdString(request.fileTypes.front()));
    }
    return run(dialog);
}

std::optional<std::filesystem::path> QtFileChooser::chooseFolder(const FolderRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.message));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    return run(dialog);
}

std::optional<std::filesystem::path> QtFileChooser::chooseApplication(const ApplicationRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(request.prompt),
                       QString::fromStdString(request.startFolder.string()));
    // An application here is its desktop entry: one existing ".desktop" file.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Applications (*.desktop)"));
    // The sidebar places and the label set below belong to Qt's own dialog; a native one may
    // ignore them.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QList<QUrl> places;
    for (const auto& place : request.places) places << QUrl::fromLocalFile(QString::fromStdString(place.string()));
    // An empty list would clear the sidebar, so Qt's default places are kept instead.
    if (!places.isEmpty()) dialog.setSidebarUrls(places);
    dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    return run(dialog);
}

}  // namespace pelmox
