// The per-mode parameter lists and the small keyed tables beside them.
#pragma once

#include "app/model/edit_info.h"
#include "app/model/parameter.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

// The records of one mode in contract order. Records are never moved once added:
// plug-ins and windows keep CParameter pointers into the list, so the records sit
// in chunks the list owns, each twice the size of the one before, and appending
// leaves every existing record where it is. A load of many records thus costs a
// few allocations rather than one per record, and one when the count is reserved
// first. Pointers stay valid until RemoveAll or the list's end. Walk the list by
// index or iterator, not by stepping a pointer.
class CParameterList {
public:
    CParameterList() = default;
    CParameterList(const CParameterList&) = delete;
    CParameterList& operator=(const CParameterList&) = delete;
    virtual ~CParameterList();

    // Appends a copy; the stored record (shares the state map and graphic ids).
    CParameter& Add(const CParameter& record);
    CParameter& Add(CParameter&& record);
    // Empties the list; state maps and graphic-id arrays go with their last record.
    void RemoveAll();
    // Room for about `records` records in one block, taken only by an empty list
    // (a list with records keeps its chunks). Adding more still works.
    void Reserve(size_t records);

    int GetSize() const { return static_cast<int>(m_size); }
    bool IsEmpty() const { return m_size == 0; }
    CParameter& GetAt(int index) { return *Slot(Checked(index)); }
    const CParameter& GetAt(int index) const { return *Slot(Checked(index)); }
    CParameter& operator[](int index) { return GetAt(index); }
    const CParameter& operator[](int index) const { return GetAt(index); }

    template <typename Record>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CParameter;
        using difference_type = std::ptrdiff_t;
        using pointer = Record*;
        using reference = Record&;

        Iterator() = default;
        Iterator(const CParameterList* list, size_t index) : m_list(list), m_index(index) {}
        Record& operator*() const { return *m_list->Slot(m_index); }
        Record* operator->() const { return m_list->Slot(m_index); }
        Iterator& operator++() {
            ++m_index;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++m_index;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }

    private:
        const CParameterList* m_list = nullptr;
        size_t m_index = 0;
    };

    Iterator<CParameter> begin() { return {this, 0}; }
    Iterator<CParameter> end() { return {this, m_size}; }
    Iterator<const CParameter> begin() const { return {this, 0}; }
    Iterator<const CParameter> end() const { return {this, m_size}; }

private:
    // Chunk 0 holds 1 << m_firstShift records, chunk c > 0 holds that << (c - 1),
    // so the records before chunk c > 0 number as many too.
    static constexpr size_t kFirstChunkShift = 6;
    static constexpr size_t kMaxReserved = size_t{1} << 20;
    size_t FirstChunk() const { return size_t{1} << m_firstShift; }
    size_t ChunkCapacity(size_t chunk) const { return chunk == 0 ? FirstChunk() : FirstChunk() << (chunk - 1); }

    size_t Checked(int index) const;
    CParameter* Slot(size_t index) const;
    // Room for record m_size, with a new chunk when the last one is full.
    void* NextSlot();

    std::vector<CParameter*> m_chunks;   // raw storage; records constructed up to m_size
    size_t m_size = 0;
    size_t m_firstShift = kFirstChunkShift;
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
using CAlarmStateMap = CFlatKeyedMap<uint32_t, CAlarmState>;

extern CAlarmStateMap g_alarmStateMap;
