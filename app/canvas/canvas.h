// CCanvas: the page of live graphics. Holds the graphic windows, its name and
// file in the contract folder, whether it has unsaved changes and how many
// records its graphics bind; passes polled values and the link state on to them
// and puts their records on the link's poll list.
#pragma once

#include "app/canvas/canvas_context.h"
#include "app/canvas/graphic_wnd.h"
#include "platform/core/paths.h"

#include <QWidget>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kw {
class CDC;
class CPrintInfo;
}

// The new-canvas name rules, after trimming white space at both ends: not empty
// and none of \ / : " ? < > | * (nor a NUL byte), so the name stays a file name
// in the contract folder.
std::string TrimCanvasName(const std::string& name);
bool IsValidCanvasName(const std::string& trimmedName);

class QMimeData;

// The drop target of the canvas (and of the mode toolbar's Graphic button): takes
// a parameter dragged from the grid, whose plain text is the grid's marker.
class CParameterDropTarget {
public:
    // A drop of `data`: when its text up to the first NUL is the marker, logs it,
    // sets the parameter-dropped flag (the grid then ignores the click that ended
    // the drag) and runs the context's parameterDropped. True when it was the
    // marker; the drop is reported as accepted either way.
    explicit CParameterDropTarget(CanvasContext& context) : m_context(context) {}
    bool Drop(const QMimeData* data);

private:
    CanvasContext& m_context;
};

class CCanvas : public QWidget, public CGraphicWnd::Owner {
    Q_OBJECT
public:
    // The most graphic windows a canvas holds, opened from its file or added: a
    // window's cost follows the screen, not the file. Records of a file past it are
    // named once, kept unopened and written back by a save after the windows, so
    // whatever the canvas holds opens again whole.
    static constexpr std::size_t kMaxOpenedGraphics = 32;

    explicit CCanvas(CanvasContext& context, QWidget* parent = nullptr);
    ~CCanvas() override;

    int AddGraphic(int graphicTypeId, QPoint screenPoint, CParameter* record);
    // False, the operator told why, when the canvas already holds the most graphics.
    bool RoomForGraphic() const;
    void Clear();
    // A contract is loaded: no canvas, named "None", nothing to save.
    void Reset();
    bool NewCanvas(const std::string& name);
    void ParameterUpdate(CParameter& record);
    bool IsParameterUsed(const CParameter* record) const;
    void RequestParameterValues();
    // An empty name asks for the file. True when the canvas now shows the file.
    bool Open(const std::string& name);
    bool Save();
    // The new name as the operator typed it; true when the canvas now lives under it.
    bool Rename(const std::string& newName);
    bool Delete();
    void SaveIfModified();
    void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
    void CommsStateNotification(int state);

    const std::string& Name() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }
    bool Exists() const { return m_exists; }
    bool Saved() const { return m_saved; }
    // Part of the file could not be read (its bytes are kept); saving asks first.
    bool ReadInPart() const { return m_unreadCount > 0; }
    int BoundTotal() const { return m_boundTotal; }
    const std::vector<CGraphicWnd*>& Graphics() const { return m_graphics; }
    // Records of the file past the graphics opened; a save writes them back.
    std::size_t UnopenedCount() const { return m_unopened.size(); }
    kw::CRect ClientRect() const;
    // The file of a canvas name in the contract folder (an existing file matched
    // without regard to case).
    std::filesystem::path CanvasFile(const std::string& name) const;


    kw::LRESULT OnGraphicNotify(kw::UINT message, CGraphicWnd* window) override;

    CParameterDropTarget& DropTarget() { return m_dropTarget; }
    CanvasContext& Context() const { return m_context; }

signals:
    // For the canvas bar: its name box to repaint, its canvas list to rebuild.
    void nameChanged();
    void listChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool IsOwnFile(const std::filesystem::path& path) const;
    void ReportUnopened() const;
    // Why a canvas file could not be read, with its path: too large, not a regular
    // file, or the system's reason.
    void ReportUnreadable(const std::filesystem::path& path, const std::string& why, kw::OpenRefusal refusal) const;

    CanvasContext& m_context;

    std::vector<CGraphicWnd*> m_graphics;
    int m_boundTotal = 0;
    bool m_saved = false;
    bool m_exists = false;
    std::string m_name = "None";
    // The file the canvas was opened from or last saved to; empty for a new canvas.
    std::filesystem::path m_file;
    uint32_t m_unreadCount = 0;
    std::vector<CanvasGraphicRecord> m_unopened;
    CParameterDropTarget m_dropTarget;
};
