/*
 * A window that hosts one graphic plug-in: captioned on the canvas, or bare inside the edit
 * dialog. Creation, loading, saving, painting, mouse input, timer ticks, parameter updates and
 * printing are all passed to exports of the library named in the graphic's descriptor. Plug-in
 * calls go through Call, which counts their nesting in m_exportDepth. A DestroyWindow requested
 * inside a plug-in call is therefore put off until the outermost call has returned. On the canvas,
 * a CGraphicFrame draws the caption and border, moves and sizes the window, and reports each move
 * to OnFrameMoved, which keeps the window inside its parent. Windows are read from and written to
 * canvas file records, keeping the file's reference units, and keeping plug-in bytes that nothing
 * can read unchanged.
 */
#include "app/canvas/graphic_wnd.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_dialogs.h"
#include "app/canvas/canvas_context.h"
#include "app/canvas/geometry.h"
#include "app/canvas/plugin_host.h"
#include "app/link/comms.h"
#include "app/model/contract_parser.h"
#include "app/model/edit_info.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui_base/ui_mode.h"
#include "platform/core/archive.h"
#include "platform/core/message_ids.h"
#include "platform/core/ui_services.h"
#include "platform/gui/codec.h"
#include "platform/gui/dc.h"
#include "platform/gui/fonts.h"
#include "platform/gui/menu.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <utility>

using kw::CRect;

// ---------------------------------------------------------------- frame

namespace {
// The client area inside the sizing border, below the caption.
void PlaceInFrame(QWidget* client, QSize frame) {
    // The client sits kBorder in from the left and kBorder plus kCaptionHeight down. Its size is
    // floored at 0, so a frame smaller than its decorations gives an empty client rather than a
    // negative size.
    client->setGeometry(CGraphicWnd::kBorder, CGraphicWnd::kBorder + CGraphicWnd::kCaptionHeight,
                        std::max(0, frame.width() - 2 * CGraphicWnd::kBorder),
                        std::max(0, frame.height() - 2 * CGraphicWnd::kBorder - CGraphicWnd::kCaptionHeight));
}
} // namespace

// The caption bar and sizing border around a canvas graphic. Dragging the caption
// moves the window, dragging the border sizes it (not below the minimum size).
class CGraphicFrame : public QWidget {
public:
    CGraphicFrame(QWidget* parent, CGraphicWnd* graphic) : QWidget(parent), m_graphic(graphic) {
        setMouseTracking(true);
        // It paints all of itself, so a window it wholly covers is never painted
        // and never makes its picture.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(192, 192, 192));
        p.setPen(QColor(128, 128, 128));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        // The caption bar spans the inner width just below the top border; its text is inset 3
        // pixels and vertically centred.
        const QRect bar(CGraphicWnd::kBorder, CGraphicWnd::kBorder, width() - 2 * CGraphicWnd::kBorder,
                        CGraphicWnd::kCaptionHeight);
        p.fillRect(bar, QColor(0, 0, 128));
        p.setPen(Qt::white);
        p.drawText(bar.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   kw::ToQString(m_graphic->m_def.m_caption));
    }

    void resizeEvent(QResizeEvent*) override { PlaceInFrame(m_graphic, size()); }

    // Every frame move goes to OnFrameMoved, including the moves Qt delivers when a hidden frame
    // is shown. OnFrameMoved sorts those out against m_placedAt.
    void moveEvent(QMoveEvent*) override { m_graphic->OnFrameMoved(); }

