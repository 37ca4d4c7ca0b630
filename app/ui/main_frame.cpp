/*
 * Lays out a fixed-size main window over the screen's work area: toolbar, menu tree and parameter
 * grid on the left, canvas or alarm grid on the right and the canvas bar along the bottom. It
 * switches menus for the Edit, Display and Alarm modes and for the link state, and turns the
 * link's messages into grid, canvas and alarm updates. The toolbar, menu, message and close
 * handlers run inside a HandlerScope; a close asked for while one is on the stack is queued until
 * the outermost one returns. Alarm changes from a poll gather in m_alarmPoll, EndAlarmPoll sorts
 * them into m_alarmChanges, and WalkAlarmChanges applies them to the grid, the alarm list and the
 * global state map. Commands go to the grid frame, the canvas bar, the frame and then the
 * application.
 */
#include "app/ui/main_frame.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/canvas_context.h"
#include "app/link/link_messages.h"
#include "app/link/protocol.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/parameter_grid.h"
#include "app/ui/value_edit_dialogs.h"
#include "app/ui_base/drop_button.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

using kw::CRect;

namespace {
// How long LinkOnline and OnClose wait for the link's queue mutex; after that they act as if the
// link were busy.
constexpr std::chrono::milliseconds kMutexWait{2000};
// The failure code that, paired with COMMS_FAILED_WRONG_ECHO, makes OnCommsFailed report a
// keep-alive failure instead of a general one.
constexpr int kKeepAliveCode = 12;
// Toolbar button indices outside the mode buttons, checked by OnToolbarButton.
constexpr int kToolbarResetAlarms = 9;
constexpr int kToolbarResetList = 10;
constexpr int kToolbarGraphic = 8;

// The operator's choice among the record's graphic types; -1 for none (Cancel, or
// OK without a valid selection).
int ChooseGraphicType(CanvasContext& context, CParameter& record, QWidget* parent) {
    // The dialog reads the record's graphic types through the canvas context.
    CSelectGraphicDlg dlg(context, &record, parent);
    if (dlg.DoModal() != kw::IDOK) return -1;
    // A record with no graphic type list counts as zero types, so every choice for it becomes -1.
    const int count = record.m_graphicTypes ? static_cast<int>(record.m_graphicTypes->size()) : 0;
    // For example, with 3 types a choice of 3, or of -1, returns -1.
    return dlg.m_chosen >= 0 && dlg.m_chosen < count ? dlg.m_chosen : -1;
}
} // namespace

// ---------------------------------------------------------------- layout

FrameLayout ComputeFrameLayout(int w, int h) {
    // The right half is rightWidth = w / 2, and the left part takes the rest, so an odd width
    // gives the extra pixel to the left: w = 1001 gives rightWidth 500 and leftWidth 501, of which
    // the grid takes kGridWidth and the tree the remainder.
    FrameLayout l;
    l.clientWidth = w;
    l.clientHeight = h;
    l.rightWidth = w / 2;
    l.treeWidth = w - l.rightWidth - FrameLayout::kGridWidth;
    l.leftWidth = l.treeWidth + FrameLayout::kGridWidth;
    const int bar = FrameLayout::kCanvasBarHeight;
    l.toolbar = CRect(0, 0, l.leftWidth, FrameLayout::kToolbarHeight);
    // The canvas bar spans the full width at the bottom; the tree and grid sit below the toolbar,
    // and the canvas and alarm grid share one right-hand rectangle.
    l.canvasBar = CRect(0, h - bar, w, h);
    l.tree = CRect(0, FrameLayout::kToolbarHeight, l.treeWidth, h - bar);
    l.grid = CRect(l.treeWidth, FrameLayout::kToolbarHeight, l.leftWidth, h - bar);
    l.alarmGrid = CRect(l.leftWidth, 0, w, h - bar);
    l.canvas = CRect(l.leftWidth, 0, w, h - bar);
    return l;
}

QSize FrameInnerSize(const CRect& workArea, const QMargins& frameMargins) {
    // Floors of 640 by 400 keep the client usable on a small work area: a 600-wide area with
    // 2-pixel side margins still gives 640.
    return {std::max(640, workArea.Width() - frameMargins.left() - frameMargins.right()),
            std::max(400, workArea.Height() - frameMargins.top() - frameMargins.bottom())};
}

QMargins MeasureFrameMargins(const CRect& workArea) {
    const QString platform = QGuiApplication::platformName();
    // Platforms without a window manager draw no frame: nothing to wait for.
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland")) return {};
    // The probe uses the main frame's flags and title so that the window manager decorates it the
    // same way.
    QWidget probe(nullptr, kMainFrameFlags);
    probe.setWindowTitle(QString::fromLatin1(CKWkestrelApp::kFrameTitle));
    probe.setGeometry(workArea.left, workArea.top, 200, 100);
    probe.show();
    // The window manager reports its frame some time after the window is mapped;
    // a manager that draws none never does, so the wait is bounded.
    QElapsedTimer waited;
    waited.start();
    // Polls events in slices of up to 20 ms until the frame geometry differs from the client
    // geometry or 750 ms have passed.
    while (waited.elapsed() < 750 && probe.frameGeometry() == probe.geometry())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QRect frame = probe.frameGeometry(), inner = probe.geometry();
    probe.hide();
    // Each margin is the gap between frame and client on that side, clamped at 0.
    return {std::max(0, inner.left() - frame.left()), std::max(0, inner.top() - frame.top()),
            std::max(0, frame.right() - inner.right()), std::max(0, frame.bottom() - inner.bottom())};
}

