/*
 * Keeps a popup menu as a plain list of item records and turns it into a Qt menu only when shown.
 * AppendMenu adds records, Find locates one by position or by command id, and CheckMenuItem and
 * EnableMenuItem change its flags through Find. TrackPopupMenu builds a QMenu from the list,
 * places it with PopupTopLeft, and reads the chosen command id back from the action's data.
 */
#include "platform/gui/menu.h"

#include "platform/gui/codec.h"

#include <QAction>
#include <QMenu>

#include <memory>

namespace kw {

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
    // Appending to a menu never created starts it as an empty popup first, so GetMenuItemCount
    // stops returning -1.
    if (!created_) CreatePopupMenu();
    Item item;
    item.separator = (flags & MF_SEPARATOR) != 0;
    // Separators keep id 0 and no text, and Find by command skips them.
    item.id = item.separator ? 0 : id;
    item.text = item.separator ? std::string() : text;
    item.checked = (flags & MF_CHECKED) != 0;
    // Either MF_GRAYED or MF_DISABLED turns the item off; with neither bit, the item is enabled.
    item.enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    items_.push_back(std::move(item));
    return true;
}

CMenu::Item* CMenu::Find(unsigned idOrPosition, unsigned flags) {
    // By position, separators count too. By command, the first item with the id wins when ids
    // repeat.
    if (flags & MF_BYPOSITION) return idOrPosition < items_.size() ? &items_[idOrPosition] : nullptr;
    for (Item& item : items_)
        if (!item.separator && item.id == idOrPosition) return &item;
    return nullptr;
}

int CMenu::CheckMenuItem(unsigned idOrPosition, unsigned flags) {
    Item* item = Find(idOrPosition, flags);
    if (!item) return -1;
    const int previous = item->checked ? MF_CHECKED : MF_UNCHECKED;
    // The same flags pick the lookup mode and the new state, so MF_BYPOSITION | MF_CHECKED checks
    // the item at that position.
    item->checked = (flags & MF_CHECKED) != 0;
    return previous;
}

int CMenu::EnableMenuItem(unsigned idOrPosition, unsigned flags) {
    Item* item = Find(idOrPosition, flags);
    if (!item) return -1;
    const int previous = item->enabled ? MF_ENABLED : MF_GRAYED;
    item->enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    return previous;
}

unsigned CMenu::GetMenuItemID(int position) const {
    // An out-of-range position gives (unsigned)-1; a separator gives 0.
    if (position < 0 || position >= static_cast<int>(items_.size())) return static_cast<unsigned>(-1);
    return items_[position].id;
}

QMenu* CMenu::BuildQMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    for (const Item& item : items_) {
        if (item.separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(ToQString(item.text));
        action->setData(item.id);
        // Only checked items are made checkable, so an unchecked item shows no check box at all.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
    }
    return menu;
}

QPoint PopupTopLeft(unsigned flags, QPoint at, QSize size) {
    QPoint p = at;
    // Right wins over centre when both bits are set. For example, at (100, 50) with size 80x40,
    // right and bottom give (20, 10), and centre alone gives x = 60.
    if (flags & TPM_RIGHTALIGN) p.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN) p.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN) p.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN) p.ry() -= size.height() / 2;
    return p;
}

unsigned CMenu::TrackPopupMenu(unsigned flags, int x, int y, QWidget* owner) const {
    // The unique_ptr frees the menu and its actions only after the chosen action's data has been
    // read.
    std::unique_ptr<QMenu> menu(BuildQMenu(owner));
    QAction* chosen = menu->exec(PopupTopLeft(flags, QPoint(x, y), menu->sizeHint()));
    // Dismissing the menu gives 0, the same value an item with id 0 would give.
    return chosen ? chosen->data().toUInt() : 0;
}

} // namespace kw
