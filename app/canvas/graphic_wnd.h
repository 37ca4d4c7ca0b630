// CGraphicWnd: the program's side of one plug-in graphic. It loads the plug-in
// named by its descriptor, creates the graphic, binds records to it and turns its
// own window events into calls of the plug-in's exports. On the canvas it sits in
// a captioned, movable and sizeable frame; in the graphic edit dialog it has no
// caption. The client area is a surface the plug-in draws in at any time.
#pragma once

#include "app/canvas/canvas_file.h"
#include "app/link/exchange_logic.h"
#include "app/model/graphic_table.h"
#include "app/model/parameter.h"
#include "platform/core/message_ids.h"
#include "platform/core/messages.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/surface.h"
#include "plugins/framework/plugin_api.h"

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

namespace kw {
class CMenu;
class CPrintInfo;
}
class CGraphicFrame;
struct CanvasContext;

// Context menu commands of a graphic window.
inline constexpr unsigned ID_GRAPHIC_CLOSE = 500;
inline constexpr unsigned ID_GRAPHIC_CHANGE = 501;
inline constexpr unsigned ID_GRAPHIC_LAST = 600;

// Shows a popup menu at a screen point, aligned there by the kw::TPM_ flags, and
// returns the chosen id (0: none). Tests replace it to see the menu and pick an
// item; the default tracks the real menu.
using PopupMenuTracker =
    std::function<unsigned(const kw::CMenu& menu, QPoint screenPoint, QWidget* owner, unsigned alignment)>;
PopupMenuTracker& GraphicPopupMenus();

class CGraphicWnd : public kw::SurfaceWindow, public kw::MessageTarget {
    Q_OBJECT
public:
    // Receives WM_GRAPHIC_CLOSED and WM_GRAPHIC_MOVED (the canvas); none in the edit dialog.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual kw::LRESULT OnGraphicNotify(kw::UINT message, CGraphicWnd* window) = 0;
    };

    enum class Style {
        Captioned,  // a canvas graphic: caption, system menu, sizing border
        EditMode,   // the graphic edit dialog's: no caption, window text "EDITMODE"
    };

    // Height of the caption bar and width of the sizing border of a captioned window.
    static constexpr int kCaptionHeight = 18;
    static constexpr int kBorder = 3;

    explicit CGraphicWnd(CanvasContext& context);
    ~CGraphicWnd() override;

    CGraphicDef m_def;
    int m_graphicTypeId = 0;

    // Creates the window over `rect` (parent coordinates, whole window) and the
    // plug-in's graphic. Never fails because of the plug-in.
    void Create(QWidget* parent, const kw::CRect& rect, Style style, int childId, Owner* owner);
    bool IsCreated() const { return m_created; }

    // Binds records by the plug-in's count; returns how many were bound.
    int AssignParameters(int graphicTypeId, CParameter* record, int element);
    void AssignParameter(CParameter* record, int element);
    const std::vector<CParameter*>& BoundRecords() const { return m_bound; }
    bool IsParameterUsed(const CParameter* record) const;

    void ParameterUpdate(CParameter* record);
    void CommsStateNotification(int state);
    // The preview of the Select Graphic list (needs no window).
    void DrawListImage(kw::CDC* dc, const kw::CRect& item);
    // Prints this graphic into the page area the canvas (client `canvasClient`) is given.
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area, const kw::CRect& canvasClient);

    // A canvas file's record of this window (edges in reference units) and back.
    CanvasGraphicRecord SaveToRecord(const kw::CRect& canvasClient);
    // Builds the window from a record; returns the records bound.
    int LoadFromRecord(const CanvasGraphicRecord& record, QWidget* parent, const kw::CRect& canvasClient, int childId,
                       Owner* owner);
    // The plug-in bytes are kept as read (library not loaded, no graphic).
    bool KeepsPluginData() const { return m_keepData; }
    bool PluginDataToEnd() const { return m_keepData && m_keptToEnd; }

    // Destroys the window; the object deletes itself once control is back in the
    // event loop (never inside its own handler), later still while an export runs.
    void DestroyWindow();
    bool IsBeingDestroyed() const { return m_destroying; }

    // The whole window (frame and caption) in its parent's client coordinates.
    kw::CRect WindowRect() const;
    void MoveWindow(const kw::CRect& rect);
    QWidget* TopWidget();
    void ShowWindow(bool show);

    GraphicHandle Handle() const { return m_handle; }
    bool LibraryLoaded() const { return m_plugin.IsLoaded(); }
    int Details() const { return m_details; }
    bool TickRegistered() const { return m_tickRegistered; }
    kw::HWND Hwnd() const { return m_hwnd; }

    // kw::MessageTarget: the ticker's WM_TIMER.
    kw::LRESULT HandleMessage(kw::Message& message) override;

    // Called by the frame after a move (sends WM_GRAPHIC_MOVED, springs back inside).
    void OnFrameMoved();

    // Brings the window's picture up to date for the screen when it is not (never
    // drawn, resized, or its graphic printed since): the plug-in's full paint runs
    // now, so what it draws next lands on a whole screen picture.
    void DrawFullyIfNeeded();

protected:
    void OnPaintSurface(kw::CDC& dc) override;
    void paintEvent(QPaintEvent* event) override;
    kw::LRESULT WindowProc(kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void LoadLibrary();
    // Runs an export that may draw outside a paint (a value, a tick, the link's
    // state): on a whole picture when any of the window shows, else nowhere.
    template <class Draw>
    void DrawOutsidePaint(Draw&& draw);
    void ContextMenu(QPoint clientPoint);
    void OnMenuCommand(unsigned id);
    void ChangeGraphic();
    void FinishDestroy();
    void BringToTop();
    kw::UINT KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const;
    template <class Fn, class... Args>
    void Call(const char* name, Args... args);

    CanvasContext& m_context;
    bool m_created = false;
    bool m_tickRegistered = false;
    int m_details = 0;
    std::vector<CParameter*> m_bound;
    GraphicHandle m_handle = nullptr;
    kw::SharedPlugin m_plugin;
    bool m_loadTried = false;
    Style m_style = Style::Captioned;
    Owner* m_owner = nullptr;
    CGraphicFrame* m_frame = nullptr;
    kw::HWND m_hwnd = 0;
    int m_exportDepth = 0;
    bool m_destroying = false;
    QPoint m_placedAt;  // where the window was last put or moved to
    bool m_destroyPending = false;
    bool m_keepData = false;
    bool m_keptToEnd = false;
    std::vector<uint8_t> m_keptData;
    // The edges a canvas file gave (reference units) and where they put the window
    // in the canvas's client coordinates.
    bool m_hasStored = false;
    kw::CRect m_stored;
    kw::CRect m_storedAt;
    // Dragged run-time values Save would hold back: told once per window, and the
    // edit dialog has a window of its own each time it opens.
    CHeldBackNotice m_heldBack{"Graphic edit"};
    CParameter* m_heldBackRecord = nullptr;  // its drag was undone: drawn again on release
};