CRect FrameLayout::GridNormal() const {
    // The normal grid's bottom edge sits kToolbarHeight * 2 / 3 (multiplied first, then divided
    // with truncation) above the client bottom, not at the canvas bar.
    return CRect(treeWidth, kToolbarHeight, leftWidth, clientHeight - kToolbarHeight * 2 / 3);
}

CRect FrameLayout::GridWidened(int columns, int valueWidth) const {
    CRect r = GridNormal();
    // Only the right edge moves, by one value width per column: 2 columns of width 80 make the
    // grid 160 wider, into the right-hand area.
    r.right += columns * valueWidth;
    return r;
}

// ---------------------------------------------------------------- alarm texts

std::string AlarmDateText(const std::uint8_t d[6], int dateFormat) {
    // Each byte becomes one character by adding '0', so the bytes are expected to be single
    // digits.
    auto pair = [&](int i) {
        return std::string{static_cast<char>(d[i] + '0'), static_cast<char>(d[i + 1] + '0')};
    };
    std::string first = pair(0), second = pair(2);
    // Date bytes {1,2,0,5,2,4} give "12/05/24" normally and "05/12/24" with date format 2, which
    // swaps the first two pairs.
    if (dateFormat == 2) std::swap(first, second);
    return first + "/" + second + "/" + pair(4);
}

std::string AlarmTimeText(const std::uint8_t t[6], std::uint8_t tenths, std::uint8_t hundredths,
                          double timeResolution) {
    auto digit = [](std::uint8_t v) { return static_cast<char>(v + '0'); };
    // The six time bytes become "hh:mm:ss", e.g. {1,2,3,4,5,6} gives "12:34:56".
    std::string text{digit(t[0]), digit(t[1]), ':', digit(t[2]), digit(t[3]), ':', digit(t[4]), digit(t[5])};
    // A resolution of 0.5 adds tenths ("12:34:56.7"), 0.01 adds tenths and hundredths
    // ("12:34:56.78"), and 1.0 or more adds nothing.
    if (timeResolution < 1.0) {
        text += '.';
        text += digit(tenths);
        if (timeResolution < 0.1) text += digit(hundredths);
    }
    return text;
}

// ---------------------------------------------------------------- frame

CMainFrame::HandlerScope::HandlerScope(CMainFrame& f) : frame(f) { ++frame.m_handlerDepth; }

// Only the outermost scope to close runs a queued close, and it clears the queue flag first so the
// close is scheduled once.
CMainFrame::HandlerScope::~HandlerScope() {
    if (--frame.m_handlerDepth == 0 && frame.m_closeQueued) {
        frame.m_closeQueued = false;
        // After the handler's own stack is gone.
        QTimer::singleShot(0, &frame, [f = &frame] { f->DoClose(); });
    }
}

