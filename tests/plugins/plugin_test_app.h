// The application and a fixed 800 x 600, 96 dpi screen for every plug-in test.
#pragma once

#include "platform/gui/fonts.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace kw_test {

inline constexpr kw::DeviceCaps kTestScreen{800, 600, 96, 96};

inline QApplication& PluginApp() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "plugin_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    kw::SetScreenCapsOverride(&kTestScreen);
    return *app;
}

// Made before the first test, so any single test can run on its own.
class PluginAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override { PluginApp(); }
};
inline ::testing::Environment* const kPluginAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new PluginAppEnvironment);

} // namespace kw_test