    void mousePressEvent(QMouseEvent* e) override {
        // Any button raises the frame, but only the left one starts a drag. The press position and
        // the starting geometry are stored so that each move is measured from the start instead of
        // adding up deltas.
        raise();
        if (e->button() != Qt::LeftButton) return;
        m_pressGlobal = e->globalPosition().toPoint();
        m_startGeometry = geometry();
        // An empty edge set (the press was not within kBorder of a side) means a move. At a
        // corner, two edge flags combine and both edges follow the mouse.
        m_edges = EdgesAt(e->position().toPoint());
        m_dragging = true;
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (!m_dragging) return;
        const QPoint d = e->globalPosition().toPoint() - m_pressGlobal;
        QRect g = m_startGeometry;
        if (m_edges == 0) {
            g.translate(d);
            move(g.topLeft());
            return;
        }
        const kw::CSize min = canvas_geometry::MinimumTrackSize(
            m_graphic->m_def.m_minWidth, m_graphic->m_def.m_minHeight, kw::Screen().Width(), kw::Screen().Height());
        // QRect's right() is left + width - 1, so these limits hold the width at min.cx or more.
        // With 100..299 (width 200) and min.cx 150, a drag of the left edge by +100 stops at 150.
        if (m_edges & kLeft) g.setLeft(std::min(g.left() + d.x(), g.right() + 1 - min.cx));
        if (m_edges & kRight) g.setRight(std::max(g.right() + d.x(), g.left() + min.cx - 1));
        if (m_edges & kTop) g.setTop(std::min(g.top() + d.y(), g.bottom() + 1 - min.cy));
        if (m_edges & kBottom) g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.cy - 1));
        setGeometry(g);
    }

    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }

private:
    enum { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };
    // Each side of the frame counts as a handle over the kBorder pixels nearest to it.
    int EdgesAt(QPoint p) const {
        const int b = CGraphicWnd::kBorder;
        int edges = 0;
        if (p.x() < b) edges |= kLeft;
        if (p.x() >= width() - b) edges |= kRight;
        if (p.y() < b) edges |= kTop;
        if (p.y() >= height() - b) edges |= kBottom;
        return edges;
    }

    CGraphicWnd* m_graphic;
    bool m_dragging = false;
    int m_edges = 0;
    QPoint m_pressGlobal;
    QRect m_startGeometry;
};

// ---------------------------------------------------------------- popup menus

PopupMenuTracker& GraphicPopupMenus() {
    // The tracker is built on first use. It adds TPM_RETURNCMD, so it returns the chosen command
    // id instead of posting it.
    static PopupMenuTracker tracker = [](const kw::CMenu& menu, QPoint at, QWidget* owner, unsigned alignment) {
        return menu.TrackPopupMenu(alignment | kw::TPM_RETURNCMD, at.x(), at.y(), owner);
    };
    return tracker;
}

// ---------------------------------------------------------------- window

CGraphicWnd::CGraphicWnd(CanvasContext& context) : m_context(context) {}

CGraphicWnd::~CGraphicWnd() {
    // Gone without DestroyWindow (its parent went first): the graphic still ends.
    if (m_tickRegistered) m_context.comms.UnregisterTickWindow(m_hwnd);
    m_tickRegistered = false;
    // FinishDestroy nulls m_handle and zeroes m_hwnd, so a window already destroyed does not free
    // its graphic or unregister itself a second time here.
    if (m_handle) {
        if (const auto destroy = m_plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic)) destroy(m_handle);
        m_handle = nullptr;
    }
    if (m_hwnd) kw::UnregisterWindow(m_hwnd);
    m_bound.clear();
    m_plugin.Release();
}

// Does nothing when no library is loaded or the export is missing. The depth count means a
// DestroyWindow made from inside `fn` only marks the destroy as pending. Once the outermost call
// has returned, FinishDestroy runs here.
template <class Fn, class... Args>
void CGraphicWnd::Call(const char* name, Args... args) {
    if (!m_plugin) return;
    const Fn fn = m_plugin.GetExport<Fn>(name);
    if (!fn) return;
    ++m_exportDepth;
    fn(args...);
    --m_exportDepth;
    if (m_exportDepth == 0 && m_destroyPending) {
        m_destroyPending = false;
        FinishDestroy();
    }
}

