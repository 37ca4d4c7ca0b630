// The application's menu commands that belong to no pane: file open and save,
// printing and preview, the options, the passwords. Each logs its line, tests the
// link state and the task right, refuses with a line and a message, and then hands
// the work on.
#include "app/ui/kwkestrel_app.h"

#include "app/canvas/canvas.h"
#include "app/link/ui/comms_dialog.h"
#include "app/link/ui/link_ui_context.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_grid.h"
#include "app/ui/grid_frame.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "app/ui/mode_toolbar.h"
#include "app/ui/options_dialogs.h"
#include "app/ui/print_view.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "platform/gui/modal.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

#include <cassert>
#include <fcntl.h>
#include <unistd.h>

namespace {
// How long IsConnected and IsOnline wait for the link's queue mutex before giving up.
constexpr std::chrono::milliseconds kLinkWait{2000};
} // namespace

// Reads the link flags under the queue mutex; a lock that tests false gives false whatever the
// flags are. Each call may block up to kLinkWait.
bool CKWkestrelApp::IsConnected() {
    CLinkLock lock(m_comms.QueueMutex(), kLinkWait);
    return lock && (m_comms.GetFlags() & LINK_CONNECTED) != 0;
}

// Same as IsConnected, but tests the online bit, which OnFileOpen requires before opening a
// parameter file.
bool CKWkestrelApp::IsOnline() {
    CLinkLock lock(m_comms.QueueMutex(), kLinkWait);
    return lock && (m_comms.GetFlags() & LINK_ONLINE) != 0;
}

// Null when no preview pane is held. The cast relies on OnFilePrintPreview being the one place
// here that stores a pane in m_previewPane.
CPrintPreviewPane* CKWkestrelApp::PreviewPane() const {
    return static_cast<CPrintPreviewPane*>(m_previewPane.data());
}

// ---------------------------------------------------------------- file

void CKWkestrelApp::OnFileOpen() {
    kw::Log(DBG_COMMANDS, "File .. Open menu");
    switch (CurrentUiMode()) {
    case UiMode::Edit:
        // A refused task right returns here without any message from this function.
        if (!Settings().CheckTask(TaskOpenParameterFile)) return;
        // Opening a parameter file needs the online flag, not just the connected flag that
        // IsConnected reads.
        if (!IsOnline()) {
            kw::Log(DBG_COMMANDS, "Open parameter file - inhibited as not connected");
            kw::AfxMessageBox(TextTable().GetText(kTextNotConnected), kw::MB_OK);
            return;
        }
        // Only Edit mode checks the link; in Display mode the canvas opens with the task right
        // alone, and any other mode does nothing.
        m_config.OpenParameterFile("");
        break;
    case UiMode::Display:
        if (!Settings().CheckTask(TaskOpenCanvas)) return;
        m_mainFrame->Canvas()->Open("");
        break;
    default: break;
    }
}

