/*
 * Builds a scrolling dialog from a grade, its factor map and an accent colour, and turns any close
 * into one path that tells the owner. The constructor stores the content, then makeContent()
 * stacks the header, summary, optional confidence line, factor rows and footnote, reading content_
 * as it goes. Wording and scoring come from HabitDetailsModel; the code here decides order, fonts
 * and opacity. A click on the close button goes through QDialog::reject() to the overridden
 * done(), which runs the owner's callback before the dialog finishes.
 */
#include "Views/Dashboard/HabitDetailsSheet.h"

#include <algorithm>

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ViewModels/Dashboard/HabitDetailsModel.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

namespace Details = HabitDetailsModel;

constexpr int sheetMinimumWidth = 460;
constexpr int sheetIdealWidth = 520;
constexpr int sheetMinimumHeight = 420;
constexpr int sheetIdealHeight = 540;
constexpr int sheetPadding = 24;
constexpr int sheetSectionSpacing = 14;
constexpr int sheetFactorSpacing = 12;
constexpr int sheetFactorLineSpacing = 4;
constexpr double sheetDividerOpacity = 0.4;
constexpr int sheetCloseSide = 24;

// Passes the view's length along with its pointer, because a string_view need not end in a zero
// byte. The bytes are read as UTF-8.
QString sheetText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The label belongs to `parent` through Qt's ownership, so callers keep the pointer only to place
// it or reach it later. `name` becomes the object name by which findChild() can locate the label;
// null leaves it unnamed.
TokenLabel* makeSheetText(QWidget* parent, QString text, const FontSpec& font, double opacity, bool wraps,
                     const char* name = nullptr) {
    auto* label = new TokenLabel(SystemColors::label(), parent);
    if (name) label->setObjectName(QString::fromLatin1(name));
    label->setText(std::move(text));
    label->setOpacity(opacity);
    label->setWordWrap(wraps);
    setScaledFont(*label, font);
    return label;
}

// The system's separator line: the label colour faintly, dimmed again to the sheet's 0.4.
class SheetDivider final : public QWidget {
  public:
    explicit SheetDivider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The two factors multiply to an opacity of 0.2 * 0.4 = 0.08. The colour is resolved at
        // paint time, so it follows the widget's current appearance.
        painter.fillRect(rect(), resolvedColor(SystemColors::label(), appearanceOf(*this), 0.2 * sheetDividerOpacity));
    }
};

// The round close control at the header's end; the whole square takes the click.
class SheetCloseButton final : public QAbstractButton {
  public:
    explicit SheetCloseButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("HabitDetailsClose"));
        setAccessibleName(sheetText(Details::closeLabel));
        setToolTip(sheetText(Details::closeLabel));
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setScaledFont(*this, {18});
    }

    QSize sizeHint() const override {
        // Leaves 3 pixels around the symbol on each side, but no less than 24 in total: an 18
        // pixel font gives max(24, 24) = 24, a 26 pixel font gives 32. The font has to be sized in
        // pixels, since pixelSize() returns -1 for one sized in points.
        const int side = std::max(sheetCloseSide, font().pixelSize() + 6);
        return {side, side};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double side = font().pixelSize();
        // Centres a square as large as the font in the widget: with a width of 24 and a font of 18
        // the box runs from 3 to 21.
        const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
        drawSymbol(painter, "xmark.circle.fill", box, resolvedColor(SystemColors::label(), appearanceOf(*this), 0.5));
        paintFocusRingIfFocused(painter, *this, width() / 2.0);
    }
    void changeEvent(QEvent* event) override {
        // The size hint is derived from the font, so the layout has to be told to ask for it
        // again; otherwise a larger symbol would stay in the old square.
        if (event->type() == QEvent::FontChange) updateGeometry();
        QAbstractButton::changeEvent(event);
    }
};

}  // namespace

