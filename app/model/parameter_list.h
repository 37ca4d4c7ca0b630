// The per-mode parameter lists and the small keyed tables beside them.
#pragma once

#include "app/model/edit_info.h"
#include "app/model/parameter.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// The records of one mode in contract order. Records are never moved once added:
// plug-ins and windows keep CParameter pointers into the list, so the storage is a
// deque (appending leaves every existing record where it is). Pointers stay valid
// until RemoveAll or the list's end. Walk the list by index or iterator, not by
// stepping a pointer.
class CParameterList {
public:
    CParameterList() = default;
    CParameterList(const CParameterList&) = delete;
    CParameterList& operator=(const CParameterList&) = delete;
    virtual ~CParameterList() = default;

    // Appends a copy; the stored record (shares the state map and graphic ids).
    CParameter& Add(const CParameter& record);
    // Empties the list; state maps and graphic-id arrays go with their last record.
    void RemoveAll();

    int GetSize() const { return static_cast<int>(m_records.size()); }
    bool IsEmpty() const { return m_records.empty(); }
    CParameter& GetAt(int index) { return m_records.at(static_cast<size_t>(index)); }
    const CParameter& GetAt(int index) const { return m_records.at(static_cast<size_t>(index)); }
    CParameter& operator[](int index) { return GetAt(index); }
    const CParameter& operator[](int index) const { return GetAt(index); }

    auto begin() { return m_records.begin(); }
    auto end() { return m_records.end(); }
    auto begin() const { return m_records.begin(); }
    auto end() const { return m_records.end(); }

private:
    std::deque<CParameter> m_records;
};

// Menu-tree path as written in the contract -> tree item; exact, first match wins.
class CNamedTable {
public:
    virtual ~CNamedTable() = default;

    void Add(const std::string& name, void* value);
    void* Lookup(const std::string& name) const;
    void* GetAt(int index) const;
    int GetSize() const { return static_cast<int>(m_names.size()); }
    void RemoveAll();

private:
    std::vector<std::string> m_names;
    std::vector<void*> m_values;
};

// One [ALARMSTATUS] entry.
struct CAlarmStatusDef {
    std::string m_text;
    uint32_t m_textColour = 0;   // COLORREF 0x00BBGGRR
    uint32_t m_backColour = 0;
    std::string m_font;          // "Arial,10,0" .. six comma-separated parts
};
// Alarm state -> its text, colours and font; a later line for a state replaces it.
using CAlarmStatusMap = CKeyedMap<uint32_t, CAlarmStatusDef>;

// The alarm-status table ALARM records format their state with; the contract
// configuration installs its own. Null: every state reads "??".
void SetAlarmStatusTable(const CAlarmStatusMap* table);
const CAlarmStatusMap* GetAlarmStatusTable();

// The current state of one alarm parameter.
struct CAlarmState {
    uint8_t m_state = 0;         // 0: no alarm
    std::string m_date;
    std::string m_time;
    uint8_t m_changed = 0;
};
// Alarm parameter number -> current state; one program-wide table (GUI thread).
using CAlarmStateMap = CKeyedMap<uint32_t, CAlarmState>;

extern CAlarmStateMap g_alarmStateMap;