void CKWkestrelApp::OnFileSave() {
    // Saving checks only the task right for the mode; unlike opening, it never looks at the link.
    kw::Log(DBG_COMMANDS, "File .. Save menu");
    switch (CurrentUiMode()) {
    case UiMode::Edit:
        if (!Settings().CheckTask(TaskSaveParameterFile)) return;
        m_config.SaveParameterFile();
        break;
    case UiMode::Display:
        if (!Settings().CheckTask(TaskSaveCanvas)) return;
        m_mainFrame->Canvas()->Save();
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- printing

bool CKWkestrelApp::ChoosePrint() {
    // Returns false when the operator cancels, so the print and preview commands stop before
    // touching the printer or the panes.
    CPrintChoiceDlg choice(m_mainFrame.get(), CurrentModeIndex(), true);
    if (choice.DoModal() != kw::IDOK) return false;
    // Stored before any second dialog, so a cancel there leaves m_printChoice at the first
    // dialog's value.
    m_printChoice = choice.m_choice;
    // In Alarm mode, choice 2 with no selected rows falls back to PRINT_ALARM_LOG. With rows
    // selected, a second dialog adds its choice to PRINT_ALARM_LOG; e.g. a line choice of 1 gives
    // PRINT_ALARM_LOG + 1.
    if (CurrentUiMode() == UiMode::Alarm && m_printChoice == 2) {
        const std::vector<int> selected = m_mainFrame->AlarmGrid()->GetSelectedRows();
        if (selected.empty()) {
            m_printChoice = PRINT_ALARM_LOG;
        } else {
            CAlarmLogPrintDlg lines(m_mainFrame.get());
            if (lines.DoModal() != kw::IDOK) return false;
            m_printChoice = PRINT_ALARM_LOG + lines.m_choice;
        }
    }
    return true;
}

void CKWkestrelApp::OnFilePrint() {
    if (!m_mainFrame) return;
    QPrinter& printer = ProgramPrinter();
    QPrintDialog dialog(&printer, m_mainFrame.get());
    // Page range, current page and selection are switched off, so the dialog only offers printing
    // everything.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    const int answer = kw::RunModal(dialog, kPrintDialogResourceId);
    if (answer == QDialog::Accepted) {
        // A view is built just for this print job, and it prints according to the m_printChoice
        // left by the last ChoosePrint; Ctrl+P reaches this function without asking again.
        CKWkestrelView view(*this, *m_mainFrame);
        view.PrintAll(printer, false);
    }
    // Runs on cancel too, so panes hidden by an open preview come back either way.
    RestorePanesAfterPrint();
}

void CKWkestrelApp::OnFilePrintSetup() {
    // Uses the same printer object that OnFilePrint prints to, so page settings chosen here carry
    // over; the dialog's result is not used.
    QPageSetupDialog dialog(&ProgramPrinter(), m_mainFrame.get());
    kw::RunModal(dialog, kPrintDialogResourceId);
}

void CKWkestrelApp::OnFilePrintMenu() {
    kw::Log(DBG_COMMANDS, "File  .. Print menu");
    // The choice comes first, so cancelling it never opens the printer dialog.
    if (!ChoosePrint()) return;
    OnFilePrint();
}

void CKWkestrelApp::OnFilePrintPreview() {
    kw::Log(DBG_COMMANDS, "File  .. Print Preview menu");
    if (!m_mainFrame || !ChoosePrint()) return;
    // One preview at a time: a new one replaces the one still open.
    if (CPrintPreviewPane* open = PreviewPane()) open->ClosePreview();
    // Each pane that the preview replaces is hidden; a null pane is skipped.
    CMainFrame& f = *m_mainFrame;
    for (QWidget* pane : {static_cast<QWidget*>(f.Toolbar()), static_cast<QWidget*>(f.CanvasBar()),
                          static_cast<QWidget*>(f.GridFrame()), static_cast<QWidget*>(f.Tree()),
                          f.AlarmGridPane(), f.CanvasPane()})
        if (pane) pane->hide();
    // The new pane is kept in m_previewPane so the next preview can close it through PreviewPane.
    m_previewPane = new CPrintPreviewPane(*this, f);
    m_previewPane->show();
    m_previewPane->raise();
}

void CKWkestrelApp::RestorePanesAfterPrint() {
    if (!m_mainFrame) return;
    CMainFrame& f = *m_mainFrame;
    // The four bars are shown again without regard to mode.
    f.Toolbar()->show();
    f.CanvasBar()->show();
    f.GridFrame()->show();
    f.Tree()->show();
    // Only one main area comes back: the alarm grid in Alarm mode, otherwise the canvas, and the
    // canvas only while the grid frame is not expanded.
    if (CurrentUiMode() == UiMode::Alarm) f.AlarmGridPane()->show();
    else if (!f.GridFrame()->IsExpanded()) f.CanvasPane()->show();
    // Connect menus are brought back into line with the link, which may wait up to kLinkWait on
    // the link lock.
    f.UpdateConnectMenus(IsConnected());
}

// ---------------------------------------------------------------- options

void CKWkestrelApp::OnOptionsDebug() {
    kw::Log(DBG_COMMANDS, "Options .. Debug menu");
    if (!Settings().CheckTask(TaskOptions)) return;
    CSettings& s = Settings();
    // The dialog starts from the stored switch and level.
    CDebugSettingsDlg dlg(m_mainFrame.get(), s.m_debugEnabled, static_cast<unsigned>(s.m_debugLevel));
    if (dlg.DoModal() != kw::IDOK) return;
    // Written under the log's old switch and level.
    kw::Log(DBG_FILES, kw::FormatC("Debug changed: Enabled=%d, Level = %u", dlg.m_enabled, dlg.m_level));
    // The running log is updated first, then the settings are written to the file; without a log,
    // only the file changes.
    if (CDebugLog* log = DebugLog()) {
        log->SetEnabled(dlg.m_enabled != 0);
        log->SetLevel(dlg.m_level);
    }
    s.m_debugEnabled = dlg.m_enabled;
    s.m_debugLevel = static_cast<int32_t>(dlg.m_level);
    s.Save();
}

void CKWkestrelApp::OnOptionsPort() {
    kw::Log(DBG_COMMANDS, "Options .. Port menu");
    if (IsConnected()) {
        // Port settings can change only while disconnected.
        kw::Log(DBG_EXCHANGE, "Cannot change port settings -  connected");
        kw::AfxMessageBox(TextTable().GetText(kTextCannotChangePort), kw::MB_OK);
        return;
    }
    // No task right: a disconnect resets the level to 0 and a level needs the
    // link, so the port that lets the operator connect is open to any level.
    CSettings& s = Settings();
    CCommPortDlg dlg(m_mainFrame.get(), s.m_port);
    if (dlg.DoModal() != kw::IDOK) return;
    // The dialog chooses only the port; the baud is always kLinkBaud, and the display and alarm
    // rates come from the configuration.
    kw::Log(DBG_EXCHANGE, kw::FormatC("Comms setup changed to port %d, baud %u", dlg.m_port, kLinkBaud));
    // Open closes the port that was open first; a failure leaves none open. The
    // file keeps the last port that worked, so the next start still finds it.
    if (!m_comms.Open(dlg.m_port, static_cast<int>(kLinkBaud), m_config.m_displayRate, m_config.m_alarmRate)) {
        // After a failed open, the port is closed again before the message is shown.
        m_comms.Close();
        kw::AfxMessageBox(TextTable().GetText(kTextPortNotOpened), kw::MB_OK);
        kw::Log(DBG_START_STOP, "Unable to open comm port");
        return;
    }
    // Settings change only after a successful open.
    s.m_port = dlg.m_port;
    s.m_baud = kLinkBaud;
    s.Save();
}

void CKWkestrelApp::OnOptionsSound() {
    kw::Log(DBG_COMMANDS, "Options .. Sound menu");
    if (!Settings().CheckTask(TaskOptions)) return;
    CSoundDlg dlg(m_mainFrame.get(), Settings().m_soundEnabled);
    if (dlg.DoModal() != kw::IDOK) return;
    kw::Log(DBG_FILES, kw::FormatC("Sound enable changed: Enabled=%d", dlg.m_enabled));
    Settings().m_soundEnabled = dlg.m_enabled;
    // Turning sound off also stops any sound playing now; turning it on starts nothing.
    if (!dlg.m_enabled) m_config.StopSound();
    Settings().Save();
}

bool CKWkestrelApp::OnOptionsBrowser() {
    kw::Log(DBG_COMMANDS, "Options .. HTML Browser menu");
    // True only when a new path was accepted and saved; OnAppCommand does not use the result.
    if (!Settings().CheckTask(TaskOptions)) return false;
    CViewerPathDlg dlg(m_mainFrame.get(), Settings().m_viewerPath);
    if (dlg.DoModal() != kw::IDOK) return false;
    Settings().m_viewerPath = dlg.m_path;
    Settings().Save();
    return true;
}

void CKWkestrelApp::OnOptionsAlarmPrint() {
    kw::Log(DBG_COMMANDS, "Options .. Alarm print menu");
    if (!Settings().CheckTask(TaskOptions)) return;
    CSettings& s = Settings();
    CAlarmOptionsDlg dlg(m_mainFrame.get(), s.m_alarmPrint, s.m_pageLength, s.m_printPort);
    if (dlg.DoModal() != kw::IDOK) return;
    s.m_alarmPrint = dlg.m_printOnReceipt;
    s.m_pageLength = dlg.m_pageLength;
    s.m_printPort = dlg.m_portIndex;
    kw::Log(DBG_FILES, "Alarm print settings changed");
    CAlarmGrid* grid = m_mainFrame ? m_mainFrame->AlarmGrid() : nullptr;
    // The old port is closed even when printing stays off or the settings did not change.
    if (grid) grid->Printer().Close();
    if (s.m_alarmPrint) {
        // The alarm grid's one opener: it logs the failure itself.
        const bool opened = grid && grid->OpenPrintPort();
        if (!opened) {
            kw::AfxMessageBox(TextTable().GetText(kTextPrintPortFailed), kw::MB_OK);
            // After a failed open, printing on receipt is saved as off, with the page length and
            // port index still stored.
            s.m_alarmPrint = 0;
        }
    }
    s.Save();
}

void CKWkestrelApp::OnEmbeddedSetIdCommand() {
    // Writing the controller's identity is set-up work: it needs the options right.
    if (!Settings().CheckTask(TaskOptions)) {
        kw::Log(DBG_COMMANDS, "Embedded .. Set ID menu");
        return;
    }
    // The identity command itself runs only after the options right is granted.
    OnEmbeddedSetId();
}

bool CKWkestrelApp::OnAppCommand(unsigned id) {
    // Returns true for each id listed here, after running its handler, and false for any other id.
    switch (id) {
    case ID_FILE_OPEN: OnFileOpen(); return true;
    case ID_FILE_SAVE: OnFileSave(); return true;
    case ID_FILE_PRINT: OnFilePrint(); return true;
    case ID_FILE_PRINT_MENU: OnFilePrintMenu(); return true;
    case ID_FILE_PRINT_SETUP: OnFilePrintSetup(); return true;
    case ID_FILE_PRINT_PREVIEW: OnFilePrintPreview(); return true;
    case ID_OPTIONS_DEBUG: OnOptionsDebug(); return true;
    case ID_OPTIONS_PORT: OnOptionsPort(); return true;
    case ID_OPTIONS_SOUND: OnOptionsSound(); return true;
    case ID_OPTIONS_BROWSER: OnOptionsBrowser(); return true;
    case ID_OPTIONS_PRINT: OnOptionsAlarmPrint(); return true;
    case ID_PASSWORD_SETLEVEL: OnPasswordSetLevel(); return true;
    case ID_PASSWORD_CHANGE: OnPasswordChange(); return true;
    case ID_PASSWORD_TASKS: OnPasswordTasks(); return true;
    case ID_EMBEDDED_SETID: OnEmbeddedSetIdCommand(); return true;
    default: return false;
    }
}
