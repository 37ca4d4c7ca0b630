#include "app/model/contract_config.h"
#include "app/model/settings.h"
#include "platform/core/ui_services.h"

// Playing replaces whatever plays; the player gets the stored path and nothing else.
void CContractConfig::PlaySoundSlot(int slot) {
    if (slot < 0 || slot >= static_cast<int>(m_soundFile.size())) return;
    if (!Settings().m_soundEnabled) return;
    const std::string& file = m_soundFile[static_cast<size_t>(slot)];
    if (!file.empty()) kw::Sound().Play(file, m_soundLoop[static_cast<size_t>(slot)] == 1);
    m_playingSound = slot;
}

void CContractConfig::StopSound() {
    kw::Sound().Purge();
    m_playingSound = -1;
}
