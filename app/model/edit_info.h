// What the controller reports for one parameter, and the keyed tables of the model.
#pragma once

#include <cstdint>
#include <map>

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
