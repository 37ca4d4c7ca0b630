/*
 * Runs the application object's start-up, shut-down, help and About commands, the link-state and
 * alarm-banner handling, and the hooks that the contract load calls back into. InitInstance works
 * through a fixed sequence: folders, debug log, single-instance lock, text table, main frame,
 * contract, settings-driven logging, link and menus. A failure in the log, lock, text table or
 * contract step destroys any frame through Fail and returns false. ExitInstance undoes only what
 * m_started, m_logCreated and m_screenSaverInhibited record, so it can follow a partial start and
 * run again from the destructor. Most frame-facing calls test m_mainFrame first, because hooks and
 * link callbacks can come when no frame exists.
 */
#include "app/ui/kwkestrel_app.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_bar.h"
#include "app/link/ui/identity_dialogs.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/par_file_list_dialog.h"
#include "app/ui/print_view.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/instance_lock.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/dc.h"
#include "platform/gui/modal.h"
#include "platform/gui/print_info.h"
#include "platform/gui/profile.h"
#include "platform/gui/dib_image.h"
#include "platform/gui/resource_module.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QVBoxLayout>

#include <cassert>
#include <clocale>
#include <system_error>
#include <unistd.h>

namespace {
// Holds the first application object constructed; later ones leave it alone, and only that object
// clears it when destroyed.
CKWkestrelApp* g_app = nullptr;
// How long OnDisconnected waits for the link's queue mutex before it gives up on clearing the link
// flags.
constexpr std::chrono::milliseconds kMutexWait{2000};
// The debug level used when the profile has no entry for it.
constexpr unsigned kDefaultDebugLevel = 0xFFFF;

// The viewer is started only when the path names an executable file.
bool IsExecutableFile(const std::string& path) {
    // This overload of is_regular_file reports errors through ec instead of throwing, so a path it
    // cannot examine simply counts as not a regular file.
    std::error_code ec;
    // An empty path is rejected before the filesystem is asked; access with X_OK then requires
    // execute permission for this process.
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

// One of the program's compiled-in pictures, shown at its own size in a dialog.
class CResourcePicture : public QWidget {
public:
    // The object name carries the resource id, and the fixed size equals the loaded picture so the
    // layout never scales it.
    CResourcePicture(int id, kw::plugin::ResourceType type, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("picture_%1").arg(id));
        m_picture.LoadFromResource(ProgramResources(), id, type);
        setFixedSize(m_picture.Width(), m_picture.Height());
    }

protected:
    // At its own size, pixel for pixel.
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, m_picture.Image()); }

private:
    // The decoded picture that paintEvent draws at the widget's origin.
    kw::plugin::CDibImage m_picture;
};
} // namespace

// Null before any application object exists and after the registered one is destroyed.
CKWkestrelApp* TheApp() { return g_app; }

// Only the numeric and time categories are forced; every other category keeps what QApplication
// set.
void ForceCLocale() {
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
}

CKWkestrelApp::CKWkestrelApp() {
    if (!g_app) g_app = this;
}

CKWkestrelApp::~CKWkestrelApp() {
    // ExitInstance returns at once when m_started is false, so after main's explicit call this
    // second call tears nothing down twice.
    ExitInstance();
    if (g_app == this) g_app = nullptr;
}

CMainFrame* CKWkestrelApp::CreateMainFrame(std::optional<QMargins> frameMargins) {
    // The screen's work area is copied edge for edge into a CRect for the frame's layout code.
    const kw::ScreenRect work = kw::Screen().WorkArea();
    const kw::CRect workArea(work.left, work.top, work.right, work.bottom);
    // Measuring shows a probe window and can wait up to 750 ms for the window manager; passing
    // margins skips that.
    if (!frameMargins) frameMargins = MeasureFrameMargins(workArea);
    m_mainFrame = std::make_unique<CMainFrame>(*this, workArea, *frameMargins);
    // Icon 128 is the window's large and small icon alike.
    kw::plugin::CDibImage icon;
    if (icon.LoadFromResource(ProgramResources(), 128, kw::plugin::ResourceType::Icon))
        m_mainFrame->setWindowIcon(QIcon(QPixmap::fromImage(icon.Image())));
    // The contract's hooks point at this object only while a frame exists; DestroyMainFrame
    // removes them before the frame goes.
    m_config.SetHooks(this);
    m_mainFrame->Commands().Refresh();
    return m_mainFrame.get();
}