CMainFrame::CMainFrame(CKWkestrelApp& app, const CRect& workArea, const QMargins& frameMargins)
    : QMainWindow(nullptr), m_app(app) {
    setWindowTitle(QString::fromLatin1(CKWkestrelApp::kFrameTitle));
    setObjectName(QStringLiteral("MainFrame"));
    setWindowFlags(kMainFrameFlags);

    // The menu bar is built before sizing because its height comes off the client height.
    m_commands = new CCommandTable(*this);
    m_commands->BuildMenuBar(menuBar());

    // The frame, not the client, is the work area: the window manager's title bar
    // and borders come off it, so nothing of the window lies off the screen.
    const int menuHeight = menuBar()->sizeHint().height();
    const QSize inner = FrameInnerSize(workArea, frameMargins);
    const int w = inner.width();
    // The client height excludes the menu bar; the layout is computed for the client alone.
    const int h = inner.height() - menuHeight;
    m_layout = ComputeFrameLayout(w, h);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(w, h);
    setCentralWidget(client);

    auto place = [](QWidget* pane, const CRect& r) { pane->setGeometry(r.left, r.top, r.Width(), r.Height()); };

    m_toolbar = new CModeToolbar(client, *this, m_layout.toolbar.Width(), m_layout.toolbar.Height(),
                                 FrameLayout::kButtonWidth, FrameLayout::kButtonHeight);
    place(m_toolbar, m_layout.toolbar);
    // The context gives the canvas what it needs from the frame: registering a reply window with
    // the link, reporting link failures, whether a table is expanded, enabling File/New, the
    // contract identity pair and editing a graphic through the grid frame.
    m_canvasContext = std::make_unique<CanvasContext>(
        app.m_config, app.m_comms,
        [this](kw::HWND hwnd) {
            // The window is remembered and registered with the link as the place for replies.
            m_hReplyWnd = hwnd;
            m_app.m_comms.SetReplyWindow(hwnd);
        },
        [this](kw::WPARAM code, kw::LPARAM lParam) { OnCommsFailed(code, lParam); },
        // The bar sets out its buttons before the grid frame exists: no table is expanded then.
        [this] { return m_gridFrame && m_gridFrame->IsExpanded(); },
        [this](bool on) { m_commands->Enable(ID_FILE_NEW, on); },
        [this] { return std::make_pair(m_app.m_config.m_identity[2], m_app.m_config.m_identity[3]); },
        [this] { m_gridFrame->OnEditGraphic(); });
    // The canvas comes before its bar because the bar is built around it.
    m_canvas = new CCanvas(*m_canvasContext, client);
    place(m_canvas, m_layout.canvas);
    m_canvasBar = new CCanvasBar(client, *m_canvas, m_layout.leftWidth);
    place(m_canvasBar, m_layout.canvasBar);
    m_canvasBar->Layout();
    // Kept for RouteCommand, which offers commands to the bar second.
    canvasBarTarget = m_canvasBar;
    // The grid frame comes first because the menu tree is built around it; both are placed before
    // their Create calls.
    m_gridFrame = new CGridFrame(client, *this, app.m_comms, app.m_config);
    m_menuTree = new CMenuTree(client, *this, *m_gridFrame, app.m_config);
    place(m_menuTree, m_layout.tree);
    place(m_gridFrame, m_layout.grid);
    m_gridFrame->Create();
    m_menuTree->Create();
    // Raised in this order, so later ones lie above earlier ones where panes overlap.
    m_toolbar->raise();
    m_canvasBar->raise();
    m_menuTree->raise();
    m_gridFrame->raise();
    // The alarm grid is built around the parameter grid held by the grid frame.
    m_alarmGrid = new CAlarmGrid(client, app.m_config, m_gridFrame->Grid());
    place(m_alarmGrid, m_layout.alarmGrid);
    m_alarmGrid->Setup(m_layout.alarmGrid.left, m_layout.alarmGrid.top, m_layout.alarmGrid.right,
                       m_layout.alarmGrid.bottom);
    // Hidden until Alarm mode, where SetMode shows and raises it.
    m_alarmGrid->hide();
    // AddAlarmEvent sends every alarm event through this sink to the alarm grid.
    alarmSink = [this](const AlarmEvent& event) { m_alarmGrid->AddAlarm(event); };
    m_canvas->show();

    // True only when the operator presses OK; PresetBranch asks through this.
    warningDialog = [this](int messageText, const std::string& itemText) {
        CWarningDlg dlg(this);
        dlg.m_message = TextTable().GetText(messageText);
        dlg.m_itemText = itemText;
        return dlg.DoModal() == kw::IDOK;
    };

    // The registered handle is where the link sends its messages to the frame.
    m_hWnd = kw::RegisterWindow(this);
    app.m_comms.SetMainFrame(m_hWnd);

    // The window is fixed at the computed client size plus the menu bar, so it cannot be resized.
    setFixedSize(w, h + menuHeight);
    // A window's position is that of its frame.
    move(workArea.left, workArea.top);

    // The frame starts disconnected and in Display mode.
    UpdateConnectMenus(false);
    SetUiMode(UiMode::Display);
}

CMainFrame::~CMainFrame() {
    // Destroying the frame closes the link.
    m_app.m_comms.Close();
    // The link's frame handle is cleared only when it still names this frame.
    if (m_app.m_comms.MainFrame() == m_hWnd) m_app.m_comms.SetMainFrame(0);
    kw::UnregisterWindow(m_hWnd);
    // The canvas and its graphic windows use the canvas context to the last; the
    // frame's own children would otherwise go after its members.
    delete m_canvas;
    // Cleared so that anything reached while the frame's remaining children are destroyed finds no
    // canvas.
    m_canvas = nullptr;
}

QWidget* CMainFrame::CanvasPane() const { return m_canvas; }

void CMainFrame::RequestCanvasValues() {
    // The canvas goes before the other panes when the frame is torn down.
    if (m_canvas) m_canvas->RequestParameterValues();
}

void CMainFrame::ShowCanvasPane() {
    // The canvas shows only outside Alarm mode and while no table is expanded.
    m_canvas->setVisible(CurrentUiMode() != UiMode::Alarm && !m_gridFrame->IsExpanded());
    m_canvasBar->UpdateCanvasButtons();
}

void CMainFrame::SetTableKind(int kind, int valueColumns) {
    m_gridFrame->m_table = kind;
    // A positive column count widens the grid by that many value columns; 0 or less restores the
    // normal grid.
    m_gridFrame->PlaceAt(valueColumns > 0 ? m_layout.GridWidened(valueColumns, m_gridFrame->Grid().ValueWidth())
                                          : m_layout.GridNormal());
    ShowCanvasPane();
}

int CMainFrame::ChooseGraphic(CParameter& record) { return ChooseGraphicType(*m_canvasContext, record, this); }

// typeIndex indexes m_graphicTypes unchecked here, so it must be a valid index such as a
// non-negative result of ChooseGraphic.
void CMainFrame::AddGraphic(CParameter& record, int typeIndex) {
    // The graphic's top-left corner goes where the mouse is, as for a drop.
    m_canvas->AddGraphic((*record.m_graphicTypes)[static_cast<size_t>(typeIndex)], QCursor::pos(), &record);
}

