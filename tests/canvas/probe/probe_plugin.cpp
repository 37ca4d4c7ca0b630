// Probe graphics for the canvas tests. The definition is four fields split by
// 0xFF: the length of the string the graphic keeps in canvas files, the number
// of records it asks for, its RequestDetails flags and its fill colour (hex).
// Every call is logged so tests can see what the host did and in which order.
// PROBE_KIND 1: every export; 2: no SaveGraphic/LoadGraphic; 3: neither
// RequestNumberParameters nor RequestDetails nor the archive pair.
#include "platform/core/archive.h"
#include "platform/gui/dc.h"
#include "plugins/framework/plugin_api.h"

#include <cstdlib>
#include <string>
#include <vector>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kFragmentEnd = 0x0BADF00D;

std::string g_events;

struct Probe {
    int id = 0;
    int dataLength = 0;
    int count = 1;
    int details = 0;
    kw::COLORREF colour = 0xC0C0C0;
    std::string data;
    std::vector<CParameter*> records;
    int element = 0;
    kw::CWnd* window = nullptr;  // the host window, as the paint context names it
};
int g_nextId = 1;

void Log(const Probe* p, const std::string& what) {
    g_events += std::to_string(p ? p->id : 0) + ":" + what + ";";
}

std::vector<std::string> Fields(const std::string& d) {
    std::vector<std::string> out(1);
    for (char c : d) {
        if (static_cast<unsigned char>(c) == 0xFF) out.emplace_back();
        else out.back() += c;
    }
    return out;
}

std::string Pattern(int length) {
    std::string s(static_cast<std::size_t>(length), '\0');
    for (int i = 0; i < length; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + length) & 0xFF);
    return s;
}

Probe* P(GraphicHandle h) { return reinterpret_cast<Probe*>(h); }

} // namespace

PROBE_EXPORT const kw::PluginInterface* KwPluginInterface() { return &kKwPluginInterface; }

PROBE_EXPORT GraphicHandle CreateGraphic(const std::string* definition) {
    if (!definition || definition->rfind("REFUSE", 0) == 0) return nullptr;
    auto* p = new Probe;
    p->id = g_nextId++;
    const auto f = Fields(*definition);
    p->dataLength = std::atoi(f[0].c_str());
    if (f.size() > 1) p->count = std::atoi(f[1].c_str());
    if (f.size() > 2) p->details = std::atoi(f[2].c_str());
    if (f.size() > 3) p->colour = static_cast<kw::COLORREF>(std::strtoul(f[3].c_str(), nullptr, 16));
    p->data = Pattern(p->dataLength);
    Log(p, "create");
    return reinterpret_cast<GraphicHandle>(p);
}

PROBE_EXPORT void DestroyGraphic(GraphicHandle h) {
    Log(P(h), h ? "destroy" : "destroy0");
    delete P(h);
}

PROBE_EXPORT void PaintGraph(GraphicHandle h, kw::CDC* dc) {
    if (!h || !dc || !dc->GetWindow()) return;
    kw::CRect r;
    dc->GetWindow()->GetClientRect(&r);
    dc->FillSolidRect(&r, P(h)->colour);
    P(h)->window = dc->GetWindow();
    Log(P(h), "paint");
}

PROBE_EXPORT void DrawListImage(kw::CDC* dc, const kw::RECT* item, const std::string*) {
    if (dc && item) dc->FillSolidRect(item, 0x00FF00);
}

PROBE_EXPORT void AssignParameter(GraphicHandle h, CParameter* record, int element) {
    if (!h || !record) return;
    P(h)->records.push_back(record);
    P(h)->element = element;
    Log(P(h), "assign " + std::to_string(record->m_number) + "/" + std::to_string(element));
}

PROBE_EXPORT void ParameterUpdate(GraphicHandle h, kw::CDC* dc, CParameter* record) {
    if (!h || !dc || !record) return;
    Log(P(h), "update " + std::to_string(record->m_number));
    // A bar whose width follows the value, so pixels show each update.
    kw::CRect r;
    dc->GetWindow()->GetClientRect(&r);
    dc->FillSolidRect(&r, P(h)->colour);
    const int w = static_cast<int>(record->m_value[0]);
    dc->FillSolidRect(0, 0, w < 0 ? 0 : w, r.Height(), 0x000000);
}

PROBE_EXPORT int IsParameterUsed(GraphicHandle h, CParameter*) {
    Log(P(h), "isused");
    return 0;
}

PROBE_EXPORT void LeftMouseDown(GraphicHandle h, kw::UINT, const kw::POINT* p) {
    if (h && p) Log(P(h), "down " + std::to_string(p->x) + "," + std::to_string(p->y));
}
// A release drags the first record's element up by one, as a dragging kind
// does; a run-time current value is handed to the host window to write.
PROBE_EXPORT void LeftMouseUp(GraphicHandle h, kw::UINT, const kw::POINT* p) {
    if (!h || !p) return;
    Log(P(h), "up " + std::to_string(p->x) + "," + std::to_string(p->y));
    Probe* g = P(h);
    if (g->records.empty()) return;
    CParameter* r = g->records.front();
    r->m_value[g->element] += 1;
    if (g->element == 0 && (r->m_typeFlags & PARAM_RUN) && g->window)
        g->window->SendMessage(kw::WM_GRAPHIC_VALUE_EDIT, 0, reinterpret_cast<kw::LPARAM>(r));
}
PROBE_EXPORT void MouseMove(GraphicHandle, kw::UINT, const kw::POINT*) {}
PROBE_EXPORT void TimerTick(GraphicHandle h) { Log(P(h), "tick"); }
PROBE_EXPORT int CreateRightMenu(GraphicHandle h, kw::CMenu*, const kw::POINT*) {
    Log(P(h), "menu");
    return 1;
}
PROBE_EXPORT void RightMenuAction(GraphicHandle h, kw::UINT id) { Log(P(h), "action " + std::to_string(id)); }
PROBE_EXPORT void PrintGraphic(GraphicHandle h, kw::CDC* dc, kw::CPrintInfo*, int l, int t, int r, int b) {
    if (!h || !dc) return;
    dc->FillSolidRect(l, t, r - l, b - t, P(h)->colour);
    Log(P(h), "print " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," +
                  std::to_string(b));
}
PROBE_EXPORT void CommsStateNotification(GraphicHandle h, int state) { Log(P(h), "comms " + std::to_string(state)); }

#if PROBE_KIND != 3
PROBE_EXPORT int RequestDetails(GraphicHandle h) { return h ? P(h)->details : 0; }
PROBE_EXPORT int RequestNumberParameters(GraphicHandle h) { return h ? P(h)->count : 0; }
#endif

#if PROBE_KIND == 1
PROBE_EXPORT void SaveGraphic(GraphicHandle h, kw::CArchive* ar) {
    if (!h || !ar) return;
    *ar << P(h)->data << kFragmentEnd;
    Log(P(h), "save");
}
PROBE_EXPORT void LoadGraphic(GraphicHandle h, kw::CArchive* ar) {
    if (!h || !ar) return;
    std::string data;
    int32_t end = 0;
    *ar >> data >> end;
    Log(P(h), end == kFragmentEnd && data == P(h)->data ? "load" : "load-bad");
}
#endif

PROBE_EXPORT const char* ProbeEvents() { return g_events.c_str(); }
PROBE_EXPORT void ProbeClearEvents() { g_events.clear(); }
