// The export layer every plug-in library uses: it turns the program's calls into
// operations of the library's one graphic class.
//
// A plug-in writes, once, at namespace scope of one of its .cpp files:
//   KW_PLUGIN_LIBRARY(readout, CReadout)
// which exports exactly the names of that library's row (plus KwPluginInterface).
//
// Rules kept by every export: a handle of 0 makes it do nothing and return 0
// (RequestDetails still returns its constant); one operation of the graphic per
// call; every exception is caught and turns into 0 or nothing; nothing lent by
// the program is kept beyond the call (that last rule is the graphic's to keep).
//
// What the graphic class G offers:
//   bool ParseDefinition(const std::string& definition);
//   void Paint(kw::CDC* dc);
//   void AssignParameter(CParameter* record, int element);
//   void ParameterUpdate(kw::CDC* dc, CParameter* record);
//   bool IsParameterUsed(CParameter* record);
//   void Print(kw::CDC* dc, kw::CPrintInfo* info, const kw::CRect& area);
//   void DrawListImage(kw::CDC* dc, const kw::CRect& item);     // the Select Graphic preview
// and, where its row exports them:
//   void LeftMouseDown/LeftMouseUp/MouseMove(kw::UINT keyFlags, kw::CPoint point);
//   void TimerTick();
//   int CreateRightMenu(kw::CMenu* menu, kw::CPoint point); void RightMenuAction(kw::UINT id);
//   void CommsStateNotification(int state);
//   void Serialize(kw::CArchive& archive);
//   static constexpr int kDetails;                                // RequestDetails
//   static constexpr int kNumberParameters; or int RequestNumberParameters() const;
//   bool FinishCreate();   // optional: after a successful parse, false refuses the graphic
// Mouse and menu operations a class lacks are exports that do nothing (menu: returns 1).
#pragma once

#include "plugins/framework/plugin_api.h"
#include "platform/core/archive.h"
#include "platform/gui/gdi_types.h"

#include <concepts>
#include <memory>
#include <string>

#define KW_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The handle's block: the graphic object's address, pointer-sized.
struct KwGraphicBlock {
    void* graphic = nullptr;
};

namespace kw::plugin {

template <class G>
concept HasLeftMouseDown = requires(G g, UINT f, CPoint p) { g.LeftMouseDown(f, p); };
template <class G>
concept HasLeftMouseUp = requires(G g, UINT f, CPoint p) { g.LeftMouseUp(f, p); };
template <class G>
concept HasMouseMove = requires(G g, UINT f, CPoint p) { g.MouseMove(f, p); };
template <class G>
concept HasRightMenu = requires(G g, CMenu* m, CPoint p) { { g.CreateRightMenu(m, p) } -> std::convertible_to<int>; };
template <class G>
concept HasRightMenuAction = requires(G g, UINT id) { g.RightMenuAction(id); };
template <class G>
concept HasConstantCount = requires { { G::kNumberParameters } -> std::convertible_to<int>; };
template <class G>
concept HasFinishCreate = requires(G g) { { g.FinishCreate() } -> std::convertible_to<bool>; };

template <class G>
struct ExportLayer {
    // The graphic behind a handle (null for handle 0 or an empty block).
    static G* Lock(GraphicHandle handle) { return handle ? static_cast<G*>(handle->graphic) : nullptr; }

    static GraphicHandle CreateGraphic(const std::string* definition) noexcept {
        if (!definition) return nullptr;
        std::unique_ptr<KwGraphicBlock> block;
        std::unique_ptr<G> graphic;
        try {
            block = std::make_unique<KwGraphicBlock>();
            graphic = std::make_unique<G>();
            if (!graphic->ParseDefinition(*definition)) return nullptr;
            if constexpr (HasFinishCreate<G>) {
                if (!graphic->FinishCreate()) return nullptr;
            }
            block->graphic = graphic.release();
            return block.release();
        } catch (...) {
            return nullptr;  // whatever was built is freed by the owners above
        }
    }

    static void DestroyGraphic(GraphicHandle handle) noexcept {
        if (!handle) return;
        try {
            delete Lock(handle);
        } catch (...) {
        }
        delete handle;
    }

