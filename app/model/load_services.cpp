/*
 * Gives the headless menu tree 1-based handles: inserting appends an item and returns the new
 * count as its handle, and Find maps a handle back, refusing null or unknown ones.
 */
#include "app/model/load_services.h"

HTREEITEM CHeadlessMenuTree::InsertItem(int mode, const std::string& caption, HTREEITEM parent) {
    m_items.push_back({mode, caption, parent});
    return reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(m_items.size()));
}

const CHeadlessMenuTree::Item* CHeadlessMenuTree::Find(HTREEITEM item) const {
    const intptr_t k = reinterpret_cast<intptr_t>(item);
    if (k < 1 || k > static_cast<intptr_t>(m_items.size())) return nullptr;
    return &m_items[static_cast<size_t>(k - 1)];
}
