/*
 * Keeps one QAction per command id, each added to the main frame with a window shortcut context
 * and forwarding its id to the frame's OnMenuCommand when triggered. The constructor creates the
 * actions for the accelerator table first; BuildMenuBar then reuses those actions through Make,
 * gives them labels and creates the rest, while recording the pull-downs in order. Whether an
 * action is enabled is the program's wish in m_wantEnabled combined with membership in the set of
 * handled commands. Relabel swaps the built-in English labels for text-table texts, and depends on
 * BuildMenuBar having filled the pull-down list and the two sub-menu pointers.
 */
#include "app/ui/commands.h"

#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "platform/gui/codec.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <set>

namespace {

// Several entries may share an id; each adds one more shortcut to that command's single action.
struct Accelerator {
    unsigned id;
    QKeyCombination keys;
};

// Accelerator table 128. Ctrl+C and Ctrl+X belong to the menu tree, not the clipboard.
const std::vector<Accelerator>& Accelerators() {
    // Paste, undo, navigate expand, navigate contract and grid enter each appear twice. Unmodified
    // keys such as the arrows, Home, End and Space become window-wide shortcuts too, routed
    // through OnMenuCommand like menu items.
    static const std::vector<Accelerator> table = {
        {ID_FILE_NEW, Qt::CTRL | Qt::Key_N},
        {ID_FILE_OPEN, Qt::CTRL | Qt::Key_O},
        {ID_FILE_SAVE, Qt::CTRL | Qt::Key_S},
        {ID_FILE_PRINT, Qt::CTRL | Qt::Key_P},
        {ID_EDIT_PASTE, Qt::CTRL | Qt::Key_V},
        {ID_EDIT_PASTE, Qt::SHIFT | Qt::Key_Insert},
        {ID_EDIT_COPY, Qt::CTRL | Qt::Key_Insert},
        {ID_EDIT_UNDO, Qt::ALT | Qt::Key_Backspace},
        {ID_EDIT_UNDO, Qt::CTRL | Qt::Key_Z},
        {ID_HELP, QKeyCombination(Qt::Key_F1)},
        {ID_NEXT_PANE, QKeyCombination(Qt::Key_F6)},
        {ID_PREV_PANE, Qt::SHIFT | Qt::Key_F6},
        {ID_NAVIGATE_TOP, Qt::CTRL | Qt::Key_Home},
        {ID_NAVIGATE_BOTTOM, Qt::CTRL | Qt::Key_End},
        {ID_NAVIGATE_PAGEUP, Qt::CTRL | Qt::Key_PageUp},
        {ID_NAVIGATE_PAGEDOWN, Qt::CTRL | Qt::Key_PageDown},
        {ID_NAVIGATE_EXPAND, Qt::CTRL | Qt::Key_Right},
        {ID_NAVIGATE_EXPAND, Qt::CTRL | Qt::Key_X},
        {ID_NAVIGATE_CONTRACT, Qt::CTRL | Qt::Key_Left},
        {ID_NAVIGATE_CONTRACT, Qt::CTRL | Qt::Key_C},
        {ID_TREE_UP, Qt::CTRL | Qt::Key_Up},
        {ID_TREE_DOWN, Qt::CTRL | Qt::Key_Down},
        {ID_GRID_HOME, QKeyCombination(Qt::Key_Home)},
        {ID_GRID_END, QKeyCombination(Qt::Key_End)},
        {ID_GRID_UP, QKeyCombination(Qt::Key_Up)},
        {ID_GRID_DOWN, QKeyCombination(Qt::Key_Down)},
        {ID_GRID_PAGEUP, QKeyCombination(Qt::Key_PageUp)},
        {ID_GRID_PAGEDOWN, QKeyCombination(Qt::Key_PageDown)},
        {ID_GRID_LEFT, QKeyCombination(Qt::Key_Left)},
        {ID_GRID_RIGHT, QKeyCombination(Qt::Key_Right)},
        {ID_GRID_ENTER, QKeyCombination(Qt::Key_Return)},
        {ID_GRID_ENTER, QKeyCombination(Qt::Key_Enter)},
        {ID_GRID_SPACE, QKeyCombination(Qt::Key_Space)},
    };
    return table;
}

// Commands the program has a handler for; the rest stay greyed.
const std::set<unsigned>& HandledCommands() {
    // ID_EDIT_UNDO, ID_NEXT_PANE and ID_PREV_PANE are in the accelerator table but not here, so
    // their actions are never enabled and their keys do not fire.
    static const std::set<unsigned> handled = {
        ID_MODE_EDIT, ID_MODE_DISPLAY, ID_MODE_ALARM,
        ID_NAVIGATE_TOP, ID_NAVIGATE_BOTTOM, ID_NAVIGATE_PAGEUP, ID_NAVIGATE_PAGEDOWN,
        ID_NAVIGATE_EXPAND, ID_NAVIGATE_CONTRACT, ID_TREE_UP, ID_TREE_DOWN,
        ID_GRID_HOME, ID_GRID_END, ID_GRID_UP, ID_GRID_DOWN, ID_GRID_PAGEUP,
        ID_GRID_PAGEDOWN, ID_GRID_LEFT, ID_GRID_RIGHT, ID_GRID_ENTER, ID_GRID_SPACE,
        ID_EXPAND_TABLE, ID_EXPAND_FACTORY, ID_EXPAND_CONTRACT, ID_PASSWORD_PARAMETER,
        ID_APP_EXIT, ID_APP_ABOUT, ID_HELP, ID_HELP_CONTENTS, ID_EMBEDDED_RESETALARM,
        ID_EMBEDDED_CONNECT, ID_EMBEDDED_VIEW, ID_EMBEDDED_SETID, ID_EMBEDDED_BOOTSTRAP, ID_FILE_NEW,
        ID_PASSWORD_SETLEVEL, ID_PASSWORD_CHANGE, ID_PASSWORD_TASKS,
        ID_EDIT_SELECTALL, ID_EDIT_UNSELECTALL, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_PRESET,
        ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_PRESET_SUBMENUS, ID_PASSWORD_SETSUBMENUS,
        ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_PRINT, ID_FILE_PRINT_MENU, ID_FILE_PRINT_PREVIEW,
        ID_FILE_PRINT_SETUP, ID_OPTIONS_DEBUG, ID_OPTIONS_PORT, ID_OPTIONS_SOUND, ID_OPTIONS_BROWSER,
        ID_OPTIONS_PRINT, ID_EDIT_GRAPHIC,
    };
    return handled;
}

} // namespace