void CGraphicWnd::LoadLibrary() {
    // Tried once: a library that cannot be loaded is not searched for at every paint.
    if (m_loadTried) return;
    m_loadTried = true;
    // A library that fails to load leaves m_plugin empty. Every later path then falls back to the
    // not-loadable drawing or to keeping the bytes.
    m_plugin = AcquireGraphicPlugin(m_def.m_pluginFile);
}

void CGraphicWnd::Create(QWidget* parent, const CRect& rect, Style style, int childId, Owner* owner) {
    m_style = style;
    m_owner = owner;
    // Captioned: a frame is made as a child of `parent`, and this window goes inside the frame.
    // Otherwise (the edit dialog) the window is placed directly in `parent` with the edit-mode
    // text.
    if (style == Style::Captioned) {
        m_frame = new CGraphicFrame(parent, this);
        m_frame->setObjectName(QStringLiteral("graphic%1").arg(childId));
        setParent(m_frame);
        // A canvas window never has an empty text: the plug-in would take its edit layout.
        SetWindowText(m_def.m_caption.empty() ? std::string(" ") : m_def.m_caption);
    } else {
        setParent(parent);
        setObjectName(QStringLiteral("graphic%1").arg(childId));
        SetWindowText(kEditModeWindowText);
    }
    setMouseTracking(true);
    MoveWindow(rect);
    m_hwnd = kw::RegisterWindow(this);
    m_created = true;

    m_details = 0;
    m_tickRegistered = false;
    LoadLibrary();
    if (const auto create = m_plugin.GetExport<CreateGraphicFn>(kExportCreateGraphic)) {
        ++m_exportDepth;
        // Creation counts as a plug-in call, so a DestroyWindow made during it only marks the
        // destroy as pending.
        m_handle = create(&m_def.m_definition);
        --m_exportDepth;
    }
    if (const auto details = m_plugin.GetExport<RequestDetailsFn>(kExportRequestDetails)) m_details = details(m_handle);
    // Only plug-ins that report GRAPHIC_WANTS_TICKS are registered for comms ticks. The flag lets
    // FinishDestroy or the destructor unregister them exactly once.
    if (m_details & GRAPHIC_WANTS_TICKS) {
        m_context.comms.RegisterTickWindow(m_hwnd);
        m_tickRegistered = true;
    }
    ShowWindow(true);
    BringToTop();
}

// All geometry, visibility and stacking go through the outermost widget: the frame when there is
// one, otherwise this window.
QWidget* CGraphicWnd::TopWidget() { return m_frame ? static_cast<QWidget*>(m_frame) : this; }

CRect CGraphicWnd::WindowRect() const {
    const QRect g = m_frame ? m_frame->geometry() : geometry();
    // Returned with exclusive right and bottom edges (left + width), unlike QRect's right().
    return CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height());
}

void CGraphicWnd::MoveWindow(const CRect& r) {
    TopWidget()->setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    // The client area takes its size at once, also while the canvas is hidden (the
    // frame hears of its own size only when shown).
    if (m_frame) PlaceInFrame(this, m_frame->size());
    // Qt delivers the move of a hidden window when it is shown: that is no move by the operator.
    m_placedAt = TopWidget()->pos();
}

void CGraphicWnd::ShowWindow(bool show) { TopWidget()->setVisible(show); }

void CGraphicWnd::BringToTop() { TopWidget()->raise(); }

int CGraphicWnd::AssignParameters(int graphicTypeId, CParameter* record, int element) {
    int n = 1;
    // A plug-in without the count export takes one parameter.
    if (const auto count = m_plugin.GetExport<RequestNumberParametersFn>(kExportRequestNumberParameters))
        n = count(m_handle);
    // With one parameter, the given record is bound.
    if (n == 1) {
        AssignParameter(record, element);
        return 1;
    }
    // Otherwise the first n parameters of the current mode's list that offer this graphic type are
    // bound, in list order. The given record need not be among them. If n is 3 and only 2
    // parameters qualify, 2 is returned. A count of zero or less, or a mode out of range, binds
    // nothing.
    int bound = 0;
    const int mode = CurrentModeIndex();
    if (n <= 0 || mode < 0 || mode >= kParameterModes) return 0;
    for (CParameter& candidate : m_context.contract.m_parameters[mode]) {
        if (bound >= n) break;
        if (!candidate.HasGraphicType(graphicTypeId)) continue;
        AssignParameter(&candidate, element);
        ++bound;
    }
    return bound;
}

