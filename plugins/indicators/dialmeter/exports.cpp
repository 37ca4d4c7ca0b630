// The dialmeter library's fifteen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/dialmeter/dialmeter.h"

KW_PLUGIN_LIBRARY(dialmeter, CDialMeter)
