// The spacepoint library's eighteen exports.
#include "plugins/charts3d/spacepoint/spacepoint.h"
#include "plugins/charts3d/common/view_picture.h"
#include "plugins/framework/export_layer.h"

KW_PLUGIN_LIBRARY(spacepoint, CSpacePoint)

// Library entry: the View button's picture from this library's own resources.
__attribute__((constructor)) static void LibraryEntry() { LoadViewButtonPicture(SpacepointResources()); }