void CGraphicWnd::AssignParameter(CParameter* record, int element) {
    Call<AssignParameterFn>(kExportAssignParameter, m_handle, record, element);
    // m_bound keeps the binding order. SaveToRecord writes the numbers in this order, and
    // ChangeGraphic works on the first entry.
    m_bound.push_back(record);
}

bool CGraphicWnd::IsParameterUsed(const CParameter* record) const {
    return std::find(m_bound.begin(), m_bound.end(), record) != m_bound.end();
}

void CGraphicWnd::DrawFullyIfNeeded() {
    if (!m_plugin || m_destroying) return;
    // The whole picture is regenerated when there is no image or it is no longer valid, so the
    // incremental draw that follows lands on a complete picture.
    if (!HasSurfaceImage() || !GetSurface().IsValid()) RefreshSurface();
}

template <class Draw>
void CGraphicWnd::DrawOutsidePaint(Draw&& draw) {
    // Nobody sees the window: the graphic still learns what it is told, but draws
    // nowhere, and the window gives up its picture. Its next paint is a full one,
    // so no update lands on a picture that missed the ones before it.
    if (IsShownNowhere()) {
        const DrawingNowhere unseen(*this);
        draw();
        return;
    }
    DrawFullyIfNeeded();
    draw();
}

void CGraphicWnd::ParameterUpdate(CParameter* record) {
    // Checked before anything is drawn, so a plug-in that ignores updates never causes a refresh
    // or a DC request.
    if (!m_plugin || !m_plugin.GetExport(kExportParameterUpdate)) return;
    DrawOutsidePaint([&] {
        // A device context is taken for each update and released as soon as the plug-in returns.
        kw::CDC* dc = GetDC();
        Call<ParameterUpdateFn>(kExportParameterUpdate, m_handle, dc, record);
        ReleaseDC(dc);
    });
}

void CGraphicWnd::CommsStateNotification(int state) {
    if (!m_plugin || !m_plugin.GetExport(kExportCommsStateNotification)) return;
    DrawOutsidePaint([&] { Call<CommsStateNotificationFn>(kExportCommsStateNotification, m_handle, state); });
}

void CGraphicWnd::paintEvent(QPaintEvent* event) {
    // With a library loaded, the base class does the painting.
    if (m_plugin) {
        SurfaceWindow::paintEvent(event);
        return;
    }
    // Nothing but the note below is ever drawn here: no image is kept for it.
    kw::CDC dc(this, false);
    dc.FillSolidRect(0, 0, width(), height(), kw::RGB(255, 255, 255));
    OnPaintSurface(dc);
}

void CGraphicWnd::OnPaintSurface(kw::CDC& dc) {
    if (m_plugin) {
        Call<PaintGraphFn>(kExportPaintGraph, m_handle, &dc);
        return;
    }
    // The not-loadable note, with the library's file name 20 pixels below it.
    dc.TextOut(0, 0, TextTable().GetText(kTextPluginNotLoadable));
    dc.TextOut(0, 20, m_def.m_pluginFile);
}

void CGraphicWnd::DrawListImage(kw::CDC* dc, const CRect& item) {
    // The list image is drawn from the descriptor's definition, not from a created graphic, so the
    // library is loaded here. LoadLibrary tries only once.
    LoadLibrary();
    if (m_plugin) {
        const kw::RECT r = item;
        Call<DrawListImageFn>(kExportDrawListImage, dc, &r, &m_def.m_definition);
        return;
    }
    // Without a library, the note is drawn centred at the top of the item and the file name
    // centred vertically.
    CRect top = item;
    dc->DrawText(TextTable().GetText(kTextPluginNotLoadable), &top, kw::DT_CENTER | kw::DT_TOP | kw::DT_SINGLELINE);
    CRect middle = item;
    dc->DrawText(m_def.m_pluginFile, &middle, kw::DT_CENTER | kw::DT_VCENTER | kw::DT_SINGLELINE);
}

