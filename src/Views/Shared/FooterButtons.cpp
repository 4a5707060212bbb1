/*
 * Lays out three equally wide buttons and runs the action given for each when it is clicked. A
 * button paints its plate, outline, focus ring and symbol through a kept layer and draws its label
 * over that each time. The row creates its buttons in the constructor but installs their shortcuts
 * at the first show event, after checking which keys the window's actions already answer. A
 * shortcut clicks its button, so mouse and keyboard take the same path.
 */
#include "Views/Shared/FooterButtons.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>

#include "ViewModels/Drawing/ScaledFont.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/LayerBlur.h"
#include "Views/Drawing/QtColor.h"
#include "Views/Drawing/SymbolIcon.h"
#include "Views/Shared/FocusRing.h"
#include "Views/Shared/PointingHandCursor.h"

namespace pelmox {
namespace {

constexpr FontSpec iconFont{11};
constexpr FontSpec labelFont{12};
constexpr int iconSpacing = 5;
constexpr int verticalPadding = 6;
constexpr double cornerRadius = 6;
constexpr double foregroundOpacity = 0.6;
constexpr int buttonSpacing = 8;

double fillOpacity(Appearance appearance) { return isDark(appearance) ? 0.06 : 0.05; }
double outlineOpacity(Appearance appearance) { return isDark(appearance) ? 0.1 : 0.12; }

// Another command of `window` already answers `keys`: a second shortcut would make both
// ambiguous.
bool windowAnswers(const QWidget& window, const QKeySequence& keys) {
    // Looks at each shortcut of an action, as one action can have several.
    for (const QAction* action : window.actions()) {
        if (action->shortcuts().contains(keys)) return true;
    }
    return false;
}

}  // namespace

FooterButton::FooterButton(Spec spec, QWidget* parent)
    : QAbstractButton(parent), spec_(std::move(spec)) {
    setObjectName(QStringLiteral("FooterButton"));
    setText(spec_.label);
    setAccessibleName(spec_.accessibilityLabel);
    setToolTip(spec_.help);
    // Tab reaches it; a click does not take the focus from where the keyboard left it.
    setFocusPolicy(Qt::TabFocus);
    // Buttons stretch across the row but keep the height of their size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setScaledFont(*this, labelFont);
    pointingHandCursor(*this);
}

QSize FooterButton::sizeHint() const {
    // Measured the same way as in paintEvent, so the hint follows the type size and matches what
    // is drawn.
    const int iconSide = scaledFont(iconFont, *this).pixelSize();
    const QFontMetrics metrics(font());
    // With a 14 pixel icon, a 50 pixel label and a font 16 pixels high, this gives 14 + 5 + 50 +
    // 12 = 81 by 16 + 12 = 28. The vertical padding serves at the sides too.
    return {iconSide + iconSpacing + metrics.horizontalAdvance(text()) + 2 * verticalPadding,
            std::max(iconSide, metrics.height()) + 2 * verticalPadding};
}

// A minimum width of 0 lets the layout squeeze a button below its content's width, while the
// height does not give way.
QSize FooterButton::minimumSizeHint() const { return {0, sizeHint().height()}; }

void FooterButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = appearanceOf(*this);
    const QColor foreground =
        resolvedColor(SystemColors::primary(), appearance, foregroundOpacity);
    // Symbol and label, centred together.
    const int iconSide = scaledFont(iconFont, *this).pixelSize();
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const int contentWidth = iconSide + iconSpacing + textWidth;
    // Dividing by 2.0 keeps half pixels. In a button narrower than its content this turns
    // negative, and the content runs over both sides alike.
    const double left = (width() - contentWidth) / 2.0;
    const QRectF symbol(left, (height() - iconSide) / 2.0, iconSide, iconSide);
    // The plate, its ring and the symbol are kept: their curves are many small span fills.
    const bool ring = hasFocus();
    // The values in braces tell one kept picture from another. A changing value that the drawing
    // below depends on belongs among them, or an outdated layer could be shown; the label is drawn
    // outside the layer and needs no entry.
    plate_.paint(painter, {size(), appearance, ring, symbol}, QRectF(rect()), targetPixelRatio(painter),
                 [&](QPainter& layer) {
                     layer.setRenderHint(QPainter::Antialiasing);
                     // The 0.5 wide outline is centred on its path, so an inset of 0.25 puts its
                     // outer edge on the widget's edge.
                     const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
                     layer.setPen(Qt::NoPen);
                     layer.setBrush(resolvedColor(SystemColors::primary(), appearance, fillOpacity(appearance)));
                     layer.drawRoundedRect(plate, cornerRadius, cornerRadius);
                     layer.setPen(QPen(resolvedColor(SystemColors::primary(), appearance, outlineOpacity(appearance)),
                                       0.5));
                     layer.setBrush(Qt::NoBrush);
                     layer.drawRoundedRect(plate, cornerRadius, cornerRadius);
                     if (ring) paintFocusRing(layer, QRectF(rect()), cornerRadius, appearance);
                     drawSymbol(layer, spec_.icon, symbol, foreground);
                 });
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(foreground);
    painter.setFont(font());
    // The extra pixel of width leaves slack for rounding, so the last glyph is not cut off.
    painter.drawText(QRectF(left + iconSide + iconSpacing, 0, textWidth + 1, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

void FooterButton::changeEvent(QEvent* event) {
    // The size hints depend on the font, so the layout must ask for them again; a palette change
    // alters only colours and needs just a repaint.
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::PaletteChange) update();
    QAbstractButton::changeEvent(event);
}

FooterButtons::FooterButtons(Actions actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FooterButtons"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(buttonSpacing);
    const auto add = [&](FooterButton::Spec spec, std::function<void()> action) {
        auto* button = new FooterButton(std::move(spec), this);
        connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] {
            // Calling an empty std::function throws, so a button without an action does nothing
            // when clicked.
            if (action) action();
        });
        // Equal stretch factors divide the row evenly, whatever the lengths of the labels.
        layout->addWidget(button, 1);
        return button;
    };
    settings_ = add({"gear", QStringLiteral("Settings"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                     QStringLiteral("Settings"), QStringLiteral("Open Settings")},
                    std::move(actions.openSettings));
    dashboard_ = add({"square.grid.2x2", QStringLiteral("Dashboard"),
                      QKeySequence(Qt::CTRL | Qt::Key_D), QStringLiteral("Open Dashboard"),
                      QStringLiteral("Open the dashboard window")},
                     std::move(actions.openDashboard));
    quit_ = add({"power", QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                 QStringLiteral("Quit Pelmox"), QStringLiteral("Quit Pelmox")},
                std::move(actions.quit));
}

bool FooterButtons::event(QEvent* event) {
    // The window's own commands are known once the footer is shown in it.
    if (event->type() == QEvent::Show) installShortcuts();
    return QWidget::event(event);
}

void FooterButtons::installShortcuts() {
    // A widget gets a show event each time it reappears, and a second set of shortcuts would make
    // the keys ambiguous. The window's actions are thus checked only once, and later additions are
    // not taken into account.
    if (shortcutsInstalled_) return;
    shortcutsInstalled_ = true;
    for (FooterButton* button : {settings_, dashboard_, quit_}) {
        const QKeySequence& keys = button->spec().shortcut;
        // The key stays with the window's own action; the button can still be clicked.
        if (windowAnswers(*window(), keys)) continue;
        auto* shortcut = new QShortcut(keys, this);
        // The keys work while the footer's window is active, wherever in it the focus is.
        shortcut->setContext(Qt::WindowShortcut);
        // QAbstractButton::click does nothing on a disabled button, so disabling one silences its
        // shortcut too.
        connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
}

}  // namespace pelmox
