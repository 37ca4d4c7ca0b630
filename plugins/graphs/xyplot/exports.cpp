// The xyplot library's sixteen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/graphs/xyplot/xyplot.h"

KW_PLUGIN_LIBRARY(xyplot, CXYPlot)