void CKWkestrelApp::DestroyMainFrame() {
    // Hooks are removed first so the contract no longer calls back into this object for a frame
    // that is being destroyed.
    m_config.SetHooks(nullptr);
    m_mainFrame.reset();
}

// Destroys any frame and returns false so a start-up step can write return Fail(); the log and the
// lock stay until ExitInstance.
bool CKWkestrelApp::Fail() {
    DestroyMainFrame();
    return false;
}

bool CKWkestrelApp::InitInstance(const StartOptions& options) {
    // Set first so that ExitInstance cleans up even when start-up stops partway.
    m_started = true;
    // No banner yet; the start directory is the installed tree's bin folder.
    m_alarmBanner = nullptr;
    std::error_code ec;
    // The error_code form of current_path yields an empty path on failure instead of throwing.
    const std::filesystem::path bin = options.binFolder.empty() ? std::filesystem::current_path(ec) : options.binFolder;
    // At most 255 characters of the start directory are kept.
    m_startDirectory = bin.string().substr(0, 255);
    kw::InitFolders(bin);

    // The initial debug level: profile "KW Applications", section "Settings".
    SetUiMode(UiMode::Display);
    unsigned level = kDefaultDebugLevel;
    {
        kw::Profile profile(options.profileFile);
        // The profile object closes at the end of this block; the stored int is reinterpreted as
        // unsigned.
        level = static_cast<unsigned>(profile.GetInt("Settings", "Debug level", static_cast<int>(kDefaultDebugLevel)));
    }

    // The debug log, off until the settings are applied.
    if (!CDebugLog::Create(level)) {
        kw::AfxMessageBox("Unable to open debug file\nProgram will terminate", kw::MB_OK | kw::MB_ICONSTOP);
        return Fail();
    }
    // Lets ExitInstance write the closing line and destroy the log only when it was created.
    m_logCreated = true;

    // One instance per user: a lock the system drops when the process ends.
    m_lock = std::make_unique<kw::InstanceLock>("KWKestrel", options.lockFolder);
    // On failure the lock object is dropped at once, so nothing of it remains for ExitInstance.
    if (!m_lock->TryAcquire()) {
        kw::AfxMessageBox("Kestrel Scope is already running", kw::MB_OK | kw::MB_ICONSTOP);
        m_lock.reset();
        return Fail();
    }

    // The text table tells the operator itself when it fails.
    if (!TextTable().Load()) return Fail();

    // The main frame over the desktop's work area.
    CreateMainFrame();

    // The contract.
    if (!m_config.Load()) return Fail();

    // The contract's tool-tip setting; the settings file decides logging from here on.
    m_mainFrame->ApplyToolTipSetting();
    // From here the settings file, not the profile, decides logging: m_debugEnabled of 0 switches
    // the log off and m_debugLevel replaces the profile's level.
    if (CDebugLog* log = DebugLog()) {
        log->SetEnabled(Settings().m_debugEnabled != 0);
        log->SetLevel(static_cast<unsigned>(Settings().m_debugLevel));
    }
    // The first line written under the settings' level and switch.
    kw::Log(DBG_START_STOP, "..........Program started..........");

    // The link; start-up goes on without it.
    if (!m_comms.Open(Settings().m_port, static_cast<int>(Settings().m_baud), m_config.m_displayRate,
                      m_config.m_alarmRate)) {
        // An unopened port only warns; start-up goes on and the operator can connect later.
        kw::AfxMessageBox(TextTable().GetText(kTextPortNotOpened), kw::MB_OK);
        kw::Log(DBG_START_STOP, "Unable to open comm port specified in settings file");
    }

    // Menus relabelled from the text table; the frame starts disconnected in Display mode.
    m_mainFrame->Commands().Relabel(TextTable());
    // Both flags start false, so the first connect does not report a restored link
    // (UpdateConnectMenus adds that event only after a failure).
    m_bannerRunning = false;
    m_commsFailedEarlier = false;
    // Besides disabling the link commands, this clears every stored alarm state.
    m_mainFrame->UpdateConnectMenus(false);
    m_mainFrame->SetMode(UI_DISPLAY);

    // The screen saver: inhibited, not switched off system-wide: the inhibit ends with the process.
    kw::ScreenSaver().Inhibit();
    // Records the inhibit so that ExitInstance releases it exactly once.
    m_screenSaverInhibited = true;

    // The frame is shown only after every step above has succeeded.
    m_mainFrame->show();
    return true;
}

