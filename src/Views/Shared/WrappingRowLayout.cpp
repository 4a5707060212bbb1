/*
 * Breaks a row of items into lines with one routine, arrange, which both measures and places.
 * heightForWidth, and through it sizeHint and minimumSize, run it without placing and use the
 * height; setGeometry runs it again to move the items and keeps the line count. Sharing the
 * routine keeps the measured height equal to the placed one for the same width. Empty items, such
 * as hidden widgets, take no room and no gap.
 */
#include "Views/Shared/WrappingRowLayout.h"

#include <algorithm>

#include <QWidget>
#include <QWidgetItem>

namespace pelmox {

WrappingRowLayout::WrappingRowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

WrappingRowLayout::~WrappingRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRowLayout::addItem(QLayoutItem* item) { entries_.push_back({item, false}); }

void WrappingRowLayout::addSeparator(QWidget* widget) {
    // addWidget would end in addItem, which records an ordinary entry, so the widget is adopted
    // and its item made by hand.
    addChildWidget(widget);
    entries_.push_back({new QWidgetItem(widget), true});
    invalidate();
}

void WrappingRowLayout::addTrailing(QWidget* widget) {
    addWidget(widget);
    // addWidget has just passed through addItem, so the last entry is this widget's.
    trailing_ = entries_.back().item;
}

void WrappingRowLayout::setLineSpacing(int spacing) {
    lineSpacing_ = spacing;
    invalidate();
}

int WrappingRowLayout::count() const { return static_cast<int>(entries_.size()); }

QLayoutItem* WrappingRowLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? entries_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* WrappingRowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = entries_[static_cast<std::size_t>(index)].item;
    entries_.erase(entries_.begin() + index);
    // The caller owns the item from here on and may delete it, so no pointer to it may stay
    // behind.
    if (item == trailing_) trailing_ = nullptr;
    invalidate();
    return item;
}

// Qt can report a negative spacing where the style gives none; it counts as 0.
int WrappingRowLayout::horizontalSpacing() const { return std::max(0, spacing()); }

std::pair<int, int> WrappingRowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = horizontalSpacing();
    // The items of each line, separators included, before they are placed.
    struct Placed {
        QLayoutItem* item;
        QSize size;
        int x;
    };
    // Starts with one empty line so that lines.back() is valid from the first item on.
    std::vector<std::vector<Placed>> lines(1);
    std::vector<QLayoutItem*> dropped;
    int x = area.left();
    // A separator left out for want of room ends its line: the next item never runs on without it.
    bool breakBeforeNext = false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.item->isEmpty()) continue;
        const QSize size = entry.item->sizeHint();
        if (entry.separator) {
            // Only between two items of one line: it goes where the next item fits after it.
            std::size_t next = i + 1;
            while (next < entries_.size() && (entries_[next].item->isEmpty() || entries_[next].separator)) ++next;
            // QRect's right() is the last pixel inside, hence the + 1. In a width of 100 with a
            // gap of 8, after an item of 40, x is 48; a dot of 4 and a next item of 40 end at
            // exactly 100 and fit, while a next item of 41 drops the dot.
            const bool fits = next < entries_.size() && !lines.back().empty() &&
                              x + size.width() + gap + entries_[next].item->sizeHint().width() <= area.right() + 1;
            if (!fits) {
                dropped.push_back(entry.item);
                // A separator dropped before anything stands on the line forces no break, as there
                // is nothing to part.
                breakBeforeNext = !lines.back().empty();
                continue;
            }
        } else if (!lines.back().empty() && (breakBeforeNext || x + size.width() > area.right() + 1)) {
            // Reached only when the line already holds something, so an item wider than the area
            // still gets a line and overflows it.
            lines.emplace_back();
            x = area.left();
        }
        if (!entry.separator) breakBeforeNext = false;
        lines.back().push_back({entry.item, size, x});
        x += size.width() + gap;
    }
    int y = area.top();
    int lineCount = 0;
    for (auto& line : lines) {
        if (line.empty()) continue;
        int height = 0;
        for (const Placed& placed : line) height = std::max(height, placed.size.height());
        if (lineCount > 0) y += lineSpacing_;
        ++lineCount;
        // Measuring must leave the widgets alone, since a height may be asked for widths that are
        // never used.
        if (place) {
            // The trailing item, last on its line, keeps to the trailing edge.
            if (line.back().item == trailing_) line.back().x = std::max(line.back().x, area.right() + 1 - line.back().size.width());
            for (const Placed& placed : line) {
                const int top = y + (height - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(placed.x, top), placed.size));
            }
        }
        y += height;
    }
    if (place) {
        // A dropped separator would otherwise keep the rectangle of an earlier placement and still
        // be drawn there.
        for (QLayoutItem* item : dropped) item->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
    }
    return {y - area.top() + contentsMargins().top() + contentsMargins().bottom(), std::max(lineCount, 1)};
}

// The height of 0 does no harm, because arrange reads only the left, right and top of its area.
int WrappingRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false).first; }

QSize WrappingRowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    int width = margins.left() + margins.right();
    int visible = 0;
    for (const Entry& entry : entries_) {
        if (entry.item->isEmpty()) continue;
        // Everything on one line, with a gap before each item but the first: 40, a dot of 4 and 40
        // with gaps of 8 make 100, which is just what arrange accepts as fitting.
        width += entry.item->sizeHint().width() + (visible++ > 0 ? horizontalSpacing() : 0);
    }
    return {width, heightForWidth(width)};
}

QSize WrappingRowLayout::minimumSize() const {
    // The widest item alone on its line.
    const QMargins margins = contentsMargins();
    int widest = 0;
    for (const Entry& entry : entries_) {
        if (!entry.item->isEmpty() && !entry.separator) widest = std::max(widest, entry.item->sizeHint().width());
    }
    // Separators are not counted because they can be dropped. The height is the one needed at this
    // narrowest width, where the items wrap the most.
    const int width = widest + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // The count is stored only on placement, so measuring never changes what lineCount() reports.
    lines_ = arrange(rect, true).second;
}

}  // namespace pelmox
