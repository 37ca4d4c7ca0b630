// The surfacechart library's eighteen exports.
#include "plugins/charts3d/surfacechart/surfacechart.h"
#include "plugins/framework/export_layer.h"

KW_PLUGIN_LIBRARY(surfacechart, CSurfaceChart)
