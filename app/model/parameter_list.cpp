#include "app/model/parameter_list.h"

#include "platform/core/large_block.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

CAlarmStateMap g_alarmStateMap;

namespace {
const CAlarmStatusMap* g_alarmStatusTable = nullptr;
}

void SetAlarmStatusTable(const CAlarmStatusMap* table) { g_alarmStatusTable = table; }
const CAlarmStatusMap* GetAlarmStatusTable() { return g_alarmStatusTable; }

CParameterList::~CParameterList() { RemoveAll(); }

size_t CParameterList::Checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_size) throw std::out_of_range("CParameterList index");
    return static_cast<size_t>(index);
}

CParameter* CParameterList::Slot(size_t index) const {
    const size_t above = index >> m_firstShift;
    if (above == 0) return m_chunks[0] + index;
    const size_t chunk = static_cast<size_t>(std::bit_width(above));
    return m_chunks[chunk] + (index - (FirstChunk() << (chunk - 1)));
}

// Chunks are filled record by record straight after they are made; the large
// ones sit on huge pages, so a big contract's records cost a few page faults.
void* CParameterList::NextSlot() {
    // The capacity of chunks 0 .. n-1 is FirstChunk() << (n - 1), and 0 without chunks.
    const size_t capacity = m_chunks.empty() ? 0 : FirstChunk() << (m_chunks.size() - 1);
    if (m_size == capacity) {
        m_chunks.reserve(m_chunks.size() + 1);
        void* chunk = nullptr;
        if (m_chunks.empty() && m_firstShift != kFirstChunkShift) {
            // A reservation the memory cannot hold is dropped, not fatal.
            try {
                chunk = kw::AllocateLargeBlock(FirstChunk() * sizeof(CParameter));
            } catch (const std::bad_alloc&) {
                m_firstShift = kFirstChunkShift;
            }
        }
        if (!chunk) chunk = kw::AllocateLargeBlock(ChunkCapacity(m_chunks.size()) * sizeof(CParameter));
        m_chunks.push_back(static_cast<CParameter*>(chunk));
    }
    return Slot(m_size);
}

void CParameterList::Reserve(size_t records) {
    if (!m_chunks.empty() || records == 0) return;
    // A power of two keeps the chunk of an index a matter of shifts; the part of
    // the block past the last record is never touched.
    records = std::min(records, kMaxReserved);
    m_firstShift = std::max(kFirstChunkShift, static_cast<size_t>(std::bit_width(records - 1)));
}

CParameter& CParameterList::Add(const CParameter& record) {
    CParameter* added = ::new (NextSlot()) CParameter(record);
    ++m_size;
    return *added;
}

CParameter& CParameterList::Add(CParameter&& record) {
    CParameter* added = ::new (NextSlot()) CParameter(std::move(record));
    ++m_size;
    return *added;
}

void CParameterList::RemoveAll() {
    for (size_t i = 0; i < m_size; ++i) Slot(i)->~CParameter();
    m_size = 0;
    for (CParameter* chunk : m_chunks) kw::FreeLargeBlock(chunk);
    m_chunks.clear();
    m_firstShift = kFirstChunkShift;
}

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
