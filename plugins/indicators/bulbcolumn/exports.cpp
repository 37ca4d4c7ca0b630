// The bulbcolumn library's fifteen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/bulbcolumn/bulbcolumn.h"

KW_PLUGIN_LIBRARY(bulbcolumn, CBulbColumn)
