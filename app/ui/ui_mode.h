// The operator interface's mode, one for the whole program (GUI thread).
#pragma once

enum UiMode : int { UI_EDIT = 0, UI_DISPLAY = 1, UI_ALARM = 2 };

// The current mode; Display until start-up or the operator changes it.
extern int g_uiMode;

// The program-wide parameter-dropped flag: set by a drop target that took a
// parameter dragged from the grid, so that the click which follows the drag is swallowed.
extern bool g_parameterDropped;
