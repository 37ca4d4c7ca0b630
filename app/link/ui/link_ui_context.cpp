/*
 * Checks that every hook of a LinkUiContext is filled and resolves its two folders, falling back
 * to the program's own folders when a field is left empty.
 */
#include "app/link/ui/link_ui_context.h"

#include "platform/core/paths.h"

#include <stdexcept>
#include <string>

LinkUiContext::LinkUiContext(CComms& comms_, CContractConfig& config_, CSettings& settings_, QWidget* parent_,
                             LinkUiHooks hooks)
    : comms(comms_), config(config_), settings(settings_), parent(parent_), m_hooks(std::move(hooks))
{
    // Checking here, in this order, means the wrappers never call an empty std::function later;
    // the first empty hook found is the one named.
    const auto require = [](bool filled, const char* name) {
        if (!filled) throw std::invalid_argument(std::string("LinkUiContext: no ") + name);
    };
    require(bool(m_hooks.setReplyWindow), "setReplyWindow");
    require(bool(m_hooks.commsFailed), "commsFailed");
    require(bool(m_hooks.onDisconnected), "onDisconnected");
    require(bool(m_hooks.invalidateInfo), "invalidateInfo");
    require(bool(m_hooks.showConnected), "showConnected");
    require(bool(m_hooks.connectCommand), "connectCommand");
}

std::filesystem::path LinkUiContext::WorkFolder() const
{
    // Example: with workFolder left empty, BOOTINFO.TXT is looked for in the program's bin folder.
    return workFolder.empty() ? kw::Folders().bin : workFolder;
}

std::filesystem::path LinkUiContext::ContractsFolder() const
{
    return contractsFolder.empty() ? kw::Folders().contracts : contractsFolder;
}
