// Renders views with fixtures to PNG files under the offscreen platform, so a person can look at
// them: `pelmox-gallery [--out DIR] [--sheet FILE] [--list] [--fixture FILE.json]...
// [NAME|PREFIX*]...`; `pelmox-gallery --app-icons DIR` writes the application's icon theme files. With no names, every entry; --fixture renders a chart fixture (see
// ChartFixture.h) instead. Each entry is written as NAME-light.png and NAME-dark.png (only the one
// of an entry with a fixed appearance, as the always-dark popover); --sheet also writes all of
// them on one contact sheet, light beside dark, with their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QImage>
#include <QPainter>

#include "App/Qt/QtCommandLine.h"
#include "ChartFixture.h"
#include "MenuBar/AppIcon.h"
#include "GalleryCatalog.h"

namespace {

// An empty pattern list lets every name through. A pattern ending in a star matches by the text
// before it, so "tray-icon*" takes "tray-icon", "tray-icon-zoom" and "tray-icon-modes", while
// "tray-icon" takes just the first. A star anywhere else is compared literally.
bool matches(const std::string& name, const std::vector<std::string>& patterns) {
    if (patterns.empty()) return true;
    for (const auto& pattern : patterns) {
        // The empty test must come first, since back() on an empty string is undefined. An empty
        // pattern then falls through to the equality test.
        if (!pattern.empty() && pattern.back() == '*') {
            if (name.starts_with(pattern.substr(0, pattern.size() - 1))) return true;
        } else if (name == pattern) {
            return true;
        }
    }
    return false;
}

// The pictures of one entry. An entry with a fixed appearance fills one of the two images and
// leaves the other null, which measures 0 by 0.
struct Rendered {
    std::string name;
    QImage light;
    QImage dark;
};

// Works in two passes over the same rows: the first adds up the size, the second paints while
// moving y by the same steps. A change to the spacing in one pass must be made in the other, or
// rows run off the sheet.
QImage contactSheet(const std::vector<Rendered>& rendered) {
    constexpr int margin = 12;
    constexpr int caption = 18;
    int width = 0;
    int height = margin;
    for (const auto& row : rendered) {
        // Three margins: left of the light picture, between the two, and right of the dark one.
        // Two pictures 300 wide need 636.
        width = std::max(width, row.light.width() + row.dark.width() + 3 * margin);
        // With one row of pictures 100 high the sheet becomes 12 + 18 + 100 + 12 = 142 high.
        height += caption + std::max(row.light.height(), row.dark.height()) + margin;
    }
    QImage sheet(std::max(width, 200), height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    int y = margin;
    for (const auto& row : rendered) {
        painter.setPen(Qt::white);
        // drawText takes the baseline, not the top, so the text is moved down by its pixel size to
        // sit inside the caption strip.
        painter.drawText(margin, y + 13, QString::fromStdString(row.name));
        y += caption;
        // At one image pixel per sheet pixel, whatever the image's own scale.
        QImage light = row.light;
        QImage dark = row.dark;
        // Set on local copies, so the caller's images keep their ratio. With a ratio of 2 the
        // painter would draw at half the size that the first pass measured.
        light.setDevicePixelRatio(1);
        dark.setDevicePixelRatio(1);
        painter.drawImage(margin, y, light);
        // When the light image is null its width is 0, and the dark one is drawn two margins from
        // the left edge.
        painter.drawImage(2 * margin + light.width(), y, dark);
        y += std::max(light.height(), dark.height()) + margin;
    }
    return sheet;
}

}  // namespace

namespace {

// The options in main are declared without descriptions, so this text is where they are explained.
// A new option needs a line here too.
constexpr const char* usage =
    "usage: pelmox-gallery [--out DIR] [--sheet FILE] [--list] [--fixture FILE.json]... [NAME|PREFIX*]...\n"
    "       pelmox-gallery --app-icons DIR\n"
    "Renders the views with their fixtures to PNG files, light and dark, under the offscreen platform.\n"
    "  --out DIR        where the pictures go (default: gallery)\n"
    "  --sheet FILE     also one contact sheet of them all\n"
    "  --list           list the entries instead\n"
    "  --fixture FILE   render a chart from a JSON fixture instead of the catalogue\n"
    "  --app-icons DIR  write the application's icon for the icon theme: DIR/hicolor/...\n"
    "  -h, --help       print this help and exit\n"
    "  --version        print the version and exit\n";

// The icon theme's files of the application's icon: the scalable SVG and PNGs of the usual sizes.
int writeAppIcons(const std::filesystem::path& root) {
    const auto apps = [&root](const std::string& size) { return root / "hicolor" / size / "apps"; };
    std::error_code error;
    std::filesystem::create_directories(apps("scalable"), error);
    const auto svgFile = apps("scalable") / (std::string(pelmox::AppIcon::name) + ".svg");
    std::ofstream(svgFile) << pelmox::AppIcon::svg();
    std::printf("%s\n", svgFile.c_str());
    for (int size : {48, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        // The result is not looked at here: a folder that already exists is no error, and one that
        // can't be made shows up as a failed save below.
        std::filesystem::create_directories(apps(folder), error);
        const auto file = apps(folder) / (std::string(pelmox::AppIcon::name) + ".png");
        if (!pelmox::AppIcon::render(size).save(QString::fromStdString(file.string()))) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        std::printf("%s\n", file.c_str());
    }
    return 0;
}

}  // namespace

// Parses the command line before creating the application, so that help, version and usage errors
// are answered without starting a platform. After that it takes one of three ways: write the icon
// files, list the entries, or render them.
int main(int argc, char** argv) {
    QCommandLineParser parser;
    const QCommandLineOption outOption(QStringLiteral("out"), {}, QStringLiteral("DIR"));
    const QCommandLineOption sheetOption(QStringLiteral("sheet"), {}, QStringLiteral("FILE"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), {}, QStringLiteral("FILE"));
    const QCommandLineOption listOption(QStringLiteral("list"));
    const QCommandLineOption iconsOption(QStringLiteral("app-icons"), {}, QStringLiteral("DIR"));
    parser.addOptions({outOption, sheetOption, fixtureOption, listOption, iconsOption});
    // A value means that the run is over, and it is the exit code.
    if (const auto exit = pelmox::parseQtCommandLine(parser, "pelmox-gallery", usage, argc, argv, std::cout, std::cerr)) {
        return *exit;
    }
    const std::filesystem::path out =
        parser.isSet(outOption) ? parser.value(outOption).toStdString() : std::string("gallery");
    // The value of an option that was not given is an empty string, so an empty path later means
    // that no contact sheet is wanted.
    const std::filesystem::path sheet = parser.value(sheetOption).toStdString();
    const bool list = parser.isSet(listOption);
    std::vector<std::string> patterns;
    for (const QString& word : parser.positionalArguments()) patterns.push_back(word.toStdString());
    std::vector<std::filesystem::path> fixtures;
    for (const QString& file : parser.values(fixtureOption)) fixtures.push_back(file.toStdString());
    // Must come before QApplication, which chooses its platform plugin while it is constructed.
    // The 1 replaces a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    // Leaves before the gallery folder is created, so --out, names and fixtures have no effect
    // together with --app-icons.
    if (parser.isSet(iconsOption)) return writeAppIcons(parser.value(iconsOption).toStdString());

    std::error_code error;
    std::filesystem::create_directories(out, error);
    std::vector<Rendered> rendered;
    std::vector<pelmox::gallery::GalleryEntry> entries;
    try {
        // A fixture that throws ends the run before anything is rendered, even if the ones before
        // it loaded well.
        for (const auto& file : fixtures) entries.push_back(pelmox::gallery::chartFixtureEntry(file));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // The catalogue is used when no fixture was given. Name patterns apply to fixture entries as
    // well.
    if (entries.empty()) entries = pelmox::gallery::galleryEntries();
    for (const auto& entry : entries) {
        if (!matches(entry.name, patterns)) continue;
        if (list) {
            std::printf("%-28s %s\n", entry.name.c_str(), entry.description.c_str());
            continue;
        }
        Rendered row{entry.name, {}, {}};
        for (auto appearance : pelmox::gallery::galleryAppearances(entry)) {
            const QImage image = pelmox::gallery::renderGalleryEntry(entry, appearance);
            const auto file = out / pelmox::gallery::galleryFileName(entry, appearance);
            if (!image.save(QString::fromStdString(file.string()))) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                // Stops at the first failed save. Pictures written before it stay on disk, but no
                // contact sheet is made.
                return 1;
            }
            std::printf("%s\n", file.c_str());
            (pelmox::isDark(appearance) ? row.dark : row.light) = image;
        }
        rendered.push_back(std::move(row));
    }
    // Must stand before the empty test, because listing adds nothing to rendered and would
    // otherwise end as "no entry matches".
    if (list) return 0;
    if (rendered.empty()) {
        std::fprintf(stderr, "no entry matches\n");
        return 1;
    }
    if (!sheet.empty() && !contactSheet(rendered).save(QString::fromStdString(sheet.string()))) {
        std::fprintf(stderr, "cannot write %s\n", sheet.c_str());
        return 1;
    }
    return 0;
}
