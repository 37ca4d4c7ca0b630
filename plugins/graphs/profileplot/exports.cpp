// The profileplot library's sixteen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/graphs/profileplot/profileplot.h"

KW_PLUGIN_LIBRARY(profileplot, CProfilePlot)
