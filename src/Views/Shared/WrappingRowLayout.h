#pragma once

#include <vector>

#include <QLayout>

namespace pelmox {

// Lays its items left to right, `spacing()` apart, on as many lines as the width needs: an item
// that does not fit beside the ones before it starts a new line, so no item is ever given less
// than its size hint and nothing is cut or elided. A separator (addSeparator: a dot between
// readouts) stands only between two items of one line; at a line's end it is given no room. The
// trailing item (setTrailing) keeps to the trailing edge of its line. Lines are
// `lineSpacing` apart; items are centred on their line.
class WrappingRowLayout final : public QLayout {
  public:
    explicit WrappingRowLayout(QWidget* parent = nullptr);
    ~WrappingRowLayout() override;

    void addSeparator(QWidget* widget);
    // `widget`, added last, keeps to the trailing edge of its line.
    void addTrailing(QWidget* widget);
    void setLineSpacing(int spacing);

    // The lines the items took at the last placement.
    int lineCount() const { return lines_; }

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

  private:
    struct Entry {
        QLayoutItem* item;
        bool separator = false;
    };
    // Places the items in `rect` when `place`; the height they take and their line count.
    std::pair<int, int> arrange(const QRect& rect, bool place) const;
    int horizontalSpacing() const;

    std::vector<Entry> entries_;
    QLayoutItem* trailing_ = nullptr;
    int lineSpacing_ = 0;
    mutable int lines_ = 1;
};

}  // namespace pelmox
