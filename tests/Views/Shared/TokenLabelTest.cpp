#include <gtest/gtest.h>

#include <functional>

#include <QFont>
#include <QLabel>
#include <QString>

#include "Platform/Values/Color.h"
#include "Support/QtTestApplication.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

// A wrapping label answers a height for a width as a plain QLabel with the same text, font and
// margins does, through every change of them, though it lays each text out only once.
TEST(TokenLabelTest, AWrappingLabelsHeightFollowsItsTextFontAndMargins) {
    test::qtApplication();
    TokenLabel label(Color::fixed("ink", RGBAColor{0, 0, 0, 1}));
    QLabel plain;
    for (QLabel* each : {static_cast<QLabel*>(&label), &plain}) {
        each->setTextFormat(Qt::PlainText);
        each->setWordWrap(true);
    }
    const auto expectSameHeights = [&](const char* step) {
        for (const int width : {60, 120, 400, 60}) {
            EXPECT_EQ(label.heightForWidth(width), plain.heightForWidth(width)) << step << " at " << width;
        }
    };
    const QString shortText = QStringLiteral("14% collected");
    const QString longText = QStringLiteral("14% collected · Battery flow inferred · system inferred · sleep excluded");
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
    };
    const Step steps[] = {
        {"short text", [&](QLabel& l) { l.setText(shortText); }},
        {"long text", [&](QLabel& l) { l.setText(longText); }},
        {"larger font",
         [](QLabel& l) {
             QFont font = l.font();
             font.setPixelSize(24);
             l.setFont(font);
         }},
        {"margins", [](QLabel& l) { l.setContentsMargins(10, 4, 10, 4); }},
        {"indent", [](QLabel& l) { l.setIndent(30); }},
        {"short text again", [&](QLabel& l) { l.setText(shortText); }},
    };
    for (const Step& step : steps) {
        step.change(label);
        step.change(plain);
        expectSameHeights(step.name);
    }
    EXPECT_GT(label.heightForWidth(60), label.heightForWidth(400)) << "the test's texts wrap";
}

}  // namespace
}  // namespace pelmox
