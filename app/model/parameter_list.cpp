#include "app/model/parameter_list.h"

CAlarmStateMap g_alarmStateMap;

namespace {
const CAlarmStatusMap* g_alarmStatusTable = nullptr;
}

void SetAlarmStatusTable(const CAlarmStatusMap* table) { g_alarmStatusTable = table; }
const CAlarmStatusMap* GetAlarmStatusTable() { return g_alarmStatusTable; }

CParameter& CParameterList::Add(const CParameter& record) {
    m_records.push_back(record);
    return m_records.back();
}

void CParameterList::RemoveAll() { m_records.clear(); }

void CNamedTable::Add(const std::string& name, void* value) {
    m_names.push_back(name);
    m_values.push_back(value);
}

void* CNamedTable::Lookup(const std::string& name) const {
    for (size_t i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name) return m_values[i];
    return nullptr;
}

void* CNamedTable::GetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_values.size()) return nullptr;
    return m_values[static_cast<size_t>(index)];
}

void CNamedTable::RemoveAll() {
    m_names.clear();
    m_values.clear();
}