const std::map<unsigned, int>& MenuTextNumbers() {
    // Used only by Relabel. ID_FILE_PRINT has no entry because it has no menu item and is reached
    // only through Ctrl+P.
    static const std::map<unsigned, int> table = {
        {ID_FILE_NEW, kTextMenuNewCanvas},
        {ID_FILE_OPEN, kTextMenuOpenCanvas},
        {ID_FILE_SAVE, kTextMenuSaveCanvas},
        {ID_FILE_PRINT_MENU, kTextMenuPrint},
        {ID_FILE_PRINT_PREVIEW, kTextMenuPrintPreview},
        {ID_FILE_PRINT_SETUP, kTextMenuPrintSetup},
        {ID_APP_EXIT, kTextMenuExit},
        {ID_EDIT_COPY, kTextMenuCopy},
        {ID_EDIT_PASTE, kTextMenuPaste},
        {ID_EDIT_SELECTALL, kTextMenuSelectAll},
        {ID_EDIT_UNSELECTALL, kTextMenuUnselectAll},
        {ID_EDIT_GRAPHIC, kTextMenuGraphic},
        {ID_EDIT_PRESET, kTextMenuPreset},
        {ID_PRESET_SUBMENUS, kTextMenuPresetSubMenus},
        {ID_EXPAND_TABLE, kTextMenuPresetAndLimits},
        {ID_EXPAND_FACTORY, kTextMenuFactoryValues},
        {ID_EXPAND_CONTRACT, kTextMenuContractTable},
        {ID_MODE_EDIT, kTextMenuModeEdit},
        {ID_MODE_DISPLAY, kTextMenuModeDisplay},
        {ID_MODE_ALARM, kTextMenuModeAlarm},
        {ID_NAVIGATE_TOP, kTextMenuTop},
        {ID_NAVIGATE_BOTTOM, kTextMenuBottom},
        {ID_NAVIGATE_PAGEUP, kTextMenuPageUp},
        {ID_NAVIGATE_PAGEDOWN, kTextMenuPageDown},
        {ID_NAVIGATE_EXPAND, kTextMenuExpand},
        {ID_NAVIGATE_CONTRACT, kTextMenuContract},
        {ID_PASSWORD_SETLEVEL, kTextMenuSetLevel},
        {ID_PASSWORD_CHANGE, kTextMenuChangePasswords},
        {ID_PASSWORD_TASKS, kTextMenuTasks},
        {ID_PASSWORD_PARAMETER, kTextMenuParameterLevels},
        {ID_PASSWORD_SETSUBMENUS, kTextMenuSetSubMenuLevels},
        {ID_EMBEDDED_SAVE, kTextMenuSave},
        {ID_EMBEDDED_RETRIEVE, kTextMenuRetrieve},
        {ID_EMBEDDED_BOOTSTRAP, kTextMenuBootstrap},
        {ID_EMBEDDED_SETID, kTextMenuSetId},
        {ID_EMBEDDED_VIEW, kTextMenuView},
        {ID_EMBEDDED_RESETALARM, kTextMenuResetAlarm},
        {ID_EMBEDDED_CONNECT, kTextConnect},
        {ID_OPTIONS_PRINT, kTextMenuAlarmPrint},
        {ID_OPTIONS_PORT, kTextMenuPort},
        {ID_OPTIONS_BROWSER, kTextMenuHelpViewer},
        {ID_OPTIONS_DEBUG, kTextMenuDebug},
        {ID_OPTIONS_SOUND, kTextMenuSound},
        {ID_HELP_CONTENTS, kTextMenuContents},
        {ID_APP_ABOUT, kTextMenuAbout},
    };
    return table;
}