int CKWkestrelApp::ExitInstance() {
    // A second call, or a call after a start that never began, does nothing.
    if (!m_started) return 0;
    m_started = false;
    // The link is closed before the banner and the frame that it reports to are destroyed.
    m_comms.Close();
    DestroyAlarmBanner();
    m_bannerRunning = false;
    if (m_screenSaverInhibited) {
        kw::ScreenSaver().Release();
        m_screenSaverInhibited = false;
    }
    DestroyMainFrame();
    if (m_logCreated) {
        // The closing line is written while the log still exists, just before it is destroyed.
        kw::Log(DBG_START_STOP, "..........Program Closed..........\n");
        CDebugLog::Destroy();
        m_logCreated = false;
    }
    // The single-instance lock is released last, after everything else has gone.
    m_lock.reset();
    return 0;
}

// ---------------------------------------------------------------- help

void CKWkestrelApp::WinHelp(long data, unsigned command) {
    // A reference, so a path chosen through RunViewerPathCommand is what the recheck and the
    // launch see.
    std::string& viewer = Settings().m_viewerPath;
    // A path that names no executable cannot start anything: it counts as no path,
    // so the operator is told once rather than again after a start doomed to fail.
    if (!IsExecutableFile(viewer)) {
        kw::Log(DBG_COMMANDS, "No help - PDF Reader not installed");
        kw::AfxMessageBox(TextTable().GetText(kTextNoViewer), kw::MB_OK);
        if (!RunViewerPathCommand() || !IsExecutableFile(viewer)) return;
    }
    // ID_HELP opens "<data>.pdf" from the docs folder, so F1 in the About box (data 100) opens
    // "100.pdf"; any other command opens content.pdf.
    const std::string document = command == ID_HELP ? kw::FormatC("%ld.pdf", data) : std::string("content.pdf");
    const std::string documentPath = (kw::Folders().docs / document).string();
    // Captures by reference, so a second launch uses the viewer path as it stands after the
    // operator's new choice.
    auto launch = [&] {
        kw::Log(DBG_COMMANDS, viewer + " " + documentPath);
        return kw::Launcher().Launch(viewer, {documentPath});
    };
    // A successful launch ends help; otherwise the operator is told and may choose another viewer
    // once.
    if (launch()) return;
    kw::Log(DBG_COMMANDS, "No help - PDF Reader failed");
    kw::AfxMessageBox(TextTable().GetText(kTextNoViewer), kw::MB_OK);
    // Stops when the operator declines to choose a path or the chosen path is still not
    // executable.
    if (!RunViewerPathCommand() || !IsExecutableFile(viewer)) return;
    if (!launch()) {
        // The second try fails as loudly as the first.
        kw::Log(DBG_COMMANDS, "No help - PDF Reader failed");
        kw::AfxMessageBox(TextTable().GetText(kTextNoViewer), kw::MB_OK);
    }
}

// Returns OnOptionsBrowser's result: true only when the operator confirmed a path.
bool CKWkestrelApp::RunViewerPathCommand() { return OnOptionsBrowser(); }

void CKWkestrelApp::OnHelpContents() {
    kw::Log(DBG_COMMANDS, "Help .. Contents menu");
    WinHelp(0, ID_HELP_CONTENTS);
}

// F1 in the main window opens the contents document; F1 inside a dialog goes through WinHelp with
// ID_HELP and the dialog's id.
void CKWkestrelApp::OnHelpF1() {
    kw::Log(DBG_COMMANDS, "F1 Help");
    WinHelp(0, ID_HELP_CONTENTS);
}

