// The timetrace library's seventeen exports.
#include "plugins/framework/export_layer.h"
#include "plugins/graphs/timetrace/timetrace.h"

KW_PLUGIN_LIBRARY(timetrace, CTimeTrace)
