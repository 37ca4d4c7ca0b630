// The Password menu's commands: Set Level, Change and Tasks.
#include "app/ui/kwkestrel_app.h"

#include "app/link/comms.h"
#include "app/link/ui/link_ui_context.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/main_frame.h"
#include "app/ui/pass_tasks_dialog.h"

void CKWkestrelApp::OnPasswordSetLevel() {
    kw::Log(DBG_COMMANDS, "Passwords .. Level menu");
    RunAccessLevels(m_mainFrame.get(), Settings(), [this] { return IsOnline(); });
    // Some menu items follow the level. The link is asked after the dialogs: it
    // may have failed while they were open.
    if (m_mainFrame && IsConnected()) m_mainFrame->UpdateConnectMenus(true);
}

void CKWkestrelApp::OnPasswordChange() { ChangePasswords(LinkContext()); }

void CKWkestrelApp::OnPasswordTasks() { RunPassTasks(LinkContext()); }