kw::LRESULT CGraphicWnd::HandleMessage(kw::Message& message) {
    // Each timer tick goes to the plug-in through DrawOutsidePaint. Every message gets 0, and none
    // is passed on.
    if (message.msg == kw::WM_TIMER) {
        DrawOutsidePaint([&] { Call<TimerTickFn>(kExportTimerTick, m_handle); });
        return 0;
    }
    return 0;
}

kw::LRESULT CGraphicWnd::WindowProc(kw::UINT msg, kw::WPARAM wParam, kw::LPARAM lParam) {
    if (msg == kw::WM_GRAPHIC_VALUE_EDIT) {
        // Only the edit dialog's window writes a dragged value to the controller.
        if (m_style != Style::EditMode) return 0;
        // The message carries the edited record's pointer in lParam; a null pointer does nothing.
        if (auto* record = reinterpret_cast<CParameter*>(lParam)) {
            // Checked as it would be written; held back, the record keeps the value
            // it had (the drag is undone) and nothing is sent.
            CParameter written = *record;
            written.ApplyRealValue(VE_CURRENT);
            // Check returns true when the written value must be held back.
            if (m_heldBack.Check(written, g_editInfoMap, Settings())) {
                record->UpdateRealValue(VE_CURRENT);
                // Remembered so that mouse-up can make the graphic redraw the value the record
                // kept.
                m_heldBackRecord = record;
                return 1;
            }
            *record = std::move(written);
            m_context.comms.WriteParameter(*record);
        }
        return 1;
    }
    return SurfaceWindow::WindowProc(msg, wParam, lParam);
}

// Qt buttons and modifiers are mapped to the bits noted. For example, left button with Shift gives
// 0x0005.
kw::UINT CGraphicWnd::KeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) const {
    kw::UINT flags = 0;
    if (buttons & Qt::LeftButton) flags |= 0x0001;   // MK_LBUTTON
    if (buttons & Qt::RightButton) flags |= 0x0002;  // MK_RBUTTON
    if (mods & Qt::ShiftModifier) flags |= 0x0004;   // MK_SHIFT
    if (mods & Qt::ControlModifier) flags |= 0x0008; // MK_CONTROL
    if (buttons & Qt::MiddleButton) flags |= 0x0010; // MK_MBUTTON
    return flags;
}

void CGraphicWnd::mousePressEvent(QMouseEvent* e) {
    // Only left presses reach the plug-in. The right button opens the menu on release.
    if (e->button() != Qt::LeftButton) return;
    const kw::POINT p{e->position().toPoint().x(), e->position().toPoint().y()};
    Call<LeftMouseDownFn>(kExportLeftMouseDown, m_handle, KeyFlags(e->buttons(), e->modifiers()), &p);
    BringToTop();
}

void CGraphicWnd::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        const kw::POINT p{at.x(), at.y()};
        Call<LeftMouseUpFn>(kExportLeftMouseUp, m_handle, KeyFlags(e->buttons(), e->modifiers()), &p);
        BringToTop();
        // Once the drag is over: the graphic shows the value the record kept, and
        // the box (once per window) does not break into the drag.
        if (CParameter* kept = std::exchange(m_heldBackRecord, nullptr)) ParameterUpdate(kept);
        // TakeMessage empties the message, so the box is shown only once.
        if (const std::string message = m_heldBack.TakeMessage(); !message.empty())
            kw::AfxMessageBox(message, kw::MB_OK);
    } else if (e->button() == Qt::RightButton) {
        ContextMenu(at);
    }
}

