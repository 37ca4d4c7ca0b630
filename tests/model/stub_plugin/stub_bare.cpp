// A library without CreateGraphic: accepted untested by the [GRAPHIC] test load.
#include "app/model/parameter.h"
#include "platform/core/plugin_loader.h"

// The interface report the loader checks before anything else.
extern "C" const kw::PluginInterface* KwPluginInterface() {
    static constexpr kw::PluginInterface info = kw::MakePluginInterface(kParameterLayout);
    return &info;
}

extern "C" int StubBareVersion() { return 1; }
