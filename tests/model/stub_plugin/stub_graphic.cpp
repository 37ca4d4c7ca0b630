// A plug-in that refuses any definition containing "REFUSE" and counts its graphics.
#include "app/model/parameter.h"
#include "platform/core/plugin_loader.h"

#include <string>

namespace {
int g_created = 0;
int g_destroyed = 0;
std::string g_lastDefinition;
} // namespace

extern "C" {

// The interface report the loader checks before anything else.
const kw::PluginInterface* KwPluginInterface() {
    static constexpr kw::PluginInterface info = kw::MakePluginInterface(kParameterLayout);
    return &info;
}

void* CreateGraphic(const std::string* definition) {
    if (!definition) return nullptr;
    g_lastDefinition = *definition;
    if (definition->find("REFUSE") != std::string::npos) return nullptr;
    ++g_created;
    return new int(g_created);
}

void DestroyGraphic(void* handle) {
    if (!handle) return;
    ++g_destroyed;
    delete static_cast<int*>(handle);
}

int StubCreated() { return g_created; }
int StubDestroyed() { return g_destroyed; }
const std::string* StubLastDefinition() { return &g_lastDefinition; }

} // extern "C"
