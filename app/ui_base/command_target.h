// The command ids of the menu and the accelerators, and the targets a command is
// routed through (grid frame, canvas bar, frame, application). Below both the
// interface and the canvas, since the canvas bar is one of the targets.
#pragma once

// Command ids of the menu and the accelerators.
enum CommandId : unsigned {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_EDIT_SELECTALL = 32771,
    ID_EDIT_UNSELECTALL = 32772,
    ID_EDIT_GRAPHIC = 32774,
    ID_EDIT_PRESET = 32775,
    ID_MODE_EDIT = 32776,
    ID_MODE_DISPLAY = 32777,
    ID_MODE_ALARM = 32778,
    ID_NAVIGATE_TOP = 32779,
    ID_NAVIGATE_BOTTOM = 32780,
    ID_NAVIGATE_PAGEUP = 32781,
    ID_NAVIGATE_PAGEDOWN = 32782,
    ID_NAVIGATE_EXPAND = 32783,
    ID_NAVIGATE_CONTRACT = 32784,
    ID_PASSWORD_SETLEVEL = 32785,
    ID_PASSWORD_CHANGE = 32786,
    ID_PASSWORD_TASKS = 32787,
    ID_EMBEDDED_SAVE = 32788,
    ID_EMBEDDED_RETRIEVE = 32789,
    ID_EMBEDDED_BOOTSTRAP = 32790,
    ID_EMBEDDED_VIEW = 32791,
    ID_EMBEDDED_RESETALARM = 32792,
    ID_EMBEDDED_CONNECT = 32793,
    ID_OPTIONS_PRINT = 32794,
    ID_OPTIONS_PORT = 32795,
    ID_OPTIONS_BROWSER = 32796,
    ID_HELP_CONTENTS = 32797,
    ID_OPTIONS_DEBUG = 32798,
    ID_OPTIONS_SOUND = 32799,
    ID_TREE_UP = 32800,
    ID_TREE_DOWN = 32801,
    ID_GRID_HOME = 32802,
    ID_GRID_END = 32803,
    ID_GRID_UP = 32804,
    ID_GRID_DOWN = 32805,
    ID_GRID_PAGEUP = 32806,
    ID_GRID_PAGEDOWN = 32807,
    ID_GRID_LEFT = 32808,
    ID_GRID_RIGHT = 32809,
    ID_FILE_PRINT_MENU = 32810,
    ID_EXPAND_TABLE = 32811,
    ID_EXPAND_FACTORY = 32812,
    ID_EXPAND_CONTRACT = 32813,
    ID_GRID_ENTER = 32815,
    ID_GRID_SPACE = 32816,
    ID_PASSWORD_PARAMETER = 32817,
    ID_PRESET_SUBMENUS = 32818,
    ID_PASSWORD_SETSUBMENUS = 32820,
    ID_EMBEDDED_SETID = 32821,
};

// A link of the command route (grid frame, canvas bar, frame, application).
class CommandTarget {
public:
    virtual ~CommandTarget() = default;
    // True when this target handled the command.
    virtual bool OnCommand(unsigned id) = 0;
};