void CKWkestrelApp::OnAppAbout() {
    // The dialog lives on the stack; every widget and layout below is parented to it and goes with
    // it.
    QDialog dlg(m_mainFrame.get());
    dlg.setWindowTitle(kw::ToQString(TextTable().GetText(kTextAboutCaption)));
    auto* layout = new QVBoxLayout(&dlg);
    // Icon 128 and bitmap 184, compiled into the program.
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(new CResourcePicture(128, kw::plugin::ResourceType::Icon, &dlg));
    pictures->addWidget(new CResourcePicture(184, kw::plugin::ResourceType::Bitmap, &dlg));
    pictures->addStretch();
    layout->addLayout(pictures);
    auto addText = [&](int n) {
        auto* label = new QLabel(kw::ToQString(TextTable().GetText(n)), &dlg);
        layout->addWidget(label);
    };
    addText(kTextProgramName);
    addText(kTextReleaseName);
    // Eight consecutive text ids starting at kTextAboutLine, one label each.
    for (int i = 0; i < 8; ++i) addText(kTextAboutLine + i);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    layout->addWidget(buttons);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), &dlg);
    // F1 inside the About box opens the document for kAboutDialogId rather than the contents.
    QObject::connect(help, &QShortcut::activated, &dlg, [this] { WinHelp(kAboutDialogId, ID_HELP); });
    kw::RunModal(dlg, kAboutDialogId);
}

// ---------------------------------------------------------------- link state

void CKWkestrelApp::OnDisconnected() {
    {
        // The flags change only under the queue mutex, waited for up to 2 s; on a timeout
        // everything after this block still runs.
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (lock) m_comms.ClearFlags(LINK_ONLINE | LINK_CONNECTED);
        else kw::Log(DBG_EXCHANGE, "Disconnect - link busy, link flags not cleared");
    }
    // Back to level 0, which the menu enabling in UpdateConnectMenus and SetMode reads.
    Settings().m_currentLevel = 0;
    if (m_mainFrame) m_mainFrame->Commands().SetText(ID_EMBEDDED_CONNECT, TextTable().GetText(kTextConnect));
    ShowLinkState(false);
    DestroyAlarmBanner();
    if (m_mainFrame) {
        m_mainFrame->UpdateConnectMenus(false);
        m_mainFrame->Tree()->RefreshBranch();
        // A close asked for while connected (OnClose signs off and sets the pending flag) is
        // finished here once the disconnect arrives.
        if (m_mainFrame->ClosePending()) m_mainFrame->CloseNow();
    }
    // Stops any sound still playing, such as the comms-failure sound.
    m_config.StopSound();
}

CAlarmBanner* CKWkestrelApp::CreateAlarmBanner() {
    // Any earlier banner is destroyed first, so at most one exists.
    DestroyAlarmBanner();
    m_alarmBanner = new CAlarmBanner(*this, m_mainFrame.get());
    return m_alarmBanner;
}

void CKWkestrelApp::ShowAlarmBanner() {
    if (m_alarmBanner) m_alarmBanner->ShowTopmost();
}

void CKWkestrelApp::DestroyAlarmBanner() {
    // Everything about the banner is reset before it is destroyed, and the pointer is cleared
    // before Destroy so that nothing reached during Destroy finds the old banner.
    m_bannerRunning = false;
    CAlarmBanner* banner = m_alarmBanner;
    m_alarmBanner = nullptr;
    if (banner) banner->Destroy();
}

void CKWkestrelApp::OnEmbeddedResetAlarm() {
    kw::Log(DBG_COMMANDS, "Embedded .. resetAlarm menu");
    // The task table can refuse the reset before the link is even checked.
    if (!Settings().CheckTask(TaskResetAlarms)) return;
    // Being connected is enough; the link does not have to be online.
    if (!(m_comms.GetFlags() & LINK_CONNECTED)) {
        kw::Log(DBG_EXCHANGE, "Cannot reset alarms - not connected");
        kw::AfxMessageBox(TextTable().GetText(kTextCannotResetAlarms), kw::MB_OK);
        return;
    }
    // The reset itself is only sent as a request to the controller.
    m_comms.SendCommand(REQ_RESET_ALARMS);
}

void CKWkestrelApp::ResetAlarmList() {
    if (m_mainFrame) m_mainFrame->ResetAlarmGrid();
}

bool CKWkestrelApp::OnCommand(unsigned id) {
    // Commands handled by OnAppCommand never reach the switch below.
    if (OnAppCommand(id)) return true;
    switch (id) {
    case ID_HELP_CONTENTS: OnHelpContents(); return true;
    case ID_HELP: OnHelpF1(); return true;
    case ID_APP_ABOUT: OnAppAbout(); return true;
    case ID_EMBEDDED_RESETALARM: OnEmbeddedResetAlarm(); return true;
    case ID_EMBEDDED_CONNECT: OnEmbeddedConnect(); return true;
    case ID_EMBEDDED_VIEW: OnEmbeddedView(); return true;
    case ID_EMBEDDED_SETID: OnEmbeddedSetId(); return true;
    case ID_EMBEDDED_BOOTSTRAP: OnEmbeddedBootstrap(); return true;
    default: return false;
    }
}

