#include <gtest/gtest.h>

#include <QWidget>

#include "Support/QtTestApplication.h"
#include "Views/Shared/WrappingRowLayout.h"

namespace pelmox {
namespace {

// A widget that asks for exactly `width` × 10 points.
class Block final : public QWidget {
  public:
    Block(int width, QWidget* parent) : QWidget(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, 10}; }

  private:
    int width_;
};

// Items 50 and 40 wide, a separator of 10 between them, at widths where both, only the second
// item alone, or neither fits beside the first.
TEST(WrappingRowLayoutTest, AnItemNeverRunsOnWithoutTheSeparatorLeftOutBeforeIt) {
    test::qtApplication();
    struct Case {
        int width;
        int lines;
        bool separatorShown;
    };
    for (const Case c : {Case{100, 1, true}, Case{95, 2, false}, Case{80, 2, false}}) {
        QWidget host;
        auto* row = new WrappingRowLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* first = new Block(50, &host);
        auto* separator = new Block(10, &host);
        auto* second = new Block(40, &host);
        row->addWidget(first);
        row->addSeparator(separator);
        row->addWidget(second);
        row->setGeometry(QRect(0, 0, c.width, row->heightForWidth(c.width)));
        SCOPED_TRACE(c.width);
        EXPECT_EQ(row->lineCount(), c.lines);
        EXPECT_EQ(separator->width() > 0, c.separatorShown);
        if (c.lines == 2) {
            EXPECT_EQ(second->x(), 0) << "the second item starts the next line";
            EXPECT_GT(second->y(), first->y());
        } else {
            EXPECT_EQ(second->x(), 60);
        }
    }
}

}  // namespace
}  // namespace pelmox
