// Plug-ins the interface check must refuse. KW_BAD_KIND: 1 another interface
// version, 2 another record layout, 3 no interface report at all.
#include "plugins/framework/plugin_api.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_created = 0;
}

#if KW_BAD_KIND != 3
EXPORT const kw::PluginInterface* KwPluginInterface() {
    static const kw::PluginInterface info = [] {
        kw::PluginInterface i = kKwPluginInterface;
#if KW_BAD_KIND == 1
        i.version += 1;
#else
        i.number += 4;
#endif
        return i;
    }();
    return &info;
}
#endif

// Never reached through the loader: it refuses the library first.
EXPORT GraphicHandle CreateGraphic(const std::string*) {
    ++g_created;
    return nullptr;
}
EXPORT int BadCreatedCount() { return g_created; }
