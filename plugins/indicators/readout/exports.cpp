// The readout library's twelve exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/readout/readout.h"

KW_PLUGIN_LIBRARY(readout, CReadout)
