// The operator's settings (persisted in "KWKestrel.set" in the bin folder) and the
// run-time access state (task levels, level passwords, bootstrap password, current
// level), which is never saved. One program-wide instance; GUI thread only.
#pragma once

#include "platform/core/archive.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

// The access-controlled tasks; each needs the level the controller assigns to it.
enum AccessTask : uint8_t {
    TaskEditValue = 0,
    TaskEditCritical = 1,
    TaskEditRunTime = 2,
    TaskEditPreset = 3,
    TaskEditLimits = 4,
    TaskResetAlarms = 5,
    TaskOpenParameterFile = 6,
    TaskSaveParameterFile = 7,
    TaskNewGraphic = 8,
    TaskOpenCanvas = 9,
    TaskSaveCanvas = 10,
    TaskOptions = 11,
    TaskPassTasks = 12,
};
inline constexpr int kAccessTasks = 13;

// Alarm printer ports by index.
inline constexpr int kPrintPortCount = 4;          // 0 LPT1, 1 LPT2, 2 COM1, 3 COM2
inline constexpr int kMaxComPort = 4;              // the port dialog offers COM1 to COM4; 0 = none
inline constexpr uint32_t kLinkBaud = 19200;

class CSettings {
public:
    CSettings() = default;
    virtual ~CSettings() = default;

    // Stores or loads the nine persisted fields in file order; a load ends with
    // the link's baud rate whatever the file held. A load that fails leaves the
    // archive failed; the caller decides.
    void Serialize(kw::CArchive& ar);

    // The settings file in the bin folder.
    static std::filesystem::path FilePath();
    // Writes the file atomically; on failure tells the operator (text 130).
    bool Save();
    bool Save(const std::filesystem::path& file);
    // Reads the file; a missing, short or damaged file gives the defaults.
    void Load();
    void Load(const std::filesystem::path& file);
    // The reader on its own: false (settings unchanged) for a short or damaged image.
    bool LoadFromBytes(std::span<const uint8_t> bytes);
    void SetDefaults();

    // True when the current level reaches the task's; else logs, tells the
    // operator (text 214) and answers false.
    bool CheckTask(uint8_t task);

    // Why the operator at the current level may not change mark `mark` (0 to 3 the
    // value elements, 4 the access level) of a parameter that needs `parameterLevel`
    // and has the type flags `typeFlags`: the parameter's level, the task of the mark
    // and the tasks of critical and run-time parameters, read from the task table
    // without a message. Null when he may.
    const char* MarkRefusal(int32_t parameterLevel, uint32_t typeFlags, int mark) const;

    // Persisted.
    int32_t m_debugLevel = 0;
    int32_t m_alarmPrint = 0;
    int32_t m_debugEnabled = 0;
    int32_t m_soundEnabled = 0;
    std::string m_viewerPath;
    int32_t m_port = 0;
    uint32_t m_baud = 0;
    int32_t m_pageLength = 0;
    int32_t m_printPort = 0;
    // Run-time access state.
    uint8_t g_taskLevels[256] = {};
    int32_t g_taskCount = 0;
    std::string g_levelPasswords[5];
    std::string m_bootstrapPassword;
    // Why the contract gave no usable bootstrap password (empty when it did): then
    // nothing typed matches and the bootstrap loader stays disabled.
    std::string m_bootstrapPasswordError;
    int32_t m_currentLevel = 0;
    int32_t m_bootstrapEnabled = 0;
};

// The one settings object of the program.
CSettings& Settings();