GraphicEditResult CMainFrame::EditGraphic(CParameter& record, int element, int typeIndex) {
    CGraphicEditDlg dlg(*m_canvasContext, this);
    dlg.m_elementIndex = element;
    dlg.m_graphicTypeIndex = typeIndex;
    dlg.m_editedRecords = {&record};
    GraphicEditResult result;
    // The edited records are returned whether or not the dialog was cancelled.
    result.cancelled = dlg.DoModal() != kw::IDOK;
    result.edited = dlg.m_editedRecords;
    return result;
}
QWidget* CMainFrame::AlarmGridPane() const { return m_alarmGrid; }

bool CMainFrame::LinkOnline() {
    CLinkLock lock(m_app.m_comms.QueueMutex(), kMutexWait);
    // False when the mutex is not obtained within 2 s, so a busy link leaves the online-only menus
    // disabled.
    return lock && (m_app.m_comms.GetFlags() & LINK_ONLINE) != 0;
}

void CMainFrame::OnToolbarButton(int index) {
    HandlerScope scope(*this);
    // The mode buttons' indices are the mode values themselves; indices 3 to 8 map to grid
    // commands below.
    if (index >= UI_EDIT && index <= UI_ALARM) {
        SetMode(index);
    } else if (index == kToolbarResetAlarms) {
        m_app.OnEmbeddedResetAlarm();
    } else if (index == kToolbarResetList) {
        m_app.ResetAlarmList();
    } else if (m_gridFrame) {
        // Save, Retrieve, Preset, Select All, Unselect All and Graphic repeat the grid frame's commands.
        static constexpr unsigned kGridButtons[] = {ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EDIT_PRESET,
                                                    ID_EDIT_SELECTALL, ID_EDIT_UNSELECTALL, ID_EDIT_GRAPHIC};
        // Index 3 gives Save and index 8 gives Graphic; for example, index 5 sends ID_EDIT_PRESET.
        if (index >= 3 && index <= 8) m_gridFrame->OnEditCommand(kGridButtons[index - 3]);
    }
}

void CMainFrame::OnMenuCommand(unsigned id) {
    HandlerScope scope(*this);
    RouteCommand(id);
}

void CMainFrame::ShowHint(const std::string& hint) { m_canvasBar->SetHintText(hint); }

void CMainFrame::SetMode(int m) {
    // Values outside Edit to Alarm are ignored without any change.
    if (m < UI_EDIT || m > UI_ALARM) return;
    CCommandTable& c = *m_commands;
    SetUiMode(static_cast<UiMode>(m));
    m_toolbar->ShowModeButtons(m);
    m_menuTree->SetMode(m);
    // Every mode check is cleared and every mode-dependent item disabled, so each case below
    // enables only its own.
    for (unsigned id : {ID_MODE_EDIT, ID_MODE_DISPLAY, ID_MODE_ALARM}) c.Check(id, false);
    for (unsigned id : {ID_PASSWORD_PARAMETER, ID_PASSWORD_SETSUBMENUS, ID_EDIT_COPY, ID_EDIT_PASTE,
                        ID_EDIT_SELECTALL, ID_EDIT_UNSELECTALL, ID_EDIT_GRAPHIC, ID_EDIT_PRESET,
                        ID_PRESET_SUBMENUS, ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID,
                        ID_EXPAND_TABLE, ID_EXPAND_FACTORY, ID_EXPAND_CONTRACT, ID_FILE_NEW,
                        ID_FILE_SAVE, ID_FILE_OPEN})
        c.Enable(id, false);
    switch (m) {
    case UI_EDIT: {
        m_alarmGrid->hide();
        c.Enable(ID_FILE_NEW, true);
        c.SetText(ID_FILE_SAVE, TextTable().GetText(kTextMenuSaveParameters));
        c.Enable(ID_FILE_SAVE, true);
        c.SetText(ID_FILE_OPEN, TextTable().GetText(kTextMenuOpenParameters));
        c.Check(ID_MODE_EDIT, true);
        for (unsigned id : {ID_EXPAND_TABLE, ID_EXPAND_FACTORY, ID_EXPAND_CONTRACT, ID_EDIT_COPY,
                            ID_EDIT_PASTE, ID_EDIT_SELECTALL, ID_EDIT_UNSELECTALL, ID_EDIT_GRAPHIC,
                            ID_EDIT_PRESET, ID_PRESET_SUBMENUS})
            c.Enable(id, true);
        // The link-dependent Edit items need the link online, which LinkOnline checks under the
        // queue mutex.
        if (LinkOnline()) {
            for (unsigned id : {ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID,
                                ID_PASSWORD_PARAMETER, ID_FILE_OPEN})
                c.Enable(id, true);
            // Setting sub-menu levels additionally needs a current level above 0.
            if (Settings().m_currentLevel > 0) c.Enable(ID_PASSWORD_SETSUBMENUS, true);
        }
        break;
    }
    case UI_DISPLAY:
        m_alarmGrid->hide();
        c.Enable(ID_FILE_NEW, true);
        c.SetText(ID_FILE_OPEN, TextTable().GetText(kTextMenuOpenCanvas));
        c.Enable(ID_FILE_OPEN, true);
        c.SetText(ID_FILE_SAVE, TextTable().GetText(kTextMenuSaveCanvas));
        c.Enable(ID_FILE_SAVE, true);
        c.Check(ID_MODE_DISPLAY, true);
        c.Enable(ID_EDIT_GRAPHIC, true);
        break;
    // Alarm mode leaves every File item disabled and puts the alarm grid on top of the right-hand
    // area.
    case UI_ALARM:
        c.Check(ID_MODE_ALARM, true);
        m_alarmGrid->show();
        m_alarmGrid->raise();
        break;
    default:
        break;
    }
    // The canvas hides in Alarm mode (and beside an expanded table, which the
    // mode's layout has just ended); the bar's buttons and File/New follow.
    ShowCanvasPane();
    menuBar()->update();
}

