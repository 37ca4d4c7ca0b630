// The levelstrip library's fifteen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/levelstrip/levelstrip.h"

KW_PLUGIN_LIBRARY(levelstrip, CLevelStrip)
