#include "app/link/ui/link_ui_context.h"

#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "platform/core/paths.h"

void LinkUiContext::SetReplyWindow(kw::HWND hwnd) const
{
    if (setReplyWindow)
        setReplyWindow(hwnd);
    else
        comms.SetReplyWindow(hwnd);
}

void LinkUiContext::CommsFailed(kw::WPARAM wParam, kw::LPARAM lParam) const
{
    if (commsFailed)
        commsFailed(wParam, lParam);
    else
        kw::SendMessage(comms.MainFrame(), WM_COMMS_FAILED, wParam, lParam);
}

std::filesystem::path LinkUiContext::WorkFolder() const
{
    return workFolder.empty() ? kw::Folders().bin : workFolder;
}

std::filesystem::path LinkUiContext::ContractsFolder() const
{
    return contractsFolder.empty() ? kw::Folders().contracts : contractsFolder;
}