// These actions start with empty labels; BuildMenuBar gives them text later if they also sit on a
// menu.
CCommandTable::CCommandTable(CMainFrame& frame) : QObject(&frame), m_frame(frame) {
    // Accelerator-only commands get an action of their own too.
    for (const Accelerator& a : Accelerators()) {
        QAction* action = Make(a.id, "");
        // Appending keeps the earlier shortcuts; e.g. ID_EDIT_PASTE first gets Ctrl+V, then
        // Shift+Insert is added on its second entry.
        QList<QKeySequence> keys = action->shortcuts();
        keys.append(QKeySequence(a.keys));
        action->setShortcuts(keys);
    }
}

CCommandTable::~CCommandTable() = default;

// Finds or creates the action for an id. On reuse, a non-empty label replaces the text, while an
// empty one keeps it, so the constructor's empty labels never wipe a menu label.
QAction* CCommandTable::Make(unsigned id, const char* label) {
    auto it = m_actions.find(id);
    if (it != m_actions.end()) {
        if (*label) it->second->setText(QString::fromUtf8(label));
        return it->second;
    }
    auto* action = new QAction(QString::fromUtf8(label), &m_frame);
    // The shortcut fires whenever the frame's window is active, whatever widget inside it has
    // focus.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(id);
    // Nothing is checkable until the program checks it.
    QObject::connect(action, &QAction::triggered, this, [this, id] { m_frame.OnMenuCommand(id); });
    m_frame.addAction(action);
    m_actions[id] = action;
    // A new command starts as wanted; Apply then greys it at once if the id has no handler.
    m_wantEnabled[id] = true;
    Apply(id);
    return action;
}