void CMainFrame::OnModeEdit() {
    kw::Log(DBG_COMMANDS, "Mode .. Edit menu");
    SetMode(UI_EDIT);
}

void CMainFrame::OnModeDisplay() {
    kw::Log(DBG_COMMANDS, "Mode .. Display menu");
    SetMode(UI_DISPLAY);
}

void CMainFrame::OnModeAlarm() {
    kw::Log(DBG_COMMANDS, "Mode .. Alarm menu");
    SetMode(UI_ALARM);
}

void CMainFrame::UpdateConnectMenus(bool connected) {
    CCommandTable& c = *m_commands;
    // The level is read once; Password/Change, Password/Tasks and Set Sub-menus all need level 1
    // or above.
    const int level = Settings().m_currentLevel;
    if (connected) {
        c.SetText(ID_EMBEDDED_CONNECT, TextTable().GetText(kTextDisconnect));
        // Reconnecting after a link failure adds one kind-2 event to the alarm list; the flag is
        // cleared so it appears once.
        if (m_app.m_commsFailedEarlier) {
            m_app.m_commsFailedEarlier = false;
            AlarmEvent restored;
            restored.kind = 2;
            AddAlarmEvent(restored);
        }
        // Password/Tasks ends up following the level: the next call but one disables it at level
        // 0.
        c.Enable(ID_PASSWORD_TASKS, true);
        c.Enable(ID_PASSWORD_CHANGE, level >= 1);
        c.Enable(ID_PASSWORD_TASKS, level >= 1);
        c.Enable(ID_EMBEDDED_VIEW, true);
        c.Enable(ID_EMBEDDED_RESETALARM, true);
        if (CurrentUiMode() == UiMode::Edit) {
            c.SetText(ID_FILE_OPEN, TextTable().GetText(kTextMenuOpenParameters));
            c.Enable(ID_FILE_OPEN, true);
            for (unsigned id : {ID_PASSWORD_PARAMETER, ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE, ID_EMBEDDED_SETID})
                c.Enable(id, true);
            c.Enable(ID_PASSWORD_SETSUBMENUS, level >= 1);
        }
    } else {
        c.SetText(ID_EMBEDDED_CONNECT, TextTable().GetText(kTextConnect));
        for (unsigned id : {ID_PASSWORD_TASKS, ID_PASSWORD_PARAMETER, ID_PASSWORD_CHANGE,
                            ID_PASSWORD_SETSUBMENUS, ID_EMBEDDED_SAVE, ID_EMBEDDED_RETRIEVE,
                            ID_EMBEDDED_SETID, ID_EMBEDDED_VIEW, ID_EMBEDDED_RESETALARM})
            c.Enable(id, false);
        // Disconnected, File/Open goes off only in Edit mode; Display mode keeps opening canvases.
        if (CurrentUiMode() == UiMode::Edit) c.Enable(ID_FILE_OPEN, false);
        // Disconnecting also flushes pending alarm changes and zeroes every stored alarm state.
        ClearAlarmStates();
    }
    menuBar()->update();
}

void CMainFrame::ClearAlarmStates() {
    // What the controller reported before the link went is still its event.
    EndAlarmPoll();
    WalkAlarmChanges();
    // Runs after the walk, so the flushed changes are shown before every state and change flag
    // returns to 0.
    for (auto& [number, state] : g_alarmStateMap) {
        state.m_state = 0;
        state.m_changed = 0;
    }
}

void CMainFrame::ResetAlarmGrid() {
    // The same rectangle as the layout's alarm grid: right-hand area from the top down to the
    // canvas bar.
    const CRect r(m_layout.leftWidth, 0, m_layout.clientWidth, m_layout.clientHeight - FrameLayout::kCanvasBarHeight);
    m_alarmGrid->setGeometry(r.left, r.top, r.Width(), r.Height());
    // Setup is run again over the same rectangle, and the grid is shown in whatever mode is
    // active.
    m_alarmGrid->Setup(r.left, r.top, r.right, r.bottom);
    m_alarmGrid->show();
}

void CMainFrame::ApplyToolTipSetting() { m_toolTips = m_app.m_config.m_toolTips != 0; }

void CMainFrame::AddAlarmEvent(const AlarmEvent& event) {
    // The sink is the constructor's lambda, which adds the event to the alarm grid.
    alarmSink(event);
}

// ---------------------------------------------------------------- tree paths and branches

std::string CMainFrame::GetTreePath(HTREEITEM item) {
    if (!item) return {};
    // Built root first with " \" before each item's text: a root "A" with child "B" gives " \A
    // \B"; a null item gives an empty string.
    return GetTreePath(m_menuTree->GetParentItem(item)) + " \\" + m_menuTree->GetItemText(item);
}