void CGraphicWnd::mouseMoveEvent(QMouseEvent* e) {
    const kw::POINT p{e->position().toPoint().x(), e->position().toPoint().y()};
    Call<MouseMoveFn>(kExportMouseMove, m_handle, KeyFlags(e->buttons(), e->modifiers()), &p);
}

void CGraphicWnd::ContextMenu(QPoint clientPoint) {
    // Only on the canvas: the edit dialog's window has no menu.
    if (m_style != Style::Captioned || !m_owner) return;
    kw::CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(kw::MF_STRING, ID_GRAPHIC_CLOSE, TextTable().GetText(kTextCloseGraphic));
    menu.AppendMenu(kw::MF_STRING, ID_GRAPHIC_CHANGE, TextTable().GetText(kTextChangeGraphic));
    const kw::POINT p{clientPoint.x(), clientPoint.y()};
    if (const auto create = m_plugin.GetExport<CreateRightMenuFn>(kExportCreateRightMenu)) {
        ++m_exportDepth;
        (void)create(m_handle, &menu, &p);
        --m_exportDepth;
    }
    // Blocks until the menu closes. Ids outside the graphic range, such as any other command id
    // the menu returns, are ignored.
    const unsigned id = GraphicPopupMenus()(menu, mapToGlobal(clientPoint), this, kw::TPM_LEFTALIGN);
    menu.DestroyMenu();
    if (id >= ID_GRAPHIC_CLOSE && id <= ID_GRAPHIC_LAST) OnMenuCommand(id);
}

void CGraphicWnd::OnMenuCommand(unsigned id) {
    // Close and Change are handled here; any other id in the range goes to the plug-in's menu
    // action.
    if (id == ID_GRAPHIC_CLOSE) {
        DestroyWindow();
    } else if (id == ID_GRAPHIC_CHANGE) {
        ChangeGraphic();
    } else {
        Call<RightMenuActionFn>(kExportRightMenuAction, m_handle, static_cast<kw::UINT>(id));
    }
}

void CGraphicWnd::ChangeGraphic() {
    auto* canvas = dynamic_cast<CCanvas*>(m_owner);
    // Only a canvas graphic with at least one bound record can be changed. The dialog lists that
    // first record's graphic types.
    if (m_bound.empty() || !canvas) return;
    CParameter* record = m_bound.front();
    CSelectGraphicDlg dlg(m_context, record, this);
    if (dlg.DoModal() != kw::IDOK || !record->m_graphicTypes) return;
    if (dlg.m_chosen < 0 || dlg.m_chosen >= static_cast<int>(record->m_graphicTypes->size())) return;
    const int typeId = (*record->m_graphicTypes)[static_cast<std::size_t>(dlg.m_chosen)];
    // The new graphic takes the old one's place.
    const QPoint corner = TopWidget()->mapToGlobal(QPoint(0, 0));
    DestroyWindow();
    canvas->AddGraphic(typeId, corner, record);
}

void CGraphicWnd::OnFrameMoved() {
    if (m_destroying || !m_frame) return;
    // A position equal to m_placedAt came from MoveWindow or from showing the window, not from the
    // operator. Such moves are neither reported nor corrected.
    if (m_frame->pos() == m_placedAt) return;
    m_placedAt = m_frame->pos();
    if (m_owner) m_owner->OnGraphicNotify(WM_GRAPHIC_MOVED, this);
    QWidget* parent = m_frame->parentWidget();
    if (!parent) return;
    const CRect window = WindowRect();
    // MoveInside keeps the size, so comparing left and top is enough. MoveWindow sets m_placedAt,
    // so the frame move it causes returns at the check above and is not reported again.
    const CRect inside = canvas_geometry::MoveInside(window, CRect(0, 0, parent->width(), parent->height()));
    if (inside.left != window.left || inside.top != window.top) MoveWindow(inside);
}