    static void PaintGraph(GraphicHandle handle, CDC* dc) noexcept {
        G* g = Lock(handle);
        if (!g || !dc) return;
        try { g->Paint(dc); } catch (...) {}
    }

    static void DrawListImage(CDC* dc, const RECT* item, const std::string* definition) noexcept {
        if (!dc || !item) return;
        try {
            auto g = std::make_unique<G>();
            // The preview is drawn whatever the definition gives.
            (void)g->ParseDefinition(definition ? *definition : std::string());
            g->DrawListImage(dc, CRect(*item));
        } catch (...) {
        }
    }

    static void AssignParameter(GraphicHandle handle, CParameter* record, int element) noexcept {
        G* g = Lock(handle);
        if (!g || !record) return;
        try { g->AssignParameter(record, element); } catch (...) {}
    }

    static void ParameterUpdate(GraphicHandle handle, CDC* dc, CParameter* record) noexcept {
        G* g = Lock(handle);
        if (!g || !dc || !record) return;
        try { g->ParameterUpdate(dc, record); } catch (...) {}
    }

    static int IsParameterUsed(GraphicHandle handle, CParameter* record) noexcept {
        G* g = Lock(handle);
        if (!g || !record) return 0;
        try { return g->IsParameterUsed(record) ? 1 : 0; } catch (...) { return 0; }
    }

    static void LeftMouseDown(GraphicHandle handle, UINT keyFlags, const POINT* point) noexcept {
        if constexpr (HasLeftMouseDown<G>) {
            G* g = Lock(handle);
            if (!g || !point) return;
            try { g->LeftMouseDown(keyFlags, CPoint(*point)); } catch (...) {}
        }
    }

    static void LeftMouseUp(GraphicHandle handle, UINT keyFlags, const POINT* point) noexcept {
        if constexpr (HasLeftMouseUp<G>) {
            G* g = Lock(handle);
            if (!g || !point) return;
            try { g->LeftMouseUp(keyFlags, CPoint(*point)); } catch (...) {}
        }
    }

    static void MouseMove(GraphicHandle handle, UINT keyFlags, const POINT* point) noexcept {
        if constexpr (HasMouseMove<G>) {
            G* g = Lock(handle);
            if (!g || !point) return;
            try { g->MouseMove(keyFlags, CPoint(*point)); } catch (...) {}
        }
    }

    static void TimerTick(GraphicHandle handle) noexcept {
        G* g = Lock(handle);
        if (!g) return;
        try { g->TimerTick(); } catch (...) {}
    }

    static int CreateRightMenu(GraphicHandle handle, CMenu* menu, const POINT* point) noexcept {
        G* g = Lock(handle);
        if (!g) return 0;
        if constexpr (HasRightMenu<G>) {
            if (!menu || !point) return 0;
            try { return g->CreateRightMenu(menu, CPoint(*point)); } catch (...) { return 0; }
        } else {
            return 1;  // no items of its own
        }
    }

    static void RightMenuAction(GraphicHandle handle, UINT commandId) noexcept {
        if constexpr (HasRightMenuAction<G>) {
            G* g = Lock(handle);
            if (!g) return;
            try { g->RightMenuAction(commandId); } catch (...) {}
        }
    }

    static int RequestDetails(GraphicHandle) noexcept { return G::kDetails; }

    static int RequestNumberParameters(GraphicHandle handle) noexcept {
        G* g = Lock(handle);
        if (!g) return 0;
        if constexpr (HasConstantCount<G>) {
            return G::kNumberParameters;
        } else {
            try { return g->RequestNumberParameters(); } catch (...) { return 0; }
        }
    }

    static void PrintGraphic(GraphicHandle handle, CDC* dc, CPrintInfo* info, int left, int top,
                             int right, int bottom) noexcept {
        G* g = Lock(handle);
        if (!g || !dc) return;
        try { g->Print(dc, info, CRect(left, top, right, bottom)); } catch (...) {}
    }

    static void SaveGraphic(GraphicHandle handle, CArchive* archive) noexcept {
        G* g = Lock(handle);
        if (!g || !archive || !archive->IsStoring()) return;
        try { g->Serialize(*archive); } catch (...) {}
    }