void CCommandTable::BuildMenuBar(QMenuBar* bar) {
    // The push order here fixes the positions that MenuPosition, PullDown and Relabel's title
    // table rely on.
    auto pullDown = [&](const char* title) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(title));
        m_pullDowns.push_back(menu);
        return menu;
    };
    auto item = [&](QMenu* menu, unsigned id, const char* label) { menu->addAction(Make(id, label)); };

    QMenu* file = pullDown("&File");
    item(file, ID_FILE_NEW, "&New");
    item(file, ID_FILE_OPEN, "&Open...");
    item(file, ID_FILE_SAVE, "&Save");
    file->addSeparator();
    item(file, ID_FILE_PRINT_MENU, "&Print...");
    item(file, ID_FILE_PRINT_PREVIEW, "Print Pre&view");
    item(file, ID_FILE_PRINT_SETUP, "P&rint Setup...");
    file->addSeparator();
    item(file, ID_APP_EXIT, "E&xit");

    QMenu* edit = pullDown("&Edit");
    item(edit, ID_EDIT_COPY, "&Copy");
    item(edit, ID_EDIT_PASTE, "&Paste");
    edit->addSeparator();
    item(edit, ID_EDIT_SELECTALL, "Select &All");
    item(edit, ID_EDIT_UNSELECTALL, "&Unselect All");
    // The sub-menu is kept by pointer so Relabel can retitle it without knowing its position.
    m_expandMenu = edit->addMenu(QStringLiteral("E&xpand Table"));
    item(m_expandMenu, ID_EXPAND_TABLE, "&Expand");
    item(m_expandMenu, ID_EXPAND_FACTORY, "&Factory");
    item(m_expandMenu, ID_EXPAND_CONTRACT, "&Contract");
    // Separators count as actions too, so the Edit positions run: Copy 0, Paste 1, separator 2,
    // Select All 3, Unselect All 4, Expand Table 5, Graphic 6, Presets 7.
    item(edit, ID_EDIT_GRAPHIC, "&Graphic");
    m_presetsMenu = edit->addMenu(QStringLiteral("P&resets"));
    item(m_presetsMenu, ID_EDIT_PRESET, "&Preset");
    item(m_presetsMenu, ID_PRESET_SUBMENUS, "&Sub-menus");

    QMenu* mode = pullDown("&Mode");
    item(mode, ID_MODE_EDIT, "&Edit");
    item(mode, ID_MODE_DISPLAY, "&Display");
    item(mode, ID_MODE_ALARM, "&Alarm");

    QMenu* navigate = pullDown("&Navigate");
    item(navigate, ID_NAVIGATE_TOP, "&Top");
    item(navigate, ID_NAVIGATE_BOTTOM, "&Bottom");
    item(navigate, ID_NAVIGATE_PAGEUP, "Page &Up");
    item(navigate, ID_NAVIGATE_PAGEDOWN, "Page &Down");
    item(navigate, ID_NAVIGATE_EXPAND, "&Expand");
    item(navigate, ID_NAVIGATE_CONTRACT, "&Contract");

    QMenu* password = pullDown("&Password");
    item(password, ID_PASSWORD_SETLEVEL, "Set &Level...");
    item(password, ID_PASSWORD_CHANGE, "&Change...");
    item(password, ID_PASSWORD_TASKS, "&Tasks...");
    item(password, ID_PASSWORD_PARAMETER, "&Parameter");
    item(password, ID_PASSWORD_SETSUBMENUS, "Set &sub-menus...");

    QMenu* embedded = pullDown("Em&bedded");
    item(embedded, ID_EMBEDDED_SAVE, "&Save");
    item(embedded, ID_EMBEDDED_RETRIEVE, "&Retrieve");
    item(embedded, ID_EMBEDDED_BOOTSTRAP, "&Bootstrap...");
    item(embedded, ID_EMBEDDED_SETID, "Set &ID...");
    item(embedded, ID_EMBEDDED_VIEW, "&View...");
    item(embedded, ID_EMBEDDED_RESETALARM, "Reset &Alarm");
    item(embedded, ID_EMBEDDED_CONNECT, "&Connect");

    QMenu* options = pullDown("&Options");
    item(options, ID_OPTIONS_PRINT, "&Print...");
    item(options, ID_OPTIONS_PORT, "P&ort...");
    item(options, ID_OPTIONS_BROWSER, "&HTML Browser...");
    item(options, ID_OPTIONS_DEBUG, "&Debug...");
    item(options, ID_OPTIONS_SOUND, "&Sound...");

    QMenu* help = pullDown("&Help");
    item(help, ID_HELP_CONTENTS, "&Contents");
    item(help, ID_APP_ABOUT, "&About...");
}