void CGraphicWnd::DestroyWindow() {
    // Ignored before Create and on a second call. Inside a plug-in call, the work waits for Call
    // to finish.
    if (!m_created || m_destroying) return;
    m_destroying = true;
    if (m_exportDepth > 0) {
        m_destroyPending = true;
        return;
    }
    FinishDestroy();
}

void CGraphicWnd::FinishDestroy() {
    // Order: tick registration off, hide, tell the owner, free the plug-in graphic, unregister the
    // window. deleteLater then removes the top widget, and with a frame its child window too, once
    // control is back in the event loop. This keeps the object alive for the callers still on the
    // stack.
    if (m_tickRegistered) m_context.comms.UnregisterTickWindow(m_hwnd);
    m_tickRegistered = false;
    TopWidget()->hide();
    if (m_owner) m_owner->OnGraphicNotify(WM_GRAPHIC_CLOSED, this);
    if (m_handle) {
        if (const auto destroy = m_plugin.GetExport<DestroyGraphicFn>(kExportDestroyGraphic)) destroy(m_handle);
        m_handle = nullptr;
    }
    kw::UnregisterWindow(m_hwnd);
    m_hwnd = 0;
    TopWidget()->deleteLater();
}

// ---------------------------------------------------------------- printing

void CGraphicWnd::Print(kw::CDC* dc, kw::CPrintInfo* info, const CRect& area, const CRect& canvasClient) {
    // Nothing is printed without a device context or a dots-per-inch value.
    if (!dc) return;
    const kw::DeviceCaps screen = kw::ScreenCaps();
    const int px = dc->GetDeviceCaps(kw::LOGPIXELSX), py = dc->GetDeviceCaps(kw::LOGPIXELSY);
    if (px <= 0 || py <= 0 || screen.logPixelsX <= 0 || screen.logPixelsY <= 0) return;
    // Horizontal over vertical dots per inch. A 600 x 300 printer gives 2.0.
    const double printerAspect = double(px) / py;
    const double screenAspect = double(screen.logPixelsX) / screen.logPixelsY;
    const auto placed = canvas_geometry::PrintRect(WindowRect(), canvasClient, area, screenAspect, printerAspect);
    if (!placed) return;  // a canvas or an area of no size
    const CRect r = *placed;
    const double g = canvas_geometry::PrintScale(canvasClient, area, screenAspect, printerAspect);
    // The caption is kCaptionHeight screen pixels high, scaled by the vertical factor and
    // truncated.
    const int h = static_cast<int>(kCaptionHeight * g);

    dc->FillSolidRect(&r, kw::RGB(255, 255, 255));
    dc->Rectangle(&r);
    // The plug-in prints below the caption band. Its DC changes are undone before the outline and
    // caption are drawn over its output.
    const int saved = dc->SaveDC();
    dc->SetBkMode(kw::TRANSPARENT);
    Call<PrintGraphicFn>(kExportPrintGraphic, m_handle, dc, info, r.left, r.top + h, r.right, r.bottom);
    dc->RestoreDC(saved);
    dc->MoveTo(r.left, r.top);
    // Right and bottom are exclusive, so the outline is drawn one pixel inside them.
    dc->LineTo(r.right - 1, r.top);
    dc->LineTo(r.right - 1, r.bottom - 1);
    dc->LineTo(r.left, r.bottom - 1);
    dc->LineTo(r.left, r.top);
    CRect bar(r.left, r.top, r.right, r.top + h);
    dc->FillSolidRect(&bar, kw::RGB(128, 128, 128));
    const int savedText = dc->SaveDC();
    dc->SetTextColor(kw::RGB(192, 192, 192));
    dc->SetBkMode(kw::TRANSPARENT);
    dc->DrawText(m_def.m_caption, &bar, kw::DT_LEFT | kw::DT_VCENTER | kw::DT_SINGLELINE);
    dc->RestoreDC(savedText);
}

// ---------------------------------------------------------------- canvas files