    static void LoadGraphic(GraphicHandle handle, CArchive* archive) noexcept {
        G* g = Lock(handle);
        if (!g || !archive || !archive->IsLoading()) return;
        try { g->Serialize(*archive); } catch (...) {}
    }

    static void CommsStateNotification(GraphicHandle handle, int state) noexcept {
        G* g = Lock(handle);
        if (!g) return;
        try { g->CommsStateNotification(state); } catch (...) {}
    }
};

} // namespace kw::plugin

// One macro per export; the rows below pick them.
#define KW_EXPORT_CreateGraphic(G) \
    KW_PLUGIN_EXPORT GraphicHandle CreateGraphic(const std::string* d) { \
        return ::kw::plugin::ExportLayer<G>::CreateGraphic(d); }
#define KW_EXPORT_DestroyGraphic(G) \
    KW_PLUGIN_EXPORT void DestroyGraphic(GraphicHandle h) { ::kw::plugin::ExportLayer<G>::DestroyGraphic(h); }
#define KW_EXPORT_PaintGraph(G) \
    KW_PLUGIN_EXPORT void PaintGraph(GraphicHandle h, ::kw::CDC* dc) { \
        ::kw::plugin::ExportLayer<G>::PaintGraph(h, dc); }
#define KW_EXPORT_DrawListImage(G) \
    KW_PLUGIN_EXPORT void DrawListImage(::kw::CDC* dc, const ::kw::RECT* r, const std::string* d) { \
        ::kw::plugin::ExportLayer<G>::DrawListImage(dc, r, d); }
#define KW_EXPORT_AssignParameter(G) \
    KW_PLUGIN_EXPORT void AssignParameter(GraphicHandle h, CParameter* p, int e) { \
        ::kw::plugin::ExportLayer<G>::AssignParameter(h, p, e); }
#define KW_EXPORT_ParameterUpdate(G) \
    KW_PLUGIN_EXPORT void ParameterUpdate(GraphicHandle h, ::kw::CDC* dc, CParameter* p) { \
        ::kw::plugin::ExportLayer<G>::ParameterUpdate(h, dc, p); }
#define KW_EXPORT_IsParameterUsed(G) \
    KW_PLUGIN_EXPORT int IsParameterUsed(GraphicHandle h, CParameter* p) { \
        return ::kw::plugin::ExportLayer<G>::IsParameterUsed(h, p); }
#define KW_EXPORT_LeftMouseDown(G) \
    KW_PLUGIN_EXPORT void LeftMouseDown(GraphicHandle h, ::kw::UINT f, const ::kw::POINT* p) { \
        ::kw::plugin::ExportLayer<G>::LeftMouseDown(h, f, p); }
#define KW_EXPORT_LeftMouseUp(G) \
    KW_PLUGIN_EXPORT void LeftMouseUp(GraphicHandle h, ::kw::UINT f, const ::kw::POINT* p) { \
        ::kw::plugin::ExportLayer<G>::LeftMouseUp(h, f, p); }
#define KW_EXPORT_MouseMove(G) \
    KW_PLUGIN_EXPORT void MouseMove(GraphicHandle h, ::kw::UINT f, const ::kw::POINT* p) { \
        ::kw::plugin::ExportLayer<G>::MouseMove(h, f, p); }
#define KW_EXPORT_TimerTick(G) \
    KW_PLUGIN_EXPORT void TimerTick(GraphicHandle h) { ::kw::plugin::ExportLayer<G>::TimerTick(h); }
#define KW_EXPORT_CreateRightMenu(G) \
    KW_PLUGIN_EXPORT int CreateRightMenu(GraphicHandle h, ::kw::CMenu* m, const ::kw::POINT* p) { \
        return ::kw::plugin::ExportLayer<G>::CreateRightMenu(h, m, p); }
#define KW_EXPORT_RightMenuAction(G) \
    KW_PLUGIN_EXPORT void RightMenuAction(GraphicHandle h, ::kw::UINT id) { \
        ::kw::plugin::ExportLayer<G>::RightMenuAction(h, id); }
#define KW_EXPORT_RequestDetails(G) \
    KW_PLUGIN_EXPORT int RequestDetails(GraphicHandle h) { return ::kw::plugin::ExportLayer<G>::RequestDetails(h); }
