// A popup menu lent to a plug-in: the host puts its own items in, the plug-in
// appends its items, and the host shows it and acts on the chosen command.
#pragma once

#include <string>
#include <vector>

#include <QPoint>
#include <QSize>

class QMenu;
class QWidget;

namespace kw {

enum : unsigned {
    MF_STRING = 0x0, MF_ENABLED = 0x0, MF_UNCHECKED = 0x0, MF_BYCOMMAND = 0x0,
    MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_BYPOSITION = 0x400,
    MF_SEPARATOR = 0x800,
};
enum : unsigned {
    TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4, TPM_RIGHTALIGN = 0x8,
    TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
    TPM_RETURNCMD = 0x100,
};

// Where a popup of `size` puts its top-left corner for the alignment flags at `at`.
QPoint PopupTopLeft(unsigned flags, QPoint at, QSize size);

class CMenu {
public:
    struct Item {
        unsigned id = 0;
        std::string text;        // program bytes
        bool separator = false;
        bool checked = false;
        bool enabled = true;
    };

    bool CreatePopupMenu() { items_.clear(); created_ = true; return true; }
    bool DestroyMenu() { const bool had = created_; items_.clear(); created_ = false; return had; }
    bool AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
    // Both return the item's previous state (MF_CHECKED / MF_GRAYED), or -1 when there is no such item.
    int CheckMenuItem(unsigned idOrPosition, unsigned flags);
    int EnableMenuItem(unsigned idOrPosition, unsigned flags);
    int GetMenuItemCount() const { return created_ ? static_cast<int>(items_.size()) : -1; }
    unsigned GetMenuItemID(int position) const;
    const std::vector<Item>& Items() const { return items_; }

    // The menu as a Qt menu; each action carries its command id as data.
    QMenu* BuildQMenu(QWidget* parent) const;
    // Shows the menu at a screen point, placed by the alignment flags (left, centre
    // or right edge, top, middle or bottom at the point), and returns the chosen
    // command id, 0 when none.
    unsigned TrackPopupMenu(unsigned flags, int x, int y, QWidget* owner) const;

private:
    Item* Find(unsigned idOrPosition, unsigned flags);

    std::vector<Item> items_;
    bool created_ = false;
};

} // namespace kw