std::string CMainFrame::GetSelectedTreePath() {
    HTREEITEM item = m_menuTree->GetSelectedItem(CurrentModeIndex());
    // With nothing selected the whole tree of the current mode is used.
    if (!item) item = m_menuTree->GetRootItem(CurrentModeIndex());
    return GetTreePath(item);
}

void CMainFrame::PresetBranch(HTREEITEM item) {
    if (!item) return;
    // Children are visited before this item, depth first, and then the Edit records in this item's
    // branch.
    for (HTREEITEM child = m_menuTree->GetChildItem(item); child; child = m_menuTree->GetNextSiblingItem(child))
        PresetBranch(child);
    for (CParameter& record : m_app.m_config.m_parameters[LIST_EDIT]) {
        if (!record.IsInBranch(item)) continue;
        // The same rights as a single edit of the value: level and task table.
        if (const char* refusal = m_gridFrame->MarkRefusal(record, VE_CURRENT)) {
            kw::Log(DBG_GRID, std::string("Preset Sub-menu - inhibited by ") + refusal);
            continue;
        }
        // A record both CRITICAL and RUN is asked about twice, as a single edit asks.
        const std::string itemText = GetTreePath(item) + "\\" + record.m_name;
        auto confirmed = [&](int message) {
            // The warning sound plays for as long as the question is open and stops when it is
            // answered.
            m_app.m_config.PlaySoundSlot(SOUND_WARNING);
            const bool ok = warningDialog(message, itemText);
            m_app.m_config.StopSound();
            return ok;
        };
        // Declining either warning leaves that record unchanged.
        if ((record.m_typeFlags & PARAM_CRITICAL) && !confirmed(kTextCriticalWarning)) continue;
        if ((record.m_typeFlags & PARAM_RUN) && !confirmed(kTextRunTimeWarning)) continue;
        // The current value is marked changed and takes the preset value.
        record.m_changeMark[VE_CURRENT] = MARK_CHANGED;
        record.CopyValue(VE_CURRENT, VE_PRESET);
    }
}

HTREEITEM CMainFrame::BranchStart() {
    HTREEITEM item = m_menuTree->GetSelectedItem(CurrentModeIndex());
    return item ? item : m_menuTree->GetRootItem(CurrentModeIndex());
}

void CMainFrame::OnPresetSubMenus() {
    kw::Log(DBG_COMMANDS, "Edit .. Preset .. Sub-menus menu");
    // Nothing is preset unless the operator confirms with OK.
    if (kw::AfxMessageBox(TextTable().GetText(kTextPresetBranchAsk), kw::MB_OKCANCEL) != kw::IDOK) return;
    PresetBranch(BranchStart());
    // The preset values go to the controller through the grid frame's Save.
    m_gridFrame->OnEmbeddedSave();
}

void CMainFrame::OnPasswordSetSubMenus() {
    kw::Log(DBG_COMMANDS, "Passwords .. Set sub-menus");
    if (kw::AfxMessageBox(TextTable().GetText(kTextSetLevelsAsk), kw::MB_OKCANCEL) != kw::IDOK) {
        kw::Log(DBG_COMMANDS, "Passwords .. Set sub-menus.  User failed to confirm. No Action");
        return;
    }
    // A negative level means the operator cancelled the choice.
    const int level = ChooseBranchLevel(this, Settings().m_currentLevel);
    if (level < 0) return;
    // True when at least one record kept its level; the operator is told once for the whole
    // branch.
    if (SetBranchLevels(BranchStart(), level)) {
        kw::Log(DBG_COMMANDS, "Passwords .. Set sub-menus.  Passwords higher than current level could not be changed");
        kw::AfxMessageBox(TextTable().GetText(kTextLevelsKept), kw::MB_OK);
    }
    m_gridFrame->OnEmbeddedSave();
}

bool CMainFrame::SetBranchLevels(HTREEITEM item, int level) {
    if (!item) return false;
    bool keptAny = false;
    for (HTREEITEM child = m_menuTree->GetChildItem(item); child; child = m_menuTree->GetNextSiblingItem(child))
        keptAny = SetBranchLevels(child, level) || keptAny;
    for (CParameter& record : m_app.m_config.m_parameters[LIST_EDIT]) {
        if (!record.IsInBranch(item)) continue;
        // A record that needs more than the current level keeps its level and counts as kept.
        if (Settings().m_currentLevel < CGridFrame::NeededLevel(record)) {
            keptAny = true;
            continue;
        }
        // The same rights as a single edit of the record's level.
        if (const char* refusal = m_gridFrame->LevelEditRefusal(record)) {
            kw::Log(DBG_GRID, std::string("Passwords .. Set sub-menus - inhibited by ") + refusal);
            keptAny = true;
            continue;
        }
        // The new level is set and the access mark set to changed for the save that follows.
        record.m_accessLevel = level;
        record.m_changeMark[kAccessMark] = MARK_CHANGED;
    }
    return keptAny;
}

// ---------------------------------------------------------------- link messages

void CMainFrame::OnParameterListsChanged() {
    // Empties the number index; -1 matches no list size, so the next lookup rebuilds it.
    m_displayByNumber.clear();
    m_displayIndexedSize = -1;
    // A value or click that arrives while the load waits for the operator must
    // not reach a record of the old lists through the grid's rows.
    m_gridFrame->ForgetRecords();
}