#define KW_EXPORT_RequestNumberParameters(G) \
    KW_PLUGIN_EXPORT int RequestNumberParameters(GraphicHandle h) { \
        return ::kw::plugin::ExportLayer<G>::RequestNumberParameters(h); }
#define KW_EXPORT_PrintGraphic(G) \
    KW_PLUGIN_EXPORT void PrintGraphic(GraphicHandle h, ::kw::CDC* dc, ::kw::CPrintInfo* i, int l, int t, \
                                       int r, int b) { \
        ::kw::plugin::ExportLayer<G>::PrintGraphic(h, dc, i, l, t, r, b); }
#define KW_EXPORT_SaveGraphic(G) \
    KW_PLUGIN_EXPORT void SaveGraphic(GraphicHandle h, ::kw::CArchive* a) { \
        ::kw::plugin::ExportLayer<G>::SaveGraphic(h, a); }
#define KW_EXPORT_LoadGraphic(G) \
    KW_PLUGIN_EXPORT void LoadGraphic(GraphicHandle h, ::kw::CArchive* a) { \
        ::kw::plugin::ExportLayer<G>::LoadGraphic(h, a); }
#define KW_EXPORT_CommsStateNotification(G) \
    KW_PLUGIN_EXPORT void CommsStateNotification(GraphicHandle h, int s) { \
        ::kw::plugin::ExportLayer<G>::CommsStateNotification(h, s); }

// The interface report the program checks before any other export.
#define KW_EXPORT_KwPluginInterface() \
    KW_PLUGIN_EXPORT const ::kw::PluginInterface* KwPluginInterface() { return &kKwPluginInterface; }

// Which of the graphic exports each library carries.
// The twelve every library has.
#define KW_ROW_BASE(G) \
    KW_EXPORT_CreateGraphic(G) KW_EXPORT_DestroyGraphic(G) KW_EXPORT_PaintGraph(G) \
    KW_EXPORT_DrawListImage(G) KW_EXPORT_AssignParameter(G) KW_EXPORT_ParameterUpdate(G) \
    KW_EXPORT_IsParameterUsed(G) KW_EXPORT_LeftMouseDown(G) KW_EXPORT_LeftMouseUp(G) \
    KW_EXPORT_CreateRightMenu(G) KW_EXPORT_RightMenuAction(G) KW_EXPORT_PrintGraphic(G)
// Fifteen: the meters that drag and tick.
#define KW_ROW_METER(G) KW_ROW_BASE(G) KW_EXPORT_MouseMove(G) KW_EXPORT_RequestDetails(G) KW_EXPORT_TimerTick(G)
// Sixteen: the graphs that bind several records.
#define KW_ROW_GRAPH(G) KW_ROW_METER(G) KW_EXPORT_RequestNumberParameters(G)

#define KW_PLUGIN_ROW_readout(G) KW_ROW_BASE(G)
#define KW_PLUGIN_ROW_imageflag(G) KW_ROW_BASE(G)
#define KW_PLUGIN_ROW_statelabel(G) KW_ROW_BASE(G)
#define KW_PLUGIN_ROW_dialmeter(G) KW_ROW_METER(G)
#define KW_PLUGIN_ROW_bulbcolumn(G) KW_ROW_METER(G)
#define KW_PLUGIN_ROW_levelstrip(G) KW_ROW_METER(G)
#define KW_PLUGIN_ROW_profileplot(G) KW_ROW_GRAPH(G)
#define KW_PLUGIN_ROW_xyplot(G) KW_ROW_GRAPH(G)
#define KW_PLUGIN_ROW_timetrace(G) KW_ROW_GRAPH(G) KW_EXPORT_CommsStateNotification(G)
#define KW_PLUGIN_ROW_surfacechart(G) KW_ROW_GRAPH(G) KW_EXPORT_SaveGraphic(G) KW_EXPORT_LoadGraphic(G)
#define KW_PLUGIN_ROW_spacepoint(G) KW_ROW_GRAPH(G) KW_EXPORT_SaveGraphic(G) KW_EXPORT_LoadGraphic(G)

// Exports the library's row for its graphic class.
#define KW_PLUGIN_LIBRARY(library, G) KW_EXPORT_KwPluginInterface() KW_PLUGIN_ROW_##library(G)