CanvasGraphicRecord CGraphicWnd::SaveToRecord(const CRect& canvasClient) {
    CanvasGraphicRecord r;
    r.typeId = m_graphicTypeId;
    r.def = m_def;
    CRect w = WindowRect();
    // Measured from the canvas client's corner, as the file stores windows.
    w.OffsetRect(-canvasClient.left, -canvasClient.top);
    // A window where the file put it keeps the file's units: converting back and
    // forth would move it a unit at a time over saves.
    const CRect ref = m_hasStored && w == m_storedAt
                          ? m_stored
                          : canvas_geometry::ToReference(w, kw::Screen().Width(), kw::Screen().Height());
    r.left = ref.left;
    r.right = ref.right;
    r.top = ref.top;
    r.bottom = ref.bottom;
    // Parameter numbers are written in binding order.
    for (const CParameter* record : m_bound) r.numbers.push_back(record->m_number);
    // Bytes kept from loading are written back unchanged. Otherwise the plug-in saves into a fresh
    // archive. With neither, the record has no plug-in data.
    if (m_keepData) {
        r.pluginData = m_keptData;
        r.pluginDataToEnd = m_keptToEnd;
    } else if (m_handle && m_plugin.GetExport(kExportSaveGraphic)) {
        kw::CArchive archive;
        Call<SaveGraphicFn>(kExportSaveGraphic, m_handle, &archive);
        r.pluginData = archive.TakeBuffer();
    }
    return r;
}

int CGraphicWnd::LoadFromRecord(const CanvasGraphicRecord& record, QWidget* parent, const CRect& canvasClient,
                                int childId, Owner* owner) {
    m_graphicTypeId = record.typeId;
    m_def = record.def;
    // The contract wins over the file's copy of the descriptor.
    if (const CGraphicDef* own = m_context.contract.m_graphicTable.Find(record.typeId)) m_def = *own;
    // Clamped before the window exists: its surface is never made at a size the
    // file made up.
    const int sw = kw::Screen().Width(), sh = kw::Screen().Height();
    // The file's reference units. For a 1024-wide screen, a left of 4 becomes pixel 5 before the
    // client offset is added.
    const CRect stored(record.left, record.top, record.right, record.bottom);
    CRect r = canvas_geometry::FromReference(stored, sw, sh);
    r.OffsetRect(canvasClient.left, canvasClient.top);
    const CRect placed = canvas_geometry::ClampEdgesKeepingMinimum(
        r, canvasClient, canvas_geometry::MinimumTrackSize(m_def.m_minWidth, m_def.m_minHeight, sw, sh));
    Create(parent, placed, Style::Captioned, childId, owner);
    // The file's rectangle and the placed rectangle, relative to the client, are stored. A window
    // that is not moved or sized afterwards saves the file's units exactly.
    m_stored = stored;
    m_storedAt = placed;
    m_storedAt.OffsetRect(-canvasClient.left, -canvasClient.top);
    m_hasStored = true;

    int count = 0;
    CParameterList& display = m_context.contract.m_parameters[LIST_DISPLAY];
    // Each number binds the first display parameter with that number. Numbers with no match are
    // skipped, so `count` can be lower than the number of stored numbers.
    for (uint32_t number : record.numbers) {
        for (CParameter& candidate : display) {
            if (candidate.m_number != number) continue;
            AssignParameter(&candidate, 0);
            ++count;
            break;
        }
    }
    // The plug-in reads its bytes only after Create has made the graphic and its parameters have
    // been bound.
    if (m_handle && m_plugin.GetExport(kExportLoadGraphic)) {
        kw::CArchive archive(record.pluginData);
        Call<LoadGraphicFn>(kExportLoadGraphic, m_handle, &archive);
    } else {
        // Nobody can read these bytes now; they go back into the file unchanged.
        m_keepData = true;
        m_keptData = record.pluginData;
        m_keptToEnd = record.pluginDataToEnd;
    }
    // Returns how many stored parameter numbers were found.
    ShowWindow(true);
    return count;
}
