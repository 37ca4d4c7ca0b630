/*
 * Wraps a QTreeWidget in the handle-based tree calls the program makes, where a handle is simply
 * the item's QTreeWidgetItem pointer. Every handle InsertItem gives out goes into live_, and each
 * call checks the set through Item() before it casts, so a handle the tree does not hold is never
 * dereferenced. The caption's raw bytes and the caller's data word travel with each item in two
 * user roles. The widget's currentItemChanged signal drives the selection callback, which
 * clearing_ silences while DeleteAllItems or the destructor removes items.
 */
#include "platform/gui/tree_control.h"

#include "platform/gui/codec.h"

#include <QHeaderView>

namespace kw {

namespace {
// Caption bytes travel with the item, so GetItemText gives back exactly what went in.
constexpr int kBytesRole = Qt::UserRole + 1;
// The data word is stored as quint64, so a uintptr_t fits whole whatever the pointer width.
constexpr int kDataRole = Qt::UserRole + 2;
} // namespace

TreeControl::TreeControl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    header()->hide();
    setRootIsDecorated(true);   // buttons and lines at the root
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                // The old item is passed on only while live_ still holds it, so the callback never
                // receives a handle the tree no longer knows.
                if (clearing_ || !onChanged_) return;
                onChanged_(Handle(now), live_.count(Handle(before)) ? Handle(before) : nullptr);
            });
}

TreeControl::~TreeControl() {
    // Items removed while the QTreeWidget base is torn down then raise no selection callback.
    clearing_ = true;
}

QTreeWidgetItem* TreeControl::Item(TreeItemHandle item) const {
    // The cast happens only after the lookup in live_ succeeds.
    if (!item || !live_.count(item)) return nullptr;
    return static_cast<QTreeWidgetItem*>(item);
}

bool TreeControl::IsItem(TreeItemHandle item) const { return Item(item) != nullptr; }

TreeItemHandle TreeControl::InsertItem(const std::string& caption, TreeItemHandle parent) {
    QTreeWidgetItem* under = nullptr;
    // Both kTreeRoot and null mean top level; an unknown parent creates nothing.
    if (parent && parent != kTreeRoot) {
        under = Item(parent);
        if (!under) return nullptr;
    }
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQString(caption));
    // The bytes are kept beside the converted display text, so GetItemText returns exactly these
    // bytes even if the conversion does not round-trip.
    item->setData(0, kBytesRole, QByteArray(caption.data(), static_cast<qsizetype>(caption.size())));
    if (under)
        under->addChild(item);
    else
        addTopLevelItem(item);
    live_.insert(Handle(item));
    return Handle(item);
}

void TreeControl::DeleteAllItems() {
    clearing_ = true;
    clear();
    // live_ is emptied after clear(), so every handle given out earlier now fails Item().
    live_.clear();
    clearing_ = false;
}

TreeItemHandle TreeControl::GetRootItem() const {
    return topLevelItemCount() > 0 ? Handle(topLevelItem(0)) : nullptr;
}

TreeItemHandle TreeControl::GetParentItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    return i ? Handle(i->parent()) : nullptr;
}

TreeItemHandle TreeControl::GetChildItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    return i && i->childCount() > 0 ? Handle(i->child(0)) : nullptr;
}

TreeItemHandle TreeControl::GetNextSiblingItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    if (!i) return nullptr;
    if (QTreeWidgetItem* p = i->parent()) {
        const int at = p->indexOfChild(i);
        // With three children, the last one sits at index 2; 3 < 3 is false, so the answer is
        // null.
        return at + 1 < p->childCount() ? Handle(p->child(at + 1)) : nullptr;
    }
    const int at = indexOfTopLevelItem(i);
    return at + 1 < topLevelItemCount() ? Handle(topLevelItem(at + 1)) : nullptr;
}

TreeItemHandle TreeControl::GetPrevSiblingItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    if (!i) return nullptr;
    if (QTreeWidgetItem* p = i->parent()) {
        const int at = p->indexOfChild(i);
        return at > 0 ? Handle(p->child(at - 1)) : nullptr;
    }
    const int at = indexOfTopLevelItem(i);
    return at > 0 ? Handle(topLevelItem(at - 1)) : nullptr;
}

TreeItemHandle TreeControl::GetNextVisibleItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    return i ? Handle(itemBelow(i)) : nullptr;
}

TreeItemHandle TreeControl::GetPrevVisibleItem(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    return i ? Handle(itemAbove(i)) : nullptr;
}

int TreeControl::GetVisibleCount() const {
    int rowHeight = 0;
    if (topLevelItemCount() > 0) rowHeight = visualItemRect(topLevelItem(0)).height();
    // With uniform rows, the first row's height stands for all of them. With no items, or before
    // layout, the font height plus 2 is used, so the division never divides by zero. For example,
    // a 200-pixel viewport with 18-pixel rows gives 11, because a partly shown row is dropped.
    if (rowHeight <= 0) rowHeight = fontMetrics().height() + 2;
    return viewport()->height() / rowHeight;
}

std::string TreeControl::GetItemText(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    if (!i) return {};
    const QByteArray bytes = i->data(0, kBytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool TreeControl::SetItemData(TreeItemHandle item, std::uintptr_t data) {
    QTreeWidgetItem* i = Item(item);
    if (!i) return false;
    i->setData(0, kDataRole, QVariant::fromValue<quint64>(data));
    return true;
}

std::uintptr_t TreeControl::GetItemData(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    // An item whose data was never set reads 0, the same answer an unknown handle gets.
    return i ? static_cast<std::uintptr_t>(i->data(0, kDataRole).toULongLong()) : 0;
}

TreeItemHandle TreeControl::GetSelectedItem() const { return Handle(currentItem()); }

bool TreeControl::SelectItem(TreeItemHandle item) {
    if (!item) {
        // Clearing the current item emits currentItemChanged, so the callback sees (null, old
        // item).
        setCurrentItem(nullptr);
        return true;
    }
    QTreeWidgetItem* i = Item(item);
    if (!i) return false;
    setCurrentItem(i);
    // Scrolls the view so the newly current item is in view.
    scrollToItem(i);
    return true;
}

bool TreeControl::Expand(TreeItemHandle item, TreeExpand how) {
    QTreeWidgetItem* i = Item(item);
    if (!i) return false;
    switch (how) {
    case TreeExpand::Collapse: i->setExpanded(false); break;
    case TreeExpand::Expand: i->setExpanded(true); break;
    case TreeExpand::Toggle: i->setExpanded(!i->isExpanded()); break;
    }
    return true;
}

bool TreeControl::IsExpanded(TreeItemHandle item) const {
    QTreeWidgetItem* i = Item(item);
    return i && i->isExpanded();
}

} // namespace kw
