// What the controller reports for one parameter, and the keyed tables of the model.
#pragma once

#include "platform/core/large_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A keyed table with the few operations the model uses of the class library's
// hash map: lookup, insert-or-replace, remove, remove-all and iteration (in key order).
template <class Key, class Value>
class CKeyedMap {
public:
    using Storage = std::map<Key, Value>;

    bool Lookup(const Key& key, Value& out) const {
        auto it = m_items.find(key);
        if (it == m_items.end()) return false;
        out = it->second;
        return true;
    }
    // The stored entry, or null; valid until the entry is removed.
    Value* Find(const Key& key) {
        auto it = m_items.find(key);
        return it == m_items.end() ? nullptr : &it->second;
    }
    const Value* Find(const Key& key) const {
        auto it = m_items.find(key);
        return it == m_items.end() ? nullptr : &it->second;
    }
    void SetAt(const Key& key, const Value& value) { m_items.insert_or_assign(key, value); }
    bool RemoveKey(const Key& key) { return m_items.erase(key) != 0; }
    void RemoveAll() { m_items.clear(); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    typename Storage::const_iterator begin() const { return m_items.begin(); }
    typename Storage::const_iterator end() const { return m_items.end(); }
    typename Storage::iterator begin() { return m_items.begin(); }
    typename Storage::iterator end() { return m_items.end(); }

private:
    Storage m_items;
};

// The same operations for a table filled in rising key order and seldom given a
// new key afterwards (a contract's state texts and alarm list): the entries lie
// sorted in one array, so a load makes one allocation per table instead of one
// per entry. A key out of order is inserted in place. Unlike CKeyedMap, a pointer
// from Find holds only until the next new key or removal.
template <class Key, class Value>
class CFlatKeyedMap {
public:
    using Entry = std::pair<Key, Value>;
    using Storage = std::vector<Entry, kw::LargeBlockAllocator<Entry>>;

    bool Lookup(const Key& key, Value& out) const {
        const Value* value = Find(key);
        if (!value) return false;
        out = *value;
        return true;
    }
    Value* Find(const Key& key) {
        auto it = Position(m_items, key);
        return it != m_items.end() && it->first == key ? &it->second : nullptr;
    }
    const Value* Find(const Key& key) const {
        auto it = Position(m_items, key);
        return it != m_items.end() && it->first == key ? &it->second : nullptr;
    }
    void SetAt(const Key& key, Value value) {
        if (m_items.empty() || m_items.back().first < key) {
            m_items.emplace_back(key, std::move(value));
            return;
        }
        auto it = Position(m_items, key);
        if (it != m_items.end() && it->first == key) it->second = std::move(value);
        else m_items.emplace(it, key, std::move(value));
    }
    bool RemoveKey(const Key& key) {
        auto it = Position(m_items, key);
        if (it == m_items.end() || it->first != key) return false;
        m_items.erase(it);
        return true;
    }
    void RemoveAll() { m_items.clear(); }
    // Room for `entries` without a new allocation.
    void Reserve(std::size_t entries) { m_items.reserve(entries); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    typename Storage::const_iterator begin() const { return m_items.begin(); }
    typename Storage::const_iterator end() const { return m_items.end(); }
    typename Storage::iterator begin() { return m_items.begin(); }
    typename Storage::iterator end() { return m_items.end(); }

private:
    template <class Items>
    static auto Position(Items& items, const Key& key) {
        return std::lower_bound(items.begin(), items.end(), key,
                                [](const Entry& entry, const Key& k) { return entry.first < k; });
    }

    Storage m_items;
};

// The controller's elements 0 to 3 (current, preset, low limit, high limit) as raw
// 32-bit values, and the access level 0 to 5.
struct EditInfo {
    uint32_t value[4] = {0, 0, 0, 0};
    uint8_t accessLevel = 0;

    bool operator==(const EditInfo&) const = default;
};

// Parameter number -> what the controller reported. Filled on the GUI thread from
// copies of reply data; the link threads never touch it.
using CEditInfoMap = CKeyedMap<uint32_t, EditInfo>;

extern CEditInfoMap g_editInfoMap;
