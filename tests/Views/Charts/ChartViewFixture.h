#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QObject>

#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"

namespace pelmox::test {

// Counts the paint events of a widget and everything in it, from construction on.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& root) : root_(root) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints() const { return paints_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            (watched == &root_ || root_.isAncestorOf(static_cast<QWidget*>(watched)))) {
            ++paints_;
        }
        return false;
    }

  private:
    QWidget& root_;
    int paints_ = 0;
};

// A chart view on settings in a private store, with its children looked up by object name.
template <typename View>
class ChartViewFixture : public ::testing::Test {
  protected:
    QString text(const char* name) const {
        const auto* label = view.template findChild<QLabel*>(name);
        return label ? label->text() : QString("<missing %1>").arg(name);
    }
    bool shown(const char* name) const {
        const auto* child = view.template findChild<QWidget*>(name);
        return child && child->isVisibleTo(&view);
    }
    // Shows the view drawn from `first`; hands it the same inputs again and `equal` (the same
    // samples in storage of their own), which paint nothing, then `changed`, which repaints.
    template <typename Inputs>
    void expectOnlyChangedInputsPaint(const Inputs& first, const Inputs& equal, const Inputs& changed) {
        view.setInputs(first);
        view.resize(600, 320);
        view.show();
        QApplication::processEvents();
        PaintCounter counter(view);
        view.setInputs(view.model().inputs());
        view.setInputs(equal);
        QApplication::processEvents();
        EXPECT_EQ(counter.paints(), 0);
        view.setInputs(changed);
        QApplication::processEvents();
        EXPECT_GT(counter.paints(), 0);
    }

    QApplication& application = qtApplication();  // before any widget
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    View view{settings};
};

}  // namespace pelmox::test
