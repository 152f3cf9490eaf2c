#pragma once

#include <string>
#include <unordered_map>

// A map from names to pointers it does not own (the menus' check states: an item whose name is
// present is checked).
class CStdStringPtrMap {
public:
    explicit CStdStringPtrMap(int buckets = 83) : m_map(static_cast<size_t>(buckets)) {}

    void* Find(const std::u16string& key) const {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second;
    }
    void Set(const std::u16string& key, void* value) { m_map[key] = value; }
    bool Remove(const std::u16string& key) { return m_map.erase(key) != 0; }
    void RemoveAll() { m_map.clear(); }
    int GetSize() const { return static_cast<int>(m_map.size()); }

private:
    std::unordered_map<std::u16string, void*> m_map;
};