const std::vector<CParameter*>* CMainFrame::DisplayRecords(std::uint32_t number) {
    CParameterList& list = m_app.m_config.m_parameters[LIST_DISPLAY];
    // The index is rebuilt whenever the Display list's size differs from the size it was built at;
    // one number can map to several records.
    if (m_displayIndexedSize != list.GetSize()) {
        m_displayByNumber.clear();
        for (CParameter& record : list) m_displayByNumber[record.m_number].push_back(&record);
        m_displayIndexedSize = list.GetSize();
    }
    const auto found = m_displayByNumber.find(number);
    // Null when no Display record has this number.
    return found == m_displayByNumber.end() ? nullptr : &found->second;
}

void CMainFrame::OnParamValue(std::uint32_t number, std::uint32_t raw) {
    const std::vector<CParameter*>* records = DisplayRecords(number);
    if (!records) return;
    // The rows' cells are painted together and at once, not with the window's next frame.
    CParameterGrid& grid = m_gridFrame->Grid();
    // LockUpdate's result tells whether the grid was already locked; if so, whoever locked it also
    // unlocks and paints.
    const bool locked = grid.LockUpdate(true);
    for (CParameter* record : *records) {
        record->SetRawValue(VE_CURRENT, raw);
        m_gridFrame->RefreshParameter(record);
        m_canvas->ParameterUpdate(*record);
    }
    if (locked) return;
    grid.UnlockAndPaint();
}

void CMainFrame::OnAlarmBlock(const std::vector<std::uint8_t>& reply) {
    // The copy is the whole reply: status byte first, check value last.
    if (reply.size() < 1 + wire::kCheckSize) return;
    // The payload is the reply without its leading status byte and trailing check value.
    const std::span<const std::uint8_t> payload(reply.data() + 1, reply.size() - 1 - wire::kCheckSize);
    for (const AlarmBlockEntry& entry : wire::ParseAlarmBlock(payload)) {
        CAlarmState state;
        state.m_state = entry.state;
        state.m_date = AlarmDateText(entry.date.data(), m_app.m_config.m_dateFormat);
        state.m_time = AlarmTimeText(entry.time.data(), entry.tenths, entry.hundredths,
                                     m_app.m_config.m_timeResolution);
        // A controller may report its whole list at every poll: an entry as it is
        // already stored is no change, and must not add the same event again.
        if (const CAlarmState* stored = g_alarmStateMap.Find(entry.number);
            stored && stored->m_state == state.m_state && stored->m_date == state.m_date &&
            stored->m_time == state.m_time)
            continue;
        // A new or different entry is stored as changed and queued as an event for the walk.
        state.m_changed = 1;
        g_alarmStateMap.SetAt(entry.number, state);
        AlarmEvent event;
        event.number = entry.number;
        event.state = state.m_state;
        event.date = state.m_date;
        event.time = state.m_time;
        // Events stay in arrival order here until EndAlarmPoll sorts the poll.
        m_alarmPoll.push_back(std::move(event));
    }
}

void CMainFrame::OnAlarmsDone() {
    EndAlarmPoll();
    WalkAlarmChanges();
    // The banner gets the highest state over all stored alarms, or 0 when none is stored.
    std::uint8_t highest = 0;
    for (auto& [number, state] : g_alarmStateMap) highest = std::max(highest, state.m_state);
    if (m_app.m_alarmBanner) m_app.m_alarmBanner->SetAlarmState(highest);
}

void CMainFrame::EndAlarmPoll() {
    // A poll's changes in ascending alarm number, so grid, log and printer agree
    // whatever order the controller's list is in; polls stay in the order they came.
    std::stable_sort(m_alarmPoll.begin(), m_alarmPoll.end(),
                     [](const AlarmEvent& a, const AlarmEvent& b) { return a.number < b.number; });
    // The sorted poll goes after the changes of earlier polls still waiting.
    for (AlarmEvent& event : m_alarmPoll) m_alarmChanges.push_back(std::move(event));
    m_alarmPoll.clear();
}

void CMainFrame::WalkAlarmChanges() {
    // A walk already running takes what is added meanwhile.
    if (m_alarmWalking) return;
    // The Done guard clears the flag however the loop ends, including by an exception.
    m_alarmWalking = true;
    struct Done {
        bool& walking;
        ~Done() { walking = false; }
    } done{m_alarmWalking};
    while (!m_alarmChanges.empty()) {
        // The event is copied out and popped before it is used, since the calls below may add more
        // changes to the queue.
        const AlarmEvent event = std::move(m_alarmChanges.front());
        m_alarmChanges.pop_front();
        // The stored state no longer counts as changed once its event has been applied.
        if (CAlarmState* state = g_alarmStateMap.Find(event.number)) state->m_changed = 0;
        m_gridFrame->UpdateAlarmRow(event.number, event.state);
        AddAlarmEvent(event);
    }
}

