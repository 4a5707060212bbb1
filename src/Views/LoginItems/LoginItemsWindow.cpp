/*
 * Shows one helper with a switch and keeps both in step with a LoginItemsModel. A flip of the
 * switch goes to the model, the model's changed signal calls refresh, and refresh writes the
 * model's state back into the detail text, the switch and the problem line. The widgets thus hold
 * no state of their own, and whatever the model decides replaces what the person clicked.
 */
#include "Views/LoginItems/LoginItemsWindow.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "Utilities/ThemeColors.h"
#include "Views/Drawing/FontScaling.h"
#include "Views/Drawing/QtText.h"
#include "Views/Drawing/HostEnvironment.h"
#include "Views/Shared/SwitchToggle.h"
#include "Views/Shared/SymbolView.h"
#include "Views/Shared/TintedPlate.h"
#include "Views/Shared/TokenLabel.h"

namespace pelmox {
namespace {

constexpr int windowWidth = 460;

TokenLabel* text(const QString& content, const FontSpec& font, const Color& color, QWidget* parent) {
    auto* label = new TokenLabel(color, parent);
    label->setText(content);
    label->setWordWrap(true);
    setScaledFont(*label, font);
    return label;
}

}  // namespace

// CustomizeWindowHint drops the platform's default decorations, so the hints listed after it are
// the full set: a title and a close button, but no minimise or zoom.
LoginItemsWindow::LoginItemsWindow(LoginItemsModel::Registration registration, QWidget* parent)
    // Above the floating set-up window that sends the person here.
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      model_(std::make_unique<LoginItemsModel>(std::move(registration))) {
    setWindowTitle(QString::fromUtf8(LoginItemsModel::title));
    setObjectName(QStringLiteral("LoginItemsWindow"));
    setFixedWidth(windowWidth);
    new HostEnvironment(*this, DynamicTypeSize::large);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(8);
    column->addWidget(text(QString::fromUtf8(LoginItemsModel::heading), {15, FontWeight::semibold},
                           SystemColors::label(), this));
    column->addWidget(text(QString::fromUtf8(LoginItemsModel::explanation), {11}, SystemColors::secondaryLabel(), this));

    auto* card = new TintedPlate({SystemColors::primary(), 0.05, 10}, this);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new SymbolView("shield.lefthalf.filled", {20}, SystemColors::accent(), 1, card), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(text(QString::fromUtf8(LoginItemsModel::helperName), {12, FontWeight::semibold},
                          SystemColors::label(), card));
    detail_ = text({}, {11}, SystemColors::secondaryLabel(), card);
    detail_->setObjectName(QStringLiteral("LoginItemsHelperDetail"));
    texts->addWidget(detail_);
    row->addLayout(texts, 1);
    toggle_ = new SwitchToggle(card);
    toggle_->setObjectName(QStringLiteral("LoginItemsHelperSwitch"));
    toggle_->setAccessibleName(QString::fromUtf8(LoginItemsModel::switchName));
    // The toggled signal also fires when code changes the switch, not just on a click; refresh has
    // to silence it for that reason.
    connect(toggle_, &QAbstractButton::toggled, this, [this](bool on) { model_->setAllowed(on); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    column->addSpacing(6);
    column->addWidget(card);

    problem_ = text({}, {11}, ThemeColors::orange(), this);
    problem_->setObjectName(QStringLiteral("LoginItemsProblem"));
    column->addWidget(problem_);
    column->addStretch(1);

    // Connected after the widgets are made, since refresh uses them without null checks. The
    // direct call then fills in the texts and the switch for the first time.
    observation_ = model_->changed.connect([this] { refresh(); });
    refresh();
}

// The model is read before the size is taken, because the problem line may appear or vanish and
// change the height; the width is fixed. Raising and activating also bring forward a window that
// is already open.
void LoginItemsWindow::open() {
    model_->refresh();
    adjustSize();
    show();
    raise();
    activateWindow();
}

void LoginItemsWindow::refresh() {
    detail_->setText(qtext(model_->detail()));
    {
        // Without the blocker, setChecked would emit toggled and send the model's own value back
        // to it as if the person had chosen it. It lasts for this scope, so later clicks are heard
        // again.
        const QSignalBlocker quiet(toggle_);
        toggle_->setChecked(model_->allowed());
    }
    toggle_->setEnabled(model_->switchEnabled());
    toggle_->update();
    problem_->setVisible(model_->problem().has_value());
    // With no problem the previous text stays in the label, hidden, until the next problem
    // overwrites it.
    if (model_->problem()) problem_->setText(qtext(*model_->problem()));
}

}  // namespace pelmox
