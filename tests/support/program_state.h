// Program-wide state a test changes, put back when the scope ends, so that a test
// binary gives the same results whole, in one process, as one test per process.
#pragma once

#include "app/model/debug_log.h"
#include "app/model/edit_info.h"
#include "app/model/parameter_list.h"
#include "app/model/settings.h"
#include "app/model/text_table.h"
#include "tests/support/platform_state.h"

namespace kwtest {

// The model's program-wide objects: the settings (task table, current level,
// passwords and the rest), the text table, the edit-information and alarm-state
// maps, the alarm-status table records format with, the folders, and the debug
// log (one the scope created is destroyed).
class RestoreProgramState {
public:
    RestoreProgramState()
        : settings_(Settings()),
          texts_(TextTable()),
          editInfo_(g_editInfoMap),
          alarmStates_(g_alarmStateMap),
          alarmStatus_(GetAlarmStatusTable()),
          hadLog_(DebugLog() != nullptr) {}
    ~RestoreProgramState() {
        if (!hadLog_) CDebugLog::Destroy();
        SetAlarmStatusTable(alarmStatus_);
        g_alarmStateMap = alarmStates_;
        g_editInfoMap = editInfo_;
        TextTable() = texts_;
        Settings() = settings_;
    }
    RestoreProgramState(const RestoreProgramState&) = delete;
    RestoreProgramState& operator=(const RestoreProgramState&) = delete;

private:
    RestoreFolders folders_;
    CSettings settings_;
    CTextTable texts_;
    CEditInfoMap editInfo_;
    CAlarmStateMap alarmStates_;
    const CAlarmStatusMap* alarmStatus_;
    bool hadLog_;
};

} // namespace kwtest
