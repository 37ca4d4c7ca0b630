// CKWkestrelApp: the application object. Owns the contract configuration and the
// link engine for the whole run, creates the main frame, runs start-up and
// shut-down, and carries the application-level commands (help and About here).
#pragma once

#include "app/link/comms.h"
#include "app/model/contract_config.h"
#include "app/model/load_services.h"
#include "app/ui/commands.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMargins>
#include <QPointer>
#include <QWidget>

struct LinkUiContext;
class CAlarmBanner;
class CMainFrame;
class CWaitDlg;
class CPrintPreviewPane;
namespace kw {
class CDC;
struct CRect;
}
namespace kw {
class InstanceLock;
class Profile;
}

// Where start-up finds things; empty entries take the installed program's defaults.
struct StartOptions {
    std::filesystem::path binFolder;    // the installed tree's bin/ (default: working directory)
    std::filesystem::path profileFile;  // the profile INI (default: kw::Profile's)
    std::filesystem::path lockFolder;   // the single-instance lock (default: kw::InstanceLock's)
};

class CKWkestrelApp : public CommandTarget, public ContractLoadHooks {
public:
    static constexpr const char* kFrameTitle = "Kestrel Scope";
    static constexpr int kAboutDialogId = 100;

    CKWkestrelApp();
    ~CKWkestrelApp() override;
    CKWkestrelApp(const CKWkestrelApp&) = delete;
    CKWkestrelApp& operator=(const CKWkestrelApp&) = delete;

    // True when the program runs; false ends it (call ExitInstance either way).
    bool InitInstance(const StartOptions& options = {});
    // Safe after a failed or partial start, and more than once.
    int ExitInstance();

    // Help through the viewer program of the settings.
    void WinHelp(long data, unsigned command);
    void OnHelpContents();
    void OnHelpF1();
    void OnAppAbout();

    // Embedded/Connect: connects to the controller on the open port, or signs off
    // when one is connected (connect.cpp).
    void OnEmbeddedConnect();
    // 0: every Edit parameter equals the controller's; 1: some differ; 2: the
    // controller lacks some. Sets each record's m_differs (cleared when unreported).
    int CompareWithController();
    // The controller's values and levels into the Edit list (also Embedded/Retrieve).
    void TakeControllerValues();
    // Levels from the controller; the differing records marked changed and saved.
    // When some marked record is beyond the operator's level he is offered Set
    // Level first; declined, nothing is sent and he is told how to send later.
    void SendFileValuesToController();
    // Exchange operation 5 over the Edit list: every marked record is written.
    // True when every write was acknowledged. `heldBackHow` goes on a line of its
    // own under the count of records held back.
    bool SaveToController(const std::string& heldBackHow = {});
    // What the link's dialogs need from the program around them.
    LinkUiContext LinkContext();
    void OnEmbeddedView();
    void OnEmbeddedSetId();
    void OnEmbeddedBootstrap();
    // Password/Set Level, Password/Change and Password/Tasks (password_commands.cpp).
    void OnPasswordSetLevel();
    void OnPasswordChange();
    void OnPasswordTasks();

    // The disconnect clean-up after a sign-off acknowledgement or a link failure.
    // The GUI side always runs; only the link's flags need the queue mutex.
    void OnDisconnected();

    // The alarm banner. Create at connect (any earlier banner is torn down first;
    // the new one is placed and flashing but hidden), show once the link is online
    // (topmost, not moved), destroy at disconnect and at program end. The banner
    // receives the link's engine-stop and sign-off acknowledgements from creation on.
    CAlarmBanner* CreateAlarmBanner();
    void ShowAlarmBanner();
    void DestroyAlarmBanner();

    // Embedded/Reset Alarm and the Reset-list toolbar button.
    void OnEmbeddedResetAlarm();
    void ResetAlarmList();

    bool OnCommand(unsigned id) override;

    // File, print, option and password commands (app_commands.cpp).
    bool OnAppCommand(unsigned id);
    void OnFileOpen();
    void OnFileSave();
    // Print and Print Preview ask what to print first; Ctrl+P prints the current choice.
    bool ChoosePrint();
    void OnFilePrint();
    void OnFilePrintMenu();
    void OnFilePrintSetup();
    void OnFilePrintPreview();
    // After a print run or a preview: the panes back as the mode shows them.
    void RestorePanesAfterPrint();
    void OnOptionsDebug();
    void OnOptionsPort();
    void OnOptionsSound();
    // True when the operator chose a path (OK).
    bool OnOptionsBrowser();
    void OnOptionsAlarmPrint();
    void OnEmbeddedSetIdCommand();
    bool IsConnected();
    bool IsOnline();
    CPrintPreviewPane* PreviewPane() const;

    // The canvas page of a print run: its name in `nameLine`, its graphics in `area`.
    void PrintCanvas(kw::CDC& dc, const kw::CRect& nameLine, const kw::CRect& area);

    // ContractLoadHooks.
    void ClearPollList() override;
    void ShowWaitDialog() override;
    void DestroyWaitDialog() override;
    ContractTreeWindow* MenuTree() override;
    int CurrentMode() override;
    bool OpenAlarmPrintPort() override;
    std::optional<ParameterFileChoice> ChooseParameterFile(const std::filesystem::path& folder,
                                                           const std::vector<std::string>& names) override;
    // The canvas and its bar around a contract load.
    void ClearCanvas() override;
    void InvalidateCanvasBarInfo() override;
    void RefreshCanvasList() override;
    void OpenFirstCanvas() override;

    CMainFrame* MainFrame() const { return m_mainFrame.get(); }
    // Creates the main frame over the screen's work area; the window manager's frame
    // margins are measured unless given. Start-up calls it; tests use it on its own.
    CMainFrame* CreateMainFrame(std::optional<QMargins> frameMargins = std::nullopt);
    void DestroyMainFrame();

    std::string m_startDirectory;
    bool m_bannerRunning = false;
    bool m_commsFailedEarlier = false;
    int m_printChoice = 0;
    CAlarmBanner* m_alarmBanner = nullptr;
    CContractConfig m_config;
    CComms m_comms;

    // The canvas bar and the canvas's graphics: the link state shown (and told to
    // every graphic), and the contract identity repainted.
    void ShowLinkState(bool connected);
    void InvalidateContractInfo();

private:
    bool Fail();
    // Options/HTML Browser, the viewer-path question; false unless the operator chose a path.
    bool RunViewerPathCommand();

    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<kw::InstanceLock> m_lock;
    QPointer<CWaitDlg> m_waitDialog;
    QPointer<QWidget> m_previewPane;
    bool m_logCreated = false;
    bool m_screenSaverInhibited = false;
    bool m_started = false;
};

// The one application object, or null.
CKWkestrelApp* TheApp();

// Numbers and dates in files and texts are read and written the C way whatever the
// user's locale; call after creating the QApplication (which sets the locale).
void ForceCLocale();
