// The Password menu's commands: Set Level, Change and Tasks.
#include "app/ui/kwkestrel_app.h"

#include "app/link/comms.h"
#include "app/link/ui/link_ui_context.h"
#include "app/model/debug_log.h"
#include "app/model/settings.h"
#include "app/ui/access_dialogs.h"
#include "app/ui/main_frame.h"
#include "app/ui/pass_tasks_dialog.h"

#include <chrono>

namespace {
constexpr std::chrono::milliseconds kFlagWait{2000};
}

void CKWkestrelApp::OnPasswordSetLevel() {
    kw::Log(DBG_COMMANDS, "Passwords .. Level menu");
    std::uint32_t flags = 0;
    {
        CLinkLock lock(m_comms.QueueMutex(), kFlagWait);
        if (lock) flags = m_comms.GetFlags();
    }
    RunAccessLevels(m_mainFrame.get(), Settings(), (flags & LINK_ONLINE) != 0);
    // Some menu items follow the level.
    if ((flags & LINK_CONNECTED) && m_mainFrame) m_mainFrame->UpdateConnectMenus(true);
}

void CKWkestrelApp::OnPasswordChange() { ChangePasswords(LinkContext()); }

void CKWkestrelApp::OnPasswordTasks() { RunPassTasks(LinkContext()); }