// ---------------------------------------------------------------- contract load hooks

void CKWkestrelApp::ClearPollList() { m_comms.ClearPollList(); }

void CKWkestrelApp::ShowWaitDialog() {
    DestroyWaitDialog();
    // The QPointer clears itself if the dialog is deleted elsewhere, so DestroyWaitDialog never
    // touches a dead box.
    m_waitDialog = CWaitDlg::Show(m_mainFrame.get());
    // The load runs on this thread without returning to the event loop: let the
    // box appear before the file is read.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CKWkestrelApp::DestroyWaitDialog() {
    // The pointer is cleared before Destroy, so a second call does nothing.
    if (CWaitDlg* dlg = m_waitDialog.data()) {
        m_waitDialog.clear();
        dlg->Destroy();
    }
}

std::optional<ParameterFileChoice> CKWkestrelApp::ChooseParameterFile(const std::filesystem::path& folder,
                                                                      const std::vector<std::string>& names) {
    CParFileListDlg dlg(m_mainFrame.get(), folder.string(), names);
    // Cancel gives nullopt; OK with an index outside the list (for example 5 among 3 names, or
    // none chosen) gives -1.
    if (dlg.DoModal() != kw::IDOK) return std::nullopt;
    if (dlg.m_chosenIndex >= 0 && dlg.m_chosenIndex < static_cast<int>(names.size()))
        return ParameterFileChoice{dlg.m_chosenIndex};
    return ParameterFileChoice{-1};
}

ContractTreeWindow* CKWkestrelApp::MenuTree() { return m_mainFrame ? m_mainFrame->Tree() : nullptr; }

void CKWkestrelApp::ShowLinkState(bool connected) {
    if (!m_mainFrame) return;
    CCanvasBar* bar = m_mainFrame->CanvasBar();
    if (connected) bar->SetConnected();
    else bar->SetDisconnected();
    // Every graphic on the canvas is told the state as 1 for connected and 0 for disconnected.
    m_mainFrame->Canvas()->CommsStateNotification(connected ? 1 : 0);
}

void CKWkestrelApp::InvalidateContractInfo() {
    if (m_mainFrame) m_mainFrame->CanvasBar()->InvalidateInfo();
}

void CKWkestrelApp::PrintCanvas(kw::CDC& dc, const kw::CRect& nameLine, const kw::CRect& area) {
    // m_mainFrame is dereferenced without a check, so this requires a frame.
    CCanvas& canvas = *m_mainFrame->Canvas();
    kw::CRect line = nameLine;
    // The canvas name is drawn as one line at the top left of nameLine, with ampersands shown as
    // written.
    dc.DrawText(canvas.Name(), &line, kw::DT_LEFT | kw::DT_TOP | kw::DT_SINGLELINE | kw::DT_NOPREFIX);
    // The print info carries the target DC and the drawing area for the canvas's print code.
    kw::CPrintInfo info;
    info.m_rectDraw = area;
    info.m_pDC = &dc;
    canvas.Print(&dc, &info, area);
}

void CKWkestrelApp::ClearCanvas() {
    if (MainFrame()) MainFrame()->Canvas()->Reset();
}

void CKWkestrelApp::InvalidateCanvasBarInfo() {
    if (MainFrame()) MainFrame()->CanvasBar()->InvalidateInfo();
}

void CKWkestrelApp::RefreshCanvasList() {
    if (MainFrame()) MainFrame()->CanvasBar()->RefreshCanvasList();
}

void CKWkestrelApp::OpenFirstCanvas() {
    if (!MainFrame()) return;
    const auto& names = MainFrame()->CanvasBar()->CanvasNames();
    // Opens the bar's first listed canvas; nothing happens when the bar lists none.
    if (!names.empty()) MainFrame()->Canvas()->Open(names.front());
}

int CKWkestrelApp::CurrentMode() { return CurrentModeIndex(); }

bool CKWkestrelApp::OpenAlarmPrintPort() {
    CAlarmGrid* grid = m_mainFrame ? m_mainFrame->AlarmGrid() : nullptr;
    // False when there is no frame or no alarm grid, otherwise the grid's own result.
    return grid && grid->OpenPrintPort();
}
