/*
 * Holds the program-wide mode, Display at start, and the parameter-dropped flag.
 */
#include "app/ui_base/ui_mode.h"

namespace {
UiMode g_uiMode = UiMode::Display;
} // namespace

UiMode CurrentUiMode() { return g_uiMode; }
void SetUiMode(UiMode mode) { g_uiMode = mode; }

bool g_parameterDropped = false;
