// The command model: one QAction per command id for the main menu (resource 128)
// and the accelerator table 128. Menu items are relabelled from the text table and
// enabled or checked only when the program says so; a command the program has no
// handler for stays greyed whatever the program asks.
#pragma once

#include "app/ui_base/command_target.h"

#include <QObject>

#include <map>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class CTextTable;
class CMainFrame;

// Pull-down menus by position.
enum MenuPosition : int {
    MENU_FILE = 0, MENU_EDIT = 1, MENU_MODE = 2, MENU_NAVIGATE = 3,
    MENU_PASSWORD = 4, MENU_EMBEDDED = 5, MENU_OPTIONS = 6, MENU_HELP = 7,
};
inline constexpr int kMenuCount = 8;

class CCommandTable : public QObject {
    Q_OBJECT
public:
    // Makes every action and adds them to `frame`, so the accelerators are the
    // frame's shortcuts. A triggered action goes to the frame's OnMenuCommand; the
    // application says which handled commands are available.
    explicit CCommandTable(CMainFrame& frame);
    ~CCommandTable() override;

    // Builds menu resource 128 into the bar with its built-in English labels.
    void BuildMenuBar(QMenuBar* bar);
    // Relabels from the text table: pull-downs and sub-menus by position, items by id.
    void Relabel(const CTextTable& texts);

    QAction* Action(unsigned id) const;
    QMenu* PullDown(int position) const;
    QMenu* SubMenu(int pullDown, int position) const;

    // The program's wish; the action shows it only when the command is built.
    void Enable(unsigned id, bool on);
    bool IsEnabled(unsigned id) const;
    void Check(unsigned id, bool on);
    bool IsChecked(unsigned id) const;
    void SetText(unsigned id, const std::string& text);
    std::string Text(unsigned id) const;

    // Whether the program has a handler for the command (Undo and pane switching have none).
    static bool HasHandler(unsigned id);

    // A command the application finds unavailable stays greyed whatever the program
    // asks; call Refresh after that changes.
    void Refresh();

private:
    QAction* Make(unsigned id, const char* label);
    void Apply(unsigned id);

    CMainFrame& m_frame;
    std::map<unsigned, QAction*> m_actions;
    std::map<unsigned, bool> m_wantEnabled;
    std::vector<QMenu*> m_pullDowns;
    QMenu* m_expandMenu = nullptr;
    QMenu* m_presetsMenu = nullptr;
};

// The text number of each relabelled item (menu relabelling table).
const std::map<unsigned, int>& MenuTextNumbers();
