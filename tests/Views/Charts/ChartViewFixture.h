#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "Platform/Files/UserDefaults.h"
#include "Services/Settings/SettingsManager.h"
#include "Support/QtTestApplication.h"
#include "Support/TempDir.h"

namespace pelmox::test {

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

    QApplication& application = qtApplication();  // before any widget
    TempDir dir;
    UserDefaults defaults{dir / "defaults.json"};
    SettingsManager settings{defaults};
    View view{settings};
};

}  // namespace pelmox::test
