/*
 * Storage for the program-wide mode and drop flag.
 */
#include "app/ui/ui_mode.h"

int g_uiMode = UI_DISPLAY;
bool g_parameterDropped = false;
