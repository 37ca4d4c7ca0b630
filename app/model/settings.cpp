/*
 * Loads, saves and checks the operator's settings, and answers access-level questions. Serialize
 * fixes the field order for both directions; Save serializes into an archive and writes it out,
 * and Load reads at most 256 KiB and hands the bytes to LoadFromBytes. LoadFromBytes parses into a
 * temporary CSettings, resets out-of-range port indices to 0, and copies into this object only
 * when the image was read whole with nothing left over; otherwise Load falls back to SetDefaults.
 * CheckTask and MarkRefusal compare m_currentLevel with the parameter's level and the per-task
 * levels in g_taskLevels.
 */
#include "app/model/settings.h"

#include "app/model/debug_log.h"
#include "app/model/parameter.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/atomic_file.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <vector>

namespace {

constexpr const char* kFileName = "KWKestrel.set";
// Nine small fields and a path: anything near this size is not a settings file.
constexpr size_t kMaxFileBytes = 256 * 1024;

} // namespace

CSettings& Settings() {
    // A function-local static, made on the first call and shared by every caller.
    static CSettings settings;
    return settings;
}

void CSettings::Serialize(kw::CArchive& ar) {
    if (ar.IsStoring()) {
        // Load reads in exactly this order, so a field added here must be added below at the same
        // place.
        ar << m_baud << m_alarmPrint << m_debugEnabled << m_viewerPath << m_pageLength << m_port
           << m_printPort << m_soundEnabled << m_debugLevel;
    } else {
        ar >> m_baud >> m_alarmPrint >> m_debugEnabled >> m_viewerPath >> m_pageLength >> m_port
           >> m_printPort >> m_soundEnabled >> m_debugLevel;
        // The file's baud value is read past and replaced, so the link always runs at kLinkBaud.
        m_baud = kLinkBaud;
    }
}

std::filesystem::path CSettings::FilePath() { return kw::Folders().bin / kFileName; }

bool CSettings::Save() { return Save(FilePath()); }

bool CSettings::Save(const std::filesystem::path& file) {
    kw::Log(DBG_FILES, "Saving settings to " + file.string());
    kw::CArchive ar;
    Serialize(ar);
    if (!kw::SaveFileAtomically(file, ar.Buffer())) {
        kw::Log(DBG_FILES, "Saving settings failed - can't open file");
        kw::AfxMessageBox(TextTable().GetText(kTextSettingsNotSaved), kw::MB_OK);
        return false;
    }
    return true;
}

void CSettings::Load() { Load(FilePath()); }

void CSettings::Load(const std::filesystem::path& file) {
    kw::Log(DBG_FILES, "Loading settings from " + file.string());
    std::vector<uint8_t> bytes;
    // A missing file and an unreadable one both give the defaults; only the log line tells them
    // apart.
    if (!kw::ReadFileBounded(file, kMaxFileBytes, bytes)) {
        std::error_code ec;
        kw::Log(DBG_FILES, std::filesystem::exists(file, ec)
                               ? "Loading settings - file unreadable, default used"
                               : "Loading settings - file not found, default used");
        SetDefaults();
        return;
    }
    if (!LoadFromBytes(bytes)) {
        kw::Log(DBG_FILES, "Loading settings - file damaged, default used");
        SetDefaults();
    }
}

bool CSettings::LoadFromBytes(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return false;
    kw::CArchive ar(bytes);
    // Reading into a separate object leaves this one unchanged when the image is damaged.
    CSettings read;
    read.Serialize(ar);
    // Bytes left over count as damage too: an image one byte longer than the nine fields is
    // refused.
    if (ar.Failed() || ar.Remaining() != 0) return false;

    // The indices pick devices and table entries later: keep them in range.
    if (read.m_port < 0 || read.m_port > kMaxComPort) {
        kw::Log(DBG_FILES, "Loading settings - port out of range, default used");
        read.m_port = 0;
    }
    // The printer port indexes four entries, 0 to 3, so a 4 becomes 0.
    if (read.m_printPort < 0 || read.m_printPort >= kPrintPortCount) {
        kw::Log(DBG_FILES, "Loading settings - printer port out of range, default used");
        read.m_printPort = 0;
    }
    // Only the nine persisted fields are copied; the run-time access state is left as it is.
    m_baud = read.m_baud;
    m_alarmPrint = read.m_alarmPrint;
    m_debugEnabled = read.m_debugEnabled;
    m_viewerPath = std::move(read.m_viewerPath);
    m_pageLength = read.m_pageLength;
    m_port = read.m_port;
    m_printPort = read.m_printPort;
    m_soundEnabled = read.m_soundEnabled;
    m_debugLevel = read.m_debugLevel;
    return true;
}

void CSettings::SetDefaults() {
    m_baud = kLinkBaud;
    m_alarmPrint = 0;
    m_debugEnabled = 0;
    m_soundEnabled = 0;
    m_viewerPath.clear();
    m_pageLength = 66;
    m_port = 0;
    m_printPort = 0;
    m_debugLevel = 0;
}

const char* CSettings::MarkRefusal(int32_t parameterLevel, uint32_t typeFlags, int mark) const {
    // The checks run in order and the first refusal wins: at level 2, a parameter needing level 3
    // is refused for its level before any task is looked at.
    if (m_currentLevel < parameterLevel) return "wrong password level";
    // Indexing the 256-entry table with a uint8_t keeps every task value in range.
    const auto above = [&](uint8_t task) { return static_cast<int32_t>(g_taskLevels[task]) > m_currentLevel; };
    if (mark == VE_CURRENT && above(TaskEditValue)) return "task level of value edits";
    if (mark == VE_PRESET && above(TaskEditPreset)) return "task level of preset edits";
    if ((mark == VE_LOW_LIMIT || mark == VE_HIGH_LIMIT) && above(TaskEditLimits)) return "task level of limit edits";
    // A mark that matches none of the four value tasks, such as the access level, meets only the
    // level check and these two flag checks.
    if ((typeFlags & PARAM_CRITICAL) && above(TaskEditCritical)) return "task level of critical parameters";
    if ((typeFlags & PARAM_RUN) && above(TaskEditRunTime)) return "task level of run-time parameters";
    return nullptr;
}

bool CSettings::CheckTask(uint8_t task) {
    // Meeting the task's level exactly is enough.
    if (m_currentLevel >= static_cast<int32_t>(g_taskLevels[task])) return true;
    kw::Log(DBG_COMMANDS, "Can't do operation - incorrect access level set");
    kw::AfxMessageBox(TextTable().GetText(kTextAccessTooLow), kw::MB_OK);
    return false;
}
