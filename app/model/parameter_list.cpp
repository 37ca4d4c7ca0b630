#include "app/model/parameter_list.h"

#include <bit>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/mman.h>

CAlarmStateMap g_alarmStateMap;

namespace {
const CAlarmStatusMap* g_alarmStatusTable = nullptr;
}

void SetAlarmStatusTable(const CAlarmStatusMap* table) { g_alarmStatusTable = table; }
const CAlarmStatusMap* GetAlarmStatusTable() { return g_alarmStatusTable; }

CParameterList::~CParameterList() { RemoveAll(); }

namespace {

// Large chunks are filled record by record straight after they are made: on huge
// pages the first touch of a big contract's records costs a few page faults
// instead of thousands.
constexpr size_t kHugePage = size_t{2} << 20;

void* AllocateChunk(size_t bytes) {
    void* chunk = nullptr;
    if (bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        chunk = std::aligned_alloc(kHugePage, rounded);
        if (chunk) ::madvise(chunk, rounded, MADV_HUGEPAGE);
    } else {
        chunk = std::malloc(bytes);
    }
    if (!chunk) throw std::bad_alloc();
    return chunk;
}

} // namespace

size_t CParameterList::Checked(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_size) throw std::out_of_range("CParameterList index");
    return static_cast<size_t>(index);
}

CParameter* CParameterList::Slot(size_t index) const {
    const size_t above = index >> kFirstChunkShift;
    if (above == 0) return m_chunks[0] + index;
    const size_t chunk = static_cast<size_t>(std::bit_width(above));
    return m_chunks[chunk] + (index - (kFirstChunk << (chunk - 1)));
}

void* CParameterList::NextSlot() {
    // The capacity of chunks 0 .. n-1 is kFirstChunk << (n - 1), and 0 without chunks.
    const size_t capacity = m_chunks.empty() ? 0 : kFirstChunk << (m_chunks.size() - 1);
    if (m_size == capacity) {
        const size_t records = ChunkCapacity(m_chunks.size());
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<CParameter*>(AllocateChunk(records * sizeof(CParameter))));
    }
    return Slot(m_size);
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
    for (CParameter* chunk : m_chunks) std::free(chunk);
    m_chunks.clear();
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
