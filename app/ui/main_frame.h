// CMainFrame: the program's only top-level window. Lays out its panes (mode
// toolbar, canvas bar, menu tree, grid frame, alarm grid, canvas), applies the
// mode to panes and menus, forwards the navigation and grid keys, receives the
// link's messages addressed to it and asks before closing while connected.
#pragma once

#include "app/canvas/canvas_bar.h"
#include "app/model/parameter.h"
#include "app/ui/commands.h"
#include "platform/core/messages.h"
#include "platform/gui/gdi_types.h"

#include <QMainWindow>
#include <QMargins>
#include <QSize>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CKWkestrelApp;
class CAlarmGrid;
class CGridFrame;
class CMenuTree;
class CModeToolbar;
class CCanvas;
struct CanvasContext;
class CContractConfig;
class CParameter;
struct GraphicEditResult;

// An event for the alarm grid: kind 0 controller alarm, 1 link failed, 2 link restored.
struct AlarmEvent {
    std::uint32_t number = 0;
    std::uint8_t state = 0;
    std::string date;
    std::string time;
    int kind = 0;
};

// The panes' rectangles in a client area of W x H (fixed at creation).
struct FrameLayout {
    static constexpr int kToolbarHeight = 60;
    static constexpr int kButtonWidth = 100;
    static constexpr int kButtonHeight = kToolbarHeight / 3;
    static constexpr int kGridWidth = 280;
    static constexpr int kCanvasBarHeight = kToolbarHeight * 2 / 3;

    int clientWidth = 0;
    int clientHeight = 0;
    int rightWidth = 0;
    int treeWidth = 0;
    int leftWidth = 0;
    kw::CRect toolbar, canvasBar, tree, grid, alarmGrid, canvas;

    // The grid frame's normal rectangle, and widened by `columns` value columns.
    kw::CRect GridNormal() const;
    kw::CRect GridWidened(int columns, int valueWidth) const;
};
FrameLayout ComputeFrameLayout(int clientWidth, int clientHeight);

// The window's size inside its frame (menu bar included) that makes the whole
// window, frame and all, the work area: the window manager's frame margins come
// off the work area. Never below 640 x 400.
QSize FrameInnerSize(const kw::CRect& workArea, const QMargins& frameMargins);

// The margins a window manager draws around a window of the main frame's kind.
// They are known only once such a window is mapped, so a probe of that kind is
// mapped briefly where the frame will stand. None where no window manager draws
// frames (the offscreen platform).
QMargins MeasureFrameMargins(const kw::CRect& workArea);

// The main frame's window flags: a system menu only (no sizing, no minimise or maximise).
inline constexpr Qt::WindowFlags kMainFrameFlags =
    Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// "dd/mm/yy" (DATEFORMAT 2: "mm/dd/yy") and "hh:mm:ss[.t[h]]" of an alarm entry.
std::string AlarmDateText(const std::uint8_t digits[6], int dateFormat);
std::string AlarmTimeText(const std::uint8_t digits[6], std::uint8_t tenths, std::uint8_t hundredths,
                          double timeResolution);

class CMainFrame : public QMainWindow, public kw::MessageTarget, public CommandTarget {
    Q_OBJECT
public:
    // Creates the window with its panes so that the window, with the window
    // manager's `frameMargins` around it, covers `workArea` of the screen.
    CMainFrame(CKWkestrelApp& app, const kw::CRect& workArea, const QMargins& frameMargins = {});
    ~CMainFrame() override;

    kw::HWND Handle() const { return m_hWnd; }
    const FrameLayout& Layout() const { return m_layout; }
    CCommandTable& Commands() { return *m_commands; }
    CGridFrame* GridFrame() const { return m_gridFrame; }
    CMenuTree* Tree() const { return m_menuTree; }
    CModeToolbar* Toolbar() const { return m_toolbar; }
    CCanvasBar* CanvasBar() const { return m_canvasBar; }
    QWidget* CanvasPane() const;
    CCanvas* Canvas() const { return m_canvas; }
    QWidget* AlarmGridPane() const;
    CAlarmGrid* AlarmGrid() const { return m_alarmGrid; }
    CKWkestrelApp& App() { return m_app; }

    // The one change of the mode: the program's mode, the toolbar's buttons, the
    // tree and grid of the mode (back to the plain table), the menus, the right
    // pane and the canvas bar.
    void SetMode(int mode);
    // The one change of the grid's table: -1 plain, 0 preset and limits, 1 factory
    // values, with `valueColumns` beside the normal grid pane (0, 3, or 4 with the
    // access-level column). The grid frame's kind and rectangle, the canvas, the
    // canvas bar's buttons and File/New follow it.
    void SetTableKind(int kind, int valueColumns);
    void OnModeEdit();
    void OnModeDisplay();
    void OnModeAlarm();
    void UpdateConnectMenus(bool connected);
    void ClearAlarmStates();
    void ResetAlarmGrid();
    void ApplyToolTipSetting();
    // The mode toolbar's button `index` (0..10), and the hint of its tool tip (empty: none).
    void OnToolbarButton(int index);
    void ShowHint(const std::string& hint);
    bool ToolTipsEnabled() const { return m_toolTips; }

