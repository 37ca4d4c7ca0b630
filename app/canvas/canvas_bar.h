// CCanvasBar: the strip along the bottom of the main frame. Shows the link state,
// the contract's identity and the open canvas's name, and carries the buttons
// that make, save, rename, delete and step through the canvases of the contract
// folder, whose sorted list it keeps.
#pragma once

#include "app/ui_base/command_target.h"

#include <QFont>
#include <QWidget>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CCanvas;
class CDropButton;
class QPushButton;

// Command ids of the bar and its pop-ups.
enum CanvasBarCommand : unsigned {
    ID_CANVAS_NEW = 200,
    ID_CANVAS_START = 201,
    ID_CANVAS_UP = 202,
    ID_CANVAS_DOWN = 203,
    ID_CANVAS_END = 204,
    ID_CANVAS_FILE = 205,
    ID_CANVAS_LIST = 206,
    ID_CANVAS_SAVE = 5500,
    ID_CANVAS_RENAME = 5501,
    ID_CANVAS_DELETE = 5502,
    ID_CANVAS_LIST_PREVIOUS = 6000,
    ID_CANVAS_LIST_NEXT = 6001,
    ID_CANVAS_LIST_FIRST = 6002,
    ID_CANVAS_LIST_LAST = 6999,
};

inline constexpr int kCanvasListPage = 30;

// Sorts ascending without regard to case, by the bar's shell sort.
void SortCanvasNames(std::vector<std::string>& names);

class CCanvasBar : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    // `leftWidth`: the main frame's tree and grid width, where the status box sits.
    CCanvasBar(QWidget* parent, CCanvas& canvas, int leftWidth);
    ~CCanvasBar() override;

    // Sets out the buttons for the bar's size (call once it has its size) and
    // reads the canvas list.
    void Layout();

    bool CanvasEditAllowed() const;
    // The buttons, File/New and the name box for the mode and the grid's table as
    // they are now; the main frame calls it whenever it changes either.
    void UpdateCanvasButtons();
    void SetConnected();
    void SetDisconnected();
    bool Connected() const { return m_connected; }
    void InvalidateInfo();
    void SetHintText(const std::string& text);
    std::string HintText() const { return m_hint; }
    void RefreshCanvasList();
    bool IsCanvasFileCurrent(const std::filesystem::path& path) const;
    const std::vector<std::string>& CanvasNames() const { return m_names; }
    void TrackCanvasListMenu();

    bool OnCommand(unsigned id) override;

    // The bar's buttons, by command id (for the layout and the tests).
    QPushButton* Button(unsigned id) const;
    QRect NameBox() const { return m_nameBox; }
    QRect StatusBox() const;
    // The lower right part, where the contract's identity is shown.
    QRect IdentityLine() const;
    // The font of the identity line: the bar's, made smaller until the three texts
    // fit `width` side by side.
    static QFont IdentityFont(const QString& left, const QString& middle, const QString& right, int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NewCanvas();
    void Step(unsigned id);
    void FilePopup();
    void OpenName(const std::string& name);
    int CurrentIndex() const;

    CCanvas& m_canvas;
    int m_leftWidth;
    QRect m_nameBox;
    CDropButton* m_fileButton = nullptr;
    CDropButton* m_newButton = nullptr;
    std::vector<QPushButton*> m_pictureButtons;  // start, up, down, end, list
    bool m_connected = false;
    std::string m_hint;
    std::vector<std::string> m_names;
    int m_listPage = 0;
    QPoint m_listPoint;
};
