// What the controller reports for one parameter, and the keyed tables of the model.
#pragma once

#include "platform/core/large_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// What the keyed tables below share: lookup by copy, remove-all, the count and
// iteration in key order over the table's own storage and Find.
template <class Table, class Storage, class Key, class Value>
class KeyedTableBase {
public:
    bool Lookup(const Key& key, Value& out) const {
        const Value* value = static_cast<const Table*>(this)->Find(key);
        if (!value) return false;
        out = *value;
        return true;
    }
    Value* Find(const Key& key) {
        return const_cast<Value*>(static_cast<const Table*>(this)->Find(key));
    }
    void RemoveAll() { m_items.clear(); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    typename Storage::const_iterator begin() const { return m_items.begin(); }
    typename Storage::const_iterator end() const { return m_items.end(); }
    typename Storage::iterator begin() { return m_items.begin(); }
    typename Storage::iterator end() { return m_items.end(); }

protected:
    Storage m_items;
};

// A keyed table with the few operations the model uses of the class library's
// hash map: lookup, insert-or-replace, remove, remove-all and iteration (in key order).
template <class Key, class Value>
class CKeyedMap : public KeyedTableBase<CKeyedMap<Key, Value>, std::map<Key, Value>, Key, Value> {
public:
    using KeyedTableBase<CKeyedMap, std::map<Key, Value>, Key, Value>::Find;
    // The stored entry, or null; valid until the entry is removed.
    const Value* Find(const Key& key) const {
        auto it = this->m_items.find(key);
        return it == this->m_items.end() ? nullptr : &it->second;
    }
    void SetAt(const Key& key, const Value& value) { this->m_items.insert_or_assign(key, value); }
    bool RemoveKey(const Key& key) { return this->m_items.erase(key) != 0; }
};

// The same operations for a table filled in rising key order and seldom given a
// new key afterwards (a contract's state texts and alarm list): the entries lie
// sorted in one array, so a load makes one allocation per table instead of one
// per entry. A key out of order is inserted in place. Unlike CKeyedMap, a pointer
// from Find holds only until the next new key or removal.
template <class Key, class Value>
using FlatKeyedStorage = std::vector<std::pair<Key, Value>, kw::LargeBlockAllocator<std::pair<Key, Value>>>;

template <class Key, class Value>
class CFlatKeyedMap : public KeyedTableBase<CFlatKeyedMap<Key, Value>, FlatKeyedStorage<Key, Value>, Key, Value> {
public:
    using KeyedTableBase<CFlatKeyedMap, FlatKeyedStorage<Key, Value>, Key, Value>::Find;
    const Value* Find(const Key& key) const {
        auto it = Position(key);
        return it != this->m_items.end() && it->first == key ? &it->second : nullptr;
    }
    void SetAt(const Key& key, Value value) {
        auto& items = this->m_items;
        if (items.empty() || items.back().first < key) {
            items.emplace_back(key, std::move(value));
            return;
        }
        const auto it = items.begin() + (Position(key) - items.cbegin());
        if (it != items.end() && it->first == key) it->second = std::move(value);
        else items.emplace(it, key, std::move(value));
    }
    bool RemoveKey(const Key& key) {
        auto it = Position(key);
        if (it == this->m_items.end() || it->first != key) return false;
        this->m_items.erase(it);
        return true;
    }
    // Room for `entries` without a new allocation.
    void Reserve(std::size_t entries) { this->m_items.reserve(entries); }

private:
    typename FlatKeyedStorage<Key, Value>::const_iterator Position(const Key& key) const {
        return std::lower_bound(this->m_items.begin(), this->m_items.end(), key,
                                [](const std::pair<Key, Value>& entry, const Key& k) { return entry.first < k; });
    }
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
