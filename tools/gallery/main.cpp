// Renders views with fixtures to PNG files under the offscreen platform, so a person can look at
// them: `pelmox-gallery [--out DIR] [--sheet FILE] [--list] [--fixture FILE.json]...
// [NAME|PREFIX*]...`. With no names, every entry; --fixture renders a chart fixture (see
// ChartFixture.h) instead. Each entry is written as NAME-light.png and NAME-dark.png (only the one
// of an entry with a fixed appearance, as the always-dark popover); --sheet also writes all of
// them on one contact sheet, light beside dark, with their names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ChartFixture.h"
#include "GalleryCatalog.h"

namespace {

bool matches(const std::string& name, const std::vector<std::string>& patterns) {
    if (patterns.empty()) return true;
    for (const auto& pattern : patterns) {
        if (!pattern.empty() && pattern.back() == '*') {
            if (name.starts_with(pattern.substr(0, pattern.size() - 1))) return true;
        } else if (name == pattern) {
            return true;
        }
    }
    return false;
}

struct Rendered {
    std::string name;
    QImage light;
    QImage dark;
};

QImage contactSheet(const std::vector<Rendered>& rendered) {
    constexpr int margin = 12;
    constexpr int caption = 18;
    int width = 0;
    int height = margin;
    for (const auto& row : rendered) {
        width = std::max(width, row.light.width() + row.dark.width() + 3 * margin);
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
        painter.drawText(margin, y + 13, QString::fromStdString(row.name));
        y += caption;
        // At one image pixel per sheet pixel, whatever the image's own scale.
        QImage light = row.light;
        QImage dark = row.dark;
        light.setDevicePixelRatio(1);
        dark.setDevicePixelRatio(1);
        painter.drawImage(margin, y, light);
        painter.drawImage(2 * margin + light.width(), y, dark);
        y += std::max(light.height(), dark.height()) + margin;
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path out = "gallery";
    std::filesystem::path sheet;
    bool list = false;
    std::vector<std::string> patterns;
    std::vector<std::filesystem::path> fixtures;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (argument == "--sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else if (argument == "--fixture" && i + 1 < argc) {
            fixtures.push_back(argv[++i]);
        } else if (argument == "--list") {
            list = true;
        } else if (argument.starts_with("--")) {
            std::fprintf(stderr, "usage: pelmox-gallery [--out DIR] [--sheet FILE] [--list] [--fixture FILE.json]... [NAME|PREFIX*]...\n");
            return 2;
        } else {
            patterns.push_back(argument);
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    std::error_code error;
    std::filesystem::create_directories(out, error);
    std::vector<Rendered> rendered;
    std::vector<pelmox::gallery::GalleryEntry> entries;
    try {
        for (const auto& file : fixtures) entries.push_back(pelmox::gallery::chartFixtureEntry(file));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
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
                return 1;
            }
            std::printf("%s\n", file.c_str());
            (pelmox::isDark(appearance) ? row.dark : row.light) = image;
        }
        rendered.push_back(std::move(row));
    }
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