void CMainFrame::OnCommsFailed(kw::WPARAM code, kw::LPARAM why) {
    HandlerScope scope(*this);
    // The changes received before the failure come before it.
    EndAlarmPoll();
    WalkAlarmChanges();
    AlarmEvent failed;
    // Kind 1 marks the link failure in the alarm list, as kind 2 marks the link restored.
    failed.kind = 1;
    AddAlarmEvent(failed);
    // A keep-alive that got no answer at all is a failed communication like any other.
    const bool wrongEcho = code == kKeepAliveCode && why == COMMS_FAILED_WRONG_ECHO;
    kw::Log(DBG_EXCHANGE, wrongEcho ? "Comms failed rolling bit" : "Comms failed");
    // Any close OnDisconnected starts here is only queued, because this handler's scope is still
    // open.
    m_app.OnDisconnected();
    m_app.m_config.PlaySoundSlot(SOUND_COMMSFAIL);
    kw::AfxMessageBox(TextTable().GetText(wrongEcho ? kTextKeepAliveFailed : kTextCommsFailed), kw::MB_OK);
    m_app.m_config.StopSound();
    // Set last, so the next successful connect reports that the link was restored.
    m_app.m_commsFailedEarlier = true;
}

kw::LRESULT CMainFrame::HandleMessage(kw::Message& message) {
    HandlerScope scope(*this);
    // Every message, known or not, returns 0.
    switch (message.msg) {
    case WM_PARAM_VALUE:
        OnParamValue(static_cast<std::uint32_t>(message.wParam), static_cast<std::uint32_t>(message.lParam));
        return 0;
    case WM_ALARM_BLOCK:
        OnAlarmBlock(message.payload);
        return 0;
    case WM_ALARMS_DONE:
        OnAlarmsDone();
        return 0;
    case WM_COMMS_FAILED:
        OnCommsFailed(message.wParam, message.lParam);
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------- closing

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Only DoClose sets m_closeNow; every other close request goes through OnClose.
    if (m_closeNow) {
        event->accept();
        return;
    }
    // The window's own close is refused, and OnClose decides whether and when to close.
    event->ignore();
    OnClose();
}

void CMainFrame::OnClose() {
    HandlerScope scope(*this);
    CComms& comms = m_app.m_comms;
    CLinkMutex& mutex = comms.QueueMutex();
    // If the link stays busy for 2 s, the window stays open.
    if (!mutex.try_lock_for(kMutexWait)) return;
    if (comms.GetFlags() & LINK_CONNECTED) {
        // The mutex is released before the question so that the link is not held while the
        // operator answers.
        mutex.unlock();
        if (kw::AfxMessageBox(TextTable().GetText(kTextCloseWhileConnected), kw::MB_YESNO) != kw::IDYES)
            return;
        // Taken again because the link may have disconnected while the operator was answering.
        if (!mutex.try_lock_for(kMutexWait)) return;
        // With this flag set, OnDisconnected finishes the close after the sign-off's disconnect
        // arrives.
        m_closePending = true;
        if (comms.GetFlags() & LINK_CONNECTED) {
            kw::Log(DBG_EXCHANGE, "Disconnect from running");
            mutex.unlock();
            comms.SignOff();
        } else {
            // Already disconnected: the pending flag is set but no sign-off is sent.
            mutex.unlock();
        }
        return;
    }
    mutex.unlock();
    // Not connected, so the window closes now or as soon as the running handler returns.
    CloseNow();
}

void CMainFrame::CloseNow() {
    // With a handler on the stack, the close waits for the outermost HandlerScope to end.
    if (m_handlerDepth > 0) {
        m_closeQueued = true;
        return;
    }
    DoClose();
}

void CMainFrame::DoClose() {
    // The canvas is saved if modified before the window closes.
    if (m_canvas) m_canvas->SaveIfModified();
    // Lets closeEvent accept the close() that follows.
    m_closeNow = true;
    close();
}

// ---------------------------------------------------------------- commands

bool CMainFrame::RouteCommand(unsigned id) {
    // The first target that handles the command ends routing; the application is asked last.
    if (m_gridFrame && m_gridFrame->OnCommand(id)) return true;
    if (canvasBarTarget && canvasBarTarget->OnCommand(id)) return true;
    if (OnCommand(id)) return true;
    return m_app.OnCommand(id);
}

bool CMainFrame::OnCommand(unsigned id) {
    switch (id) {
    case ID_MODE_EDIT: OnModeEdit(); return true;
    case ID_MODE_DISPLAY: OnModeDisplay(); return true;
    case ID_MODE_ALARM: OnModeAlarm(); return true;
    case ID_NAVIGATE_TOP: m_menuTree->NavigateTop(); return true;
    case ID_NAVIGATE_BOTTOM: m_menuTree->NavigateBottom(); return true;
    case ID_NAVIGATE_PAGEUP: m_menuTree->NavigatePageUp(); return true;
    case ID_NAVIGATE_PAGEDOWN: m_menuTree->NavigatePageDown(); return true;
    case ID_NAVIGATE_EXPAND: m_menuTree->NavigateExpand(); return true;
    case ID_NAVIGATE_CONTRACT: m_menuTree->NavigateContract(); return true;
    case ID_TREE_UP: m_menuTree->NavigateUp(); return true;
    case ID_TREE_DOWN: m_menuTree->NavigateDown(); return true;
    case ID_PRESET_SUBMENUS: OnPresetSubMenus(); return true;
    case ID_PASSWORD_SETSUBMENUS: OnPasswordSetSubMenus(); return true;
    // Exit takes the same path as the window's close button, including the question while
    // connected.
    case ID_APP_EXIT: OnClose(); return true;
    default: return false;
    }
}
