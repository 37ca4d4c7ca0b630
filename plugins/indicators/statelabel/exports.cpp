// The statelabel library's twelve exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/statelabel/statelabel.h"

KW_PLUGIN_LIBRARY(statelabel, CStateLabel)