// The members are initialised before the body runs, which makeContent() relies on because it reads
// content_ and not the moved-from parameter.
HabitDetailsSheet::HabitDetailsSheet(Content content, std::function<void()> dismiss, QWidget* parent)
    : QDialog(parent), content_(std::move(content)), dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("HabitDetailsSheet"));
    setWindowTitle(sheetText(Details::title));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(sheetMinimumWidth, sheetMinimumHeight);
    resize(sheetIdealWidth, sheetIdealHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("HabitDetailsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long sentences wrap and the sheet grows downwards
    // only. Without this, wide text would be cut off, as the horizontal scroll bar is switched
    // off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(makeContent());
    layout->addWidget(scroll);
    // Has to follow makeContent(), since close_ is null until makeHeader() has created the button.
    close_->setFocus();
}

// Builds the scrolled column from top to bottom and sets close_ and summary_ along the way. The
// scroll area takes ownership of the returned widget.
QWidget* HabitDetailsSheet::makeContent() {
    auto* content = new QWidget(this);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(sheetPadding, sheetPadding, sheetPadding, sheetPadding);
    stack->setSpacing(sheetSectionSpacing);
    stack->addWidget(makeHeader(content));

    // The weakest of these factors goes into the summary sentence next to the grade.
    // makeFactorRows() derives its list from the same map, so the sentence and the rows speak of
    // the same factors.
    const auto scored = Details::scoredFactors(content_.factors);
    summary_ = makeSheetText(content, QString::fromStdString(Details::overallGradeExplanation(content_.grade, Details::weakest(scored))),
                        {13}, 0.75, true, "HabitDetailsSummary");
    stack->addWidget(summary_);
    // The confidence is an entry of the factor map under its own key. When the key is absent, no
    // line is added and the stack closes up without a gap.
    if (auto found = content_.factors.find(std::string(Details::dataConfidenceKey)); found != content_.factors.end()) {
        stack->addWidget(makeSheetText(content, sheetText(Details::dataConfidencePrefix) + QString::fromStdString(found->second),
                                  {12, FontWeight::medium}, 0.6, true, "HabitDetailsConfidence"));
    }
    stack->addWidget(new SheetDivider(content));
    stack->addWidget(makeFactorRows(content));
    stack->addWidget(new SheetDivider(content));
    stack->addWidget(makeSheetText(content, sheetText(Details::footnote), {11}, 0.45, true, "HabitDetailsFootnote"));
    // Takes up spare height, so that a short list stays at the top and its sections are not spread
    // apart.
    stack->addStretch(1);
    return content;
}

// Puts the large grade, the two title lines and the close button in one row. The stretch between
// titles and button pushes the button to the far edge.
QWidget* HabitDetailsSheet::makeHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* grade = new TokenLabel(content_.accent, header);
    grade->setObjectName(QStringLiteral("HabitDetailsGrade"));
    grade->setText(QString::fromStdString(content_.grade));
    setScaledFont(*grade, {32, FontWeight::bold, FontDesign::monospaced});
    row->addWidget(grade, 0, Qt::AlignBottom);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makeSheetText(header, sheetText(Details::title), {13, FontWeight::semibold}, 1, false));
    titles->addWidget(makeSheetText(header, sheetText(Details::subtitle), {11}, 0.5, false));
    row->addLayout(titles);
    row->addStretch(1);
    close_ = new SheetCloseButton(header);
    // reject() calls the virtual done(), so the click takes the same route as Escape and needs no
    // separate call of the callback.
    connect(close_, &QAbstractButton::clicked, this, &QDialog::reject);
    row->addWidget(close_, 0, Qt::AlignTop);
    return header;
}

// Makes one named entry per scored factor, in the order the model returns them. With no scored
// factors the result is an empty widget between the two dividers.
QWidget* HabitDetailsSheet::makeFactorRows(QWidget* parent) {
    auto* rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("HabitDetailsFactors"));
    auto* stack = new QVBoxLayout(rows);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(sheetFactorSpacing);
    for (const auto& factor : Details::scoredFactors(content_.factors)) {
        auto* entry = new QWidget(rows);
        entry->setObjectName(QString::fromStdString("HabitFactor_" + factor.key));
        entry->setAccessibleName(QString::fromStdString(factor.key));
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(sheetFactorLineSpacing);
        auto* top = new QHBoxLayout;
        top->addWidget(makeSheetText(entry, QString::fromStdString(factor.key), {12, FontWeight::semibold}, 0.85, false));
        top->addStretch(1);
        top->addWidget(makeSheetText(entry, QString::number(factor.score) + sheetText(Details::scoreSuffix),
                                {12, FontWeight::medium, FontDesign::monospaced}, 0.55, false, "HabitFactorScore"));
        lines->addLayout(top);
        lines->addWidget(makeSheetText(entry, sheetText(Details::factorExplanation(factor.key, factor.score)), {12}, 0.65, true,
                                  "HabitFactorExplanation"));
        // The model returns no action for some scores; the entry then ends with its explanation,
        // and the optional is dereferenced only inside this branch.
        if (auto action = Details::factorAction(factor.key, factor.score)) {
            lines->addWidget(makeSheetText(entry, sheetText(Details::actionPrefix) + sheetText(*action), {11, FontWeight::medium},
                                      0.55, true, "HabitFactorAction"));
        }
        stack->addWidget(entry);
    }
    return rows;
}

void HabitDetailsSheet::dismiss() {
    // An empty std::function throws std::bad_function_call when called, so a sheet made without a
    // callback skips it.
    if (dismiss_) dismiss_();
}

// The callback runs first, while the sheet is still open, and QDialog::done() then works on this
// same object. The callback must therefore leave the sheet alive until this returns; deleteLater()
// fits, a direct delete does not. Calling done() or reject() from the callback would enter here
// again.
void HabitDetailsSheet::done(int result) {
    dismiss();
    QDialog::done(result);
}

}  // namespace pelmox
