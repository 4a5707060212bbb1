#include "Views/Drawing/FontScaling.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QWidget>

#include "Views/Drawing/QPainterCanvas.h"
#include "Views/Drawing/HostEnvironment.h"

namespace pelmox {
namespace {

QFont::Weight qtWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::ultraLight:
            return QFont::Thin;
        case FontWeight::thin:
            return QFont::ExtraLight;
        case FontWeight::light:
            return QFont::Light;
        case FontWeight::regular:
            return QFont::Normal;
        case FontWeight::medium:
            return QFont::Medium;
        case FontWeight::semibold:
            return QFont::DemiBold;
        case FontWeight::bold:
            return QFont::Bold;
        case FontWeight::heavy:
            return QFont::ExtraBold;
        case FontWeight::black:
            return QFont::Black;
    }
    return QFont::Normal;
}

// The system's fixed font when it is one: fontconfig's "monospace" may name a family that the
// font database does not count as fixed pitch. Then DejaVu Sans Mono, or else the first family
// the database counts as fixed pitch.
QFont monospacedBase() {
    static const QFont font = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (QFontInfo(fixed).fixedPitch()) return fixed;
        const QStringList families = QFontDatabase::families();
        const QString preferred = QStringLiteral("DejaVu Sans Mono");
        if (families.contains(preferred) && QFontDatabase::isFixedPitch(preferred)) {
            fixed.setFamily(preferred);
            return fixed;
        }
        for (const QString& family : families) {
            if (!QFontDatabase::isFixedPitch(family)) continue;
            fixed.setFamily(family);
            return fixed;
        }
        fixed.setStyleHint(QFont::Monospace);
        fixed.setFixedPitch(true);
        return fixed;
    }();
    return font;
}

// DejaVu Serif where installed, otherwise the family fontconfig gives for "serif".
QFont serifBase() {
    static const QFont font = [] {
        const QString preferred = QStringLiteral("DejaVu Serif");
        QFont serif(QFontDatabase::families().contains(preferred) ? preferred : QStringLiteral("serif"));
        serif.setStyleHint(QFont::Serif);
        return serif;
    }();
    return font;
}

QFont baseFont(FontDesign design) {
    switch (design) {
        case FontDesign::monospaced:
            return monospacedBase();
        case FontDesign::serif:
            return serifBase();
        case FontDesign::standard:
        case FontDesign::rounded:
            break;
    }
    return QApplication::font();
}

}  // namespace

// The spec a widget keeps, as a child object that also watches the widget for moves.
class ScaledFontBinding final : public QObject {
    Q_OBJECT

  public:
    ScaledFontBinding(QWidget& widget, const FontSpec& spec)
        : QObject(&widget), widget_(widget), spec_(spec) {
        widget.installEventFilter(this);
    }

    void setSpec(const FontSpec& spec) { spec_ = spec; }

    void apply() {
        const QFont font = scaledFont(spec_, widget_);
        if (widget_.font() != font) widget_.setFont(font);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A widget built apart and then put into a window learns its environment only when it
        // is shown there: its own ParentChange does not reach the widgets inside it, and it may
        // have been polished before it had a window at all.
        if (watched == &widget_ && (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
                                    event->type() == QEvent::Show)) {
            apply();
        }
        return false;
    }

  private:
    QWidget& widget_;
    FontSpec spec_;
};

QFont scaledSystemFont(double size, FontWeight weight, FontDesign design, double multiplier) {
    QFont font = baseFont(design);
    font.setPixelSize(fontPixelSize(size * multiplier));
    font.setWeight(qtWeight(weight));
    // Digits of the fonts in use (DejaVu) already share one width, so monospaced digits need
    // nothing more.
    return font;
}

QFont serifDisplayFont(double size, FontWeight weight) {
    static const bool hasFraunces = QFontDatabase::families().contains(QStringLiteral("Fraunces"));
    if (!hasFraunces) return scaledSystemFont(size, weight, FontDesign::serif, 1);
    QFont font(QStringLiteral("Fraunces"));
    font.setPixelSize(fontPixelSize(size));
    font.setWeight(qtWeight(weight));
    return font;
}

QFont scaledFont(const FontSpec& spec, DynamicTypeSize typeSize, double userMultiplier) {
    QFont font = scaledSystemFont(spec.size, spec.weight, spec.design,
                                  osMultiplier(typeSize) * userMultiplier);
    if (spec.tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking);
    return font;
}

QFont scaledFont(const FontSpec& spec, const QWidget& widget) {
    return scaledFont(spec, dynamicTypeSizeOf(widget), userMultiplierOf(widget));
}

void setScaledFont(QWidget& widget, const FontSpec& spec) {
    auto* binding =
        widget.findChild<ScaledFontBinding*>(QString(), Qt::FindDirectChildrenOnly);
    if (binding) {
        binding->setSpec(spec);
    } else {
        binding = new ScaledFontBinding(widget, spec);
    }
    binding->apply();
}

void refreshScaledFonts(QWidget& root) {
    for (auto* binding : root.findChildren<ScaledFontBinding*>()) binding->apply();
}

}  // namespace pelmox

#include "FontScaling.moc"