void CCommandTable::Relabel(const CTextTable& texts) {
    // The order must match the pull-downs pushed in BuildMenuBar. The loop stops at whichever
    // count is smaller, so a shorter bar is only partly retitled.
    static const int kPullDownTexts[kMenuCount] = {kTextMenuFile,     kTextMenuEdit,     kTextMenuMode,
                                                  kTextMenuNavigate, kTextMenuPassword, kTextMenuEmbedded,
                                                  kTextMenuOptions,  kTextMenuHelp};
    for (int i = 0; i < kMenuCount && i < static_cast<int>(m_pullDowns.size()); ++i)
        m_pullDowns[i]->setTitle(kw::ToQString(texts.GetText(kPullDownTexts[i])));
    if (m_expandMenu) m_expandMenu->setTitle(kw::ToQString(texts.GetText(kTextMenuExpandTable)));
    if (m_presetsMenu) m_presetsMenu->setTitle(kw::ToQString(texts.GetText(kTextMenuPresets)));
    // SetText skips ids that have no action yet.
    for (const auto& [id, text] : MenuTextNumbers()) SetText(id, texts.GetText(text));
}

QAction* CCommandTable::Action(unsigned id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Returns null for any position outside the recorded pull-downs, including every position before
// BuildMenuBar runs.
QMenu* CCommandTable::PullDown(int position) const {
    return position >= 0 && position < static_cast<int>(m_pullDowns.size()) ? m_pullDowns[position]
                                                                              : nullptr;
}

// Worked case: SubMenu(MENU_EDIT, 5) gives the Expand Table menu. A plain item or separator at the
// position gives null, as does an out-of-range position.
QMenu* CCommandTable::SubMenu(int pullDown, int position) const {
    QMenu* menu = PullDown(pullDown);
    if (!menu) return nullptr;
    const QList<QAction*> actions = menu->actions();
    if (position < 0 || position >= actions.size()) return nullptr;
    return actions[position]->menu();
}

void CCommandTable::Apply(unsigned id) {
    QAction* action = Action(id);
    // Shown enabled only when the program wants it and a handler exists; both are rechecked on
    // every call.
    if (action) action->setEnabled(m_wantEnabled[id] && HasHandler(id));
}

void CCommandTable::Refresh() {
    // Needed after the application's view of availability changes, since Enable only reapplies one
    // id.
    for (const auto& [id, action] : m_actions) Apply(id);
}

void CCommandTable::Enable(unsigned id, bool on) {
    // A wish for an id with no action is dropped; when Make later creates the action, it starts as
    // wanted regardless.
    if (!Action(id)) return;
    m_wantEnabled[id] = on;
    Apply(id);
}

bool CCommandTable::IsEnabled(unsigned id) const {
    // Reports the program's wish, not the action's shown state, so an unhandled command can answer
    // true while greyed.
    auto it = m_wantEnabled.find(id);
    return it != m_wantEnabled.end() && it->second;
}

void CCommandTable::Check(unsigned id, bool on) {
    QAction* action = Action(id);
    if (!action) return;
    // Checking on makes an action checkable for good; unchecking keeps whatever checkability it
    // had. A never-checked action therefore stays plain after Check(id, false).
    action->setCheckable(on || action->isCheckable());
    action->setChecked(on);
}

bool CCommandTable::IsChecked(unsigned id) const {
    QAction* action = Action(id);
    return action && action->isChecked();
}

void CCommandTable::SetText(unsigned id, const std::string& text) {
    if (QAction* action = Action(id)) action->setText(kw::ToQString(text));
}

std::string CCommandTable::Text(unsigned id) const {
    QAction* action = Action(id);
    // An unknown id gives an empty string.
    return action ? kw::FromQString(action->text()) : std::string();
}

bool CCommandTable::HasHandler(unsigned id) { return HandledCommands().count(id) != 0; }

