// The imageflag library's twelve exports.
#include "plugins/framework/export_layer.h"
#include "plugins/indicators/imageflag/imageflag.h"

KW_PLUGIN_LIBRARY(imageflag, CImageFlag)