    // The canvas's side of the grid frame: the operator's choice among the record's
    // graphic types (-1 for none); a graphic of the chosen type added where the
    // mouse is; the graphic edit dialog on the record's element.
    // The canvas's parameters back in the poll list, after a refill of the grid.
    void RequestCanvasValues();
    int ChooseGraphic(CParameter& record);
    void AddGraphic(CParameter& record, int typeIndex);
    GraphicEditResult EditGraphic(CParameter& record, int element, int typeIndex);

    std::string GetTreePath(HTREEITEM item);
    std::string GetSelectedTreePath();
    // The branch commands (Edit/Presets/Sub-menus and Password/Set sub-menus) and
    // their walks, from the selected item of the current tree or its first root.
    void OnPresetSubMenus();
    void OnPasswordSetSubMenus();
    void PresetBranch(HTREEITEM item);
    bool SetBranchLevels(HTREEITEM item, int level);
    // The Warning dialog for one record (message text, item text); true for OK.
    std::function<bool(int messageText, const std::string& itemText)> warningDialog;

    // Link messages.
    void OnParamValue(std::uint32_t number, std::uint32_t raw);
    // The contract's lists are about to be replaced: the records by number and
    // the grid's records go.
    void OnParameterListsChanged();
    void OnAlarmBlock(const std::vector<std::uint8_t>& reply);
    void OnAlarmsDone();
    void OnCommsFailed(kw::WPARAM code, kw::LPARAM lParam);

    // Closing.
    void OnClose();
    void CloseNow();
    bool ClosePending() const { return m_closePending; }

    // The route of a command: grid frame, canvas bar, frame, application.
    bool RouteCommand(unsigned id);
    // A menu item or accelerator the operator triggered.
    void OnMenuCommand(unsigned id);
    bool OnCommand(unsigned id) override;
    // The canvas bar takes commands after the grid frame and before the frame.
    CommandTarget* canvasBarTarget = nullptr;

    // Where alarm-grid events go: the alarm grid unless a test listens instead.
    std::function<void(const AlarmEvent&)> alarmSink;

    kw::HWND m_hReplyWnd = 0;

    kw::LRESULT HandleMessage(kw::Message& message) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Counts the handlers running, so a close asked for inside one waits for its end.
    struct HandlerScope {
        explicit HandlerScope(CMainFrame& f);
        ~HandlerScope();
        CMainFrame& frame;
    };
    void DoClose();
    // The canvas beside the plain table outside Alarm mode, and the bar's buttons to match.
    void ShowCanvasPane();
    void AddAlarmEvent(const AlarmEvent& event);
    // The poll being read has ended: its changes join those waiting for the walk.
    void EndAlarmPoll();
    // Adds every change waiting, oldest first.
    void WalkAlarmChanges();
    // The Display records with that number, in list order (null for none).
    const std::vector<CParameter*>* DisplayRecords(std::uint32_t number);
    bool LinkOnline();
    HTREEITEM BranchStart();

    CKWkestrelApp& m_app;
    FrameLayout m_layout;
    bool m_closePending = false;
    bool m_closeQueued = false;
    bool m_closeNow = false;
    bool m_toolTips = true;
    int m_handlerDepth = 0;
    kw::HWND m_hWnd = 0;
    CCommandTable* m_commands = nullptr;
    // What the canvas reaches outside itself; it outlives the canvas (a child window).
    std::unique_ptr<CanvasContext> m_canvasContext;
    CCanvas* m_canvas = nullptr;
    CAlarmGrid* m_alarmGrid = nullptr;
    CGridFrame* m_gridFrame = nullptr;
    CMenuTree* m_menuTree = nullptr;
    CModeToolbar* m_toolbar = nullptr;
    CCanvasBar* m_canvasBar = nullptr;
    // Display records by number. The records live in a deque and never move while
    // their list only grows, so the index holds while the list keeps its size and
    // no load has started since it was built.
    std::unordered_map<std::uint32_t, std::vector<CParameter*>> m_displayByNumber;
    int m_displayIndexedSize = -1;
    // Every change the controller reported is an event of its own, however often
    // the alarm changes again before the walk comes to it: those of the poll being
    // read, as they came, and those of ended polls, waiting for the walk.
    std::vector<AlarmEvent> m_alarmPoll;
    std::deque<AlarmEvent> m_alarmChanges;
    bool m_alarmWalking = false;
};
