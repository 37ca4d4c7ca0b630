// The spacepoint library's eighteen exports.
#include "plugins/charts3d/spacepoint/spacepoint.h"
#include "plugins/framework/export_layer.h"

KW_PLUGIN_LIBRARY(spacepoint, CSpacePoint)
