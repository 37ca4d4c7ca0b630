// The operator interface's mode, one for the whole program (GUI thread).
#pragma once

enum class UiMode : int { Edit = 0, Display = 1, Alarm = 2 };

// A mode as an index: of its menu tree, its parameter list and its toolbar button.
inline constexpr int UI_EDIT = static_cast<int>(UiMode::Edit);
inline constexpr int UI_DISPLAY = static_cast<int>(UiMode::Display);
inline constexpr int UI_ALARM = static_cast<int>(UiMode::Alarm);
constexpr int ModeIndex(UiMode mode) { return static_cast<int>(mode); }

// The current mode, the one copy in the program; Display until start-up or the
// operator changes it. The main frame's SetMode is the one caller of SetUiMode
// once the frame exists: it shows the mode in every pane and menu at once.
UiMode CurrentUiMode();
void SetUiMode(UiMode mode);
inline int CurrentModeIndex() { return ModeIndex(CurrentUiMode()); }

// The program-wide parameter-dropped flag: set by a drop target that took a
// parameter dragged from the grid, so that the click which follows the drag is swallowed.
extern bool g_parameterDropped;
