/*
 * Keeps the canvas widget and its graphic windows, at most kMaxOpenedGraphics of them, whose
 * records are read from and written to a .can file named after the canvas in the contract folder.
 * Open reads and parses a whole file before NewCanvas clears anything, opens up to the bound and
 * keeps later records in m_unopened for Save to write back after the windows' own. AddGraphic and
 * the windows' close and move notices mark the canvas changed; a successful open, new canvas or
 * save marks it saved. m_boundTotal counts the records the windows bind, and
 * RequestParameterValues polls each record some window uses.
 */
#include "app/canvas/canvas.h"

#include "app/canvas/canvas_context.h"
#include "app/canvas/plugin_host.h"
#include "app/link/comms.h"
#include "app/model/contract_parser.h"
#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/archive.h"
#include "platform/core/atomic_file.h"
#include "platform/core/message_ids.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"
#include "app/ui_base/ui_mode.h"
#include "platform/gui/dc.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>

using kw::CRect;

namespace {
constexpr unsigned kLogCanvas = 16;
constexpr unsigned kLogCommands = 8;
// Child ids are this plus the window's index in m_graphics when it is made, so the first window
// gets 2000 and the third 2002.
constexpr int kFirstChildId = 2000;
constexpr int kNewGraphicSize = 110;

const std::string& Text(int n) { return TextTable().GetText(n); }

} // namespace

// Strips the six C white-space characters from both ends; an empty or all-blank name gives an
// empty string. For "  pump 1 \n" first is 2 and last is 7, so substr(2, 6) yields "pump 1".
std::string TrimCanvasName(const std::string& name) {
    const char* blanks = " \t\r\n\v\f";
    const auto first = name.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(blanks);
    return name.substr(first, last - first + 1);
}

// The explicit length 10 keeps the trailing NUL in the set of refused characters, which the
// literal alone would end before. Blanks at the ends are not checked here; callers trim first.
bool IsValidCanvasName(const std::string& name) {
    if (name.empty()) return false;
    return name.find_first_of(std::string("\\/:\"?<>|*\0", 10)) == std::string::npos;
}

CCanvas::CCanvas(CanvasContext& context, QWidget* parent) : QWidget(parent), m_context(context), m_dropTarget(context) {
    setObjectName(QStringLiteral("Canvas"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
}

// Reads the raw plain-text bytes rather than text(), so the marker is compared byte for byte, cut
// at the first NUL should the sender append one; a null drop or one without text returns false.
bool CParameterDropTarget::Drop(const QMimeData* data) {
    if (!data || !data->hasText()) return false;
    const QByteArray bytes = data->data(QStringLiteral("text/plain"));
    std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    if (text != TextTable().GetText(kTextReleaseName)) return false;
    kw::Log(kLogCommands, "Parameter dropped on button");
    g_parameterDropped = true;
    m_context.parameterDropped();
    return true;
}

void CCanvas::dragEnterEvent(QDragEnterEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CCanvas::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CCanvas::dropEvent(QDropEvent* event) {
    m_dropTarget.Drop(event->mimeData());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

CCanvas::~CCanvas() {
    // The windows go with the widget; nothing may call back into a canvas being torn down.
    std::vector<CGraphicWnd*> windows;
    // With the list swapped out first, a close notice reaching OnGraphicNotify during the loop
    // finds no window to erase or subtract.
    windows.swap(m_graphics);
    for (CGraphicWnd* w : windows) w->DestroyWindow();
}

void CCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
}

CRect CCanvas::ClientRect() const { return CRect(0, 0, width(), height()); }

std::filesystem::path CCanvas::CanvasFile(const std::string& name) const {
    const std::filesystem::path folder = std::filesystem::path(m_context.contract.m_contractFolder);
    const std::string file = name + ".can";
    if (auto found = kw::FindFileNoCase(folder, file)) return *found;
    return folder / file;
}

// Returns 0 without a window for a type id missing from the contract's graphic table, or when
// RoomForGraphic has found the canvas full and told the operator.
int CCanvas::AddGraphic(int graphicTypeId, QPoint screenPoint, CParameter* record) {
    ContractContent& contract = m_context.contract;
    const CGraphicDef* def = contract.m_graphicTable.Find(graphicTypeId);
    if (!def) return 0;
    if (!RoomForGraphic()) return 0;
    m_saved = false;
    auto* w = new CGraphicWnd(m_context);
    w->m_graphicTypeId = graphicTypeId;
    w->m_def = *def;
    QPoint p = mapFromGlobal(screenPoint);
    // A coordinate below 1 becomes 10, so a drop mapped to (-30, 45) places the window at (10,
    // 45), inside the canvas.
    if (p.x() < 1) p.setX(10);
    if (p.y() < 1) p.setY(10);
    w->Create(this, CRect(p.x(), p.y(), p.x() + kNewGraphicSize, p.y() + kNewGraphicSize),
              CGraphicWnd::Style::Captioned, kFirstChildId + static_cast<int>(m_graphics.size()), this);
    // The window's bound count is added and the window listed before the limit check, so should
    // its close notice follow the destroy below, OnGraphicNotify finds it and takes its records
    // off the total again.
    m_boundTotal += w->AssignParameters(graphicTypeId, record, 0);
    m_graphics.push_back(w);
    // m_maxParas bounds the records bound across all windows together, not per window.
    if (m_boundTotal > contract.m_maxParas) {
        w->DestroyWindow();
        kw::AfxMessageBox(Text(kTextTooManyParameters), kw::MB_OK);
    } else {
        w->ShowWindow(true);
        RequestParameterValues();
    }
    return 0;
}

bool CCanvas::RoomForGraphic() const {
    // Every window in the list counts, one still on its way out too: a save writes
    // them all, and no more than the bound may be written ahead of unopened records.
    if (m_graphics.size() < kMaxOpenedGraphics) return true;
    kw::Log(kLogCanvas, "Add graphic refused - canvas full");
    kw::AfxMessageBox(Text(kTextCanvasFull) + " " + std::to_string(kMaxOpenedGraphics), kw::MB_OK);
    return false;
}

void CCanvas::Clear() {
    m_exists = false;
    // The list is emptied first: each window is destroyed exactly once, whether or
    // not its close notice finds it.
    std::vector<CGraphicWnd*> windows;
    windows.swap(m_graphics);
    for (CGraphicWnd* w : windows) w->DestroyWindow();
    m_boundTotal = 0;
    m_unreadCount = 0;
    // Unopened records go too, so a later save never writes records left from another file.
    m_unopened.clear();
}

void CCanvas::Reset() {
    Clear();
    m_file.clear();
    m_name = "None";
    m_saved = false;
    emit nameChanged();
}

// Returns 1 for the close and move notices and 0 for any other message. A closed window no longer
// listed, as after Clear or the destructor swapped the list out, only marks the canvas changed.
kw::LRESULT CCanvas::OnGraphicNotify(kw::UINT message, CGraphicWnd* window) {
    if (message == WM_GRAPHIC_CLOSED) {
        auto it = std::find(m_graphics.begin(), m_graphics.end(), window);
        if (it != m_graphics.end()) {
            m_boundTotal -= static_cast<int>(window->BoundRecords().size());
            m_graphics.erase(it);
            // The unread rest of the file went with the graphic that held it.
            if (window->PluginDataToEnd()) m_unreadCount = 0;
        }
        m_saved = false;
        return 1;
    }
    if (message == WM_GRAPHIC_MOVED) {
        m_saved = false;
        return 1;
    }
    return 0;
}

// A canvas with unsaved changes is discarded only after OK; Cancel returns false with nothing
// touched. A new canvas has no file and counts as saved.
bool CCanvas::NewCanvas(const std::string& name) {
    if (m_exists && !m_saved) {
        if (kw::AfxMessageBox(Text(kTextDiscardCanvas), kw::MB_OKCANCEL) == kw::IDCANCEL) return false;
    }
    Clear();
    m_name = name;
    m_file.clear();
    m_exists = true;
    m_saved = true;
    return true;
}

bool CCanvas::IsParameterUsed(const CParameter* record) const {
    return std::any_of(m_graphics.begin(), m_graphics.end(), [&](CGraphicWnd* w) { return w->IsParameterUsed(record); });
}

void CCanvas::ParameterUpdate(CParameter& record) {
    if (!IsParameterUsed(&record)) return;
    // Once any window uses the record, every window is passed it, not only those that use it.
    for (CGraphicWnd* w : m_graphics) w->ParameterUpdate(&record);
}

// Only the contract's m_parameters[1] list is walked; each record a window uses goes on the link's
// poll list by number, then reads already queued are dropped.
void CCanvas::RequestParameterValues() {
    ContractContent& contract = m_context.contract;
    CComms& comms = m_context.comms;
    for (const CParameter& record : contract.m_parameters[1]) {
        if (IsParameterUsed(&record)) comms.AddPollParameter(record.m_number);
    }
    comms.DropQueuedParameterReads();
}

bool CCanvas::Open(const std::string& name) {
    ContractContent& contract = m_context.contract;
    std::filesystem::path path;
    if (name.empty()) {
        kw::FileDialogRequest request;
        request.open = true;
        request.folder = std::filesystem::path(m_context.contract.m_contractFolder);
        request.title = Text(kTextOpenCanvasTitle);
        request.filter = Text(kTextCanvasFilter);
        request.defaultExtension = "CAN";
        const auto chosen = kw::FileDialogs().Ask(request);
        if (!chosen) return false;
        path = *chosen;
    } else {
        path = CanvasFile(name);
    }

    std::vector<uint8_t> bytes;
    std::string why;
    kw::OpenRefusal refusal = kw::OpenRefusal::None;
    if (!kw::ReadFileBounded(path, kMaxCanvasFileBytes, bytes, &why, &refusal)) {
        ReportUnreadable(path, why, refusal);
        return false;
    }
    int32_t version = 0, issue = 0;
    // Version and issue are compared only when the header reads; a file whose header does not goes
    // on to ParseCanvasFile, where a Damaged result stops the open.
    if (ReadCanvasHeader(bytes, version, issue)) {
        if (version != contract.m_contractVersion) {
            kw::Log(kLogCanvas, "Open canvas failed - different version CAN file");
            kw::AfxMessageBox(Text(kTextCanvasVersion) + " " + std::to_string(version), kw::MB_OK);
            return false;
        }
        if (issue != contract.m_contractIssue) {
            kw::Log(kLogCanvas, "Open canvas failed - different issue CAN file");
            kw::AfxMessageBox(Text(kTextCanvasIssue) + " " + std::to_string(issue), kw::MB_OK);
            return false;
        }
    }
    // Read whole before anything changes: a damaged file leaves the canvas as it was.
    ::CanvasFile file;
    PluginFolderMeasure measure(&contract.m_graphicTable);
    const CanvasReadResult result = ParseCanvasFile(bytes, measure, file);
    if (result == CanvasReadResult::Damaged) {
        kw::Log(kLogCanvas, "Open canvas failed - damaged CAN file " + path.string());
        kw::AfxMessageBox(Text(kTextCanvasDamaged) + "\n" + path.string(), kw::MB_OK);
        return false;
    }
    // A name that is no canvas name (a path, another canvas's file) gives way to
    // the file's own name, so a save writes back where the file came from.
    std::string canvasName = file.name;
    if (!IsValidCanvasName(canvasName) || TrimCanvasName(canvasName) != canvasName) {
        // For example, a file pump.can holding the name "../x" opens as canvas pump: the name is
        // the file name less its last four characters.
        canvasName = path.filename().string();
        if (canvasName.size() >= 4) canvasName.resize(canvasName.size() - 4);
    }
    // The question about unsaved changes on the old canvas comes only now, after the new file has
    // been read and checked; cancelling it keeps the old canvas.
    if (!NewCanvas(canvasName)) return false;

    // With 40 records in the file, 32 windows open and the 8 after them move to m_unopened; with
    // 10, all open.
    const std::size_t opened = std::min(file.graphics.size(), kMaxOpenedGraphics);
    m_graphics.reserve(opened);
    for (std::size_t i = 0; i < opened; ++i) {
        auto* w = new CGraphicWnd(m_context);
        m_boundTotal += w->LoadFromRecord(file.graphics[i], this, ClientRect(),
                                          kFirstChildId + static_cast<int>(m_graphics.size()), this);
        m_graphics.push_back(w);
    }
    // The records read stay where they are: no second copy of a large file's records.
    file.graphics.erase(file.graphics.begin(), file.graphics.begin() + static_cast<std::ptrdiff_t>(opened));
    m_unopened = std::move(file.graphics);
    m_unreadCount = file.unreadCount;
    m_file = path;
    if (result == CanvasReadResult::Partial) {
        kw::Log(kLogCanvas, "Open canvas - CAN file read in part, " + std::to_string(m_unreadCount) +
                                " graphics not read");
        kw::AfxMessageBox(Text(kTextCanvasPartNotRead) + " " + std::to_string(m_unreadCount), kw::MB_OK);
    }
    if (!m_unopened.empty()) ReportUnopened();
    emit nameChanged();
    RequestParameterValues();
    // Set again after the windows are loaded and polling requested, so the opened canvas counts as
    // unchanged.
    m_saved = true;
    return true;
}

// The size on disk is checked first, so a file over the bound gets the too-large message whatever
// why says; if the size cannot be read, the refusal kind and then why decide.
void CCanvas::ReportUnreadable(const std::filesystem::path& path, const std::string& why,
                               kw::OpenRefusal refusal) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > kMaxCanvasFileBytes) {
        kw::Log(kLogCanvas, "Open canvas failed - CAN file too large");
        kw::AfxMessageBox(Text(kTextCanvasTooLarge) + "\n" + path.string(), kw::MB_OK);
        return;
    }
    if (refusal == kw::OpenRefusal::NotRegular) {
        kw::Log(kLogCanvas, "Open canvas failed - not a regular file " + path.string());
        kw::AfxMessageBox(Text(kTextCanvasNotRegular) + "\n" + path.string(), kw::MB_OK);
        return;
    }
    kw::Log(kLogCanvas, "Open canvas failed - can't open file " + why);
    kw::AfxMessageBox(Text(kTextOpenCanvasFailed) + "\n" + why, kw::MB_OK);
}

bool CCanvas::Save() {
    ContractContent& contract = m_context.contract;
    if (!m_exists) return false;
    if (m_unreadCount > 0 && kw::AfxMessageBox(Text(kTextCanvasPartlyReadSave), kw::MB_YESNO) != kw::IDYES)
        return false;
    ::CanvasFile file;
    // Version and issue come from the loaded contract, the same values Open and the bar's list
    // compare a file against.
    file.contractVersion = contract.m_contractVersion;
    file.contractIssue = contract.m_contractIssue;
    file.name = m_name;
    file.unreadCount = m_unreadCount;
    file.graphics.reserve(m_graphics.size() + m_unopened.size());
    for (CGraphicWnd* w : m_graphics) file.graphics.push_back(w->SaveToRecord(ClientRect()));
    // Windows first in list order, then unopened records, as Open split them; the stable partition
    // after this moves records whose data runs to the end behind the rest, keeping order within
    // each group, so A, B (to end), C become A, C, B.
    file.graphics.insert(file.graphics.end(), m_unopened.begin(), m_unopened.end());
    // Bytes that run to the end of the file stay at its end.
    std::stable_partition(file.graphics.begin(), file.graphics.end(),
                          [](const CanvasGraphicRecord& r) { return !r.pluginDataToEnd; });
    // Another canvas's file is replaced only when the operator says so.
    const std::filesystem::path target = CanvasFile(m_name);
    std::error_code ec;
    // Only another file asks: the canvas's own, found by IsOwnFile, is written over unasked.
    if (std::filesystem::exists(target, ec) && !IsOwnFile(target) &&
        kw::AfxMessageBox(Text(kTextCanvasExists) + "\n" + Text(kTextCanvasReplaceAsk), kw::MB_YESNO) != kw::IDYES)
        return false;
    std::string error;
    // On failure m_file and m_saved keep their old values.
    if (!kw::SaveFileAtomically(target, WriteCanvasFile(file), &error)) {
        kw::Log(kLogCanvas, "Saving canvas failed - " + error);
        kw::AfxMessageBox(Text(kTextSaveCanvasFailed) + "\n" + error, kw::MB_OK);
        return false;
    }
    // From here the target is the canvas's own file; Rename relies on this when it decides whether
    // to remove the old one.
    m_file = target;
    emit listChanged();
    m_saved = true;
    return true;
}

// No file yet means nothing is own. equivalent compares the files on disk and gives false when it
// cannot, as for a path that no longer exists; the lexical comparison then still matches the same
// path spelled differently, such as dir/./a.can and dir/a.can.
bool CCanvas::IsOwnFile(const std::filesystem::path& path) const {
    if (m_file.empty()) return false;
    std::error_code ec;
    if (std::filesystem::equivalent(path, m_file, ec)) return true;
    return path.lexically_normal() == m_file.lexically_normal();
}

bool CCanvas::Rename(const std::string& typed) {
    if (!m_exists) return false;
    // The new-canvas rules: a name can never point outside the contract folder.
    const std::string newName = TrimCanvasName(typed);
    if (!IsValidCanvasName(newName)) {
        kw::AfxMessageBox(Text(kTextBadCanvasName), kw::MB_OK);
        return false;
    }
    // The canvas's own file goes, never another canvas's of the old name.
    const std::filesystem::path oldFile = m_file;
    const std::filesystem::path newFile = CanvasFile(newName);
    std::error_code ec;
    // Any file of the new name refuses, in any letter case since CanvasFile ignores case, so
    // renaming pump to Pump is refused: CanvasFile finds pump.can itself.
    if (std::filesystem::exists(newFile, ec)) {
        kw::AfxMessageBox(Text(kTextCanvasExists), kw::MB_OK);
        return false;
    }
    const std::string oldName = m_name;
    m_name = newName;
    if (!Save()) {
        m_name = oldName;
        return false;
    }
    // After the save m_file is the new file; the old one is kept only when both lead to the same
    // file on disk, where removing it would take the new one with it. A failed removal is ignored.
    if (!oldFile.empty() && !IsOwnFile(oldFile)) std::filesystem::remove(oldFile, ec);
    emit nameChanged();
    emit listChanged();
    return true;
}

// The file is removed only when the canvas has one, a removal error ignored; the name, windows and
// saved flag stay, and the bar steps to another canvas afterwards.
bool CCanvas::Delete() {
    if (!m_exists) return false;
    if (kw::AfxMessageBox(Text(kTextDeleteCanvas), kw::MB_YESNO) != kw::IDYES) return false;
    std::error_code ec;
    if (!m_file.empty()) std::filesystem::remove(m_file, ec);
    m_file.clear();
    m_exists = false;
    return true;
}

void CCanvas::SaveIfModified() {
    if (!m_exists || m_saved) return;
    if (kw::AfxMessageBox(Text(kTextSaveCanvasQuestion), kw::MB_YESNO) == kw::IDYES) Save();
}

void CCanvas::Print(kw::CDC* dc, kw::CPrintInfo* info, const CRect& area) {
    if (!dc) return;
    for (CGraphicWnd* w : m_graphics) {
        // Nothing one plug-in leaves selected or clipped reaches the next.
        const int saved = dc->SaveDC();
        w->Print(dc, info, area, ClientRect());
        dc->RestoreDC(saved);
    }
    // A plug-in keeps the printer's layout after printing: each window is drawn
    // fully on the screen again before its next update.
    for (CGraphicWnd* w : m_graphics) w->Invalidate();
}

void CCanvas::ReportUnopened() const {
    // Named once, by caption, with how many records carry each.
    // A file of many records may give each its own caption: counted through an index.
    std::vector<std::pair<std::string, std::size_t>> names;
    std::unordered_map<std::string_view, std::size_t> index;
    // A graphic without a caption goes by its plug-in, and without one by its type.
    std::deque<std::string> typeNames;
    for (const CanvasGraphicRecord& r : m_unopened) {
        const CGraphicDef* own = m_context.contract.m_graphicTable.Find(r.typeId);
        // The contract's current definition is used when the type is still in its table, otherwise
        // the copy carried by the record.
        const CGraphicDef& def = own ? *own : r.def;
        std::string typeName;
        const std::string* name = &def.m_caption;
        if (name->empty()) name = &def.m_pluginFile;
        if (name->empty()) name = &(typeName = std::to_string(r.typeId));
        if (const auto it = index.find(*name); it != index.end()) {
            ++names[it->second].second;
            continue;
        }
        // typeName lives only for this pass, so a name built from the type id is moved into
        // typeNames before the index keeps a view of it; a deque keeps earlier strings in place as
        // it grows, so those views stay valid.
        if (name == &typeName) name = &typeNames.emplace_back(std::move(typeName));
        index.emplace(*name, names.size());
        names.emplace_back(*name, 1);
    }
    // At most 8 names are shown, each cut to 64 bytes with line breaks and NULs made spaces so one
    // caption cannot reshape the box or the log line; more than 8 adds an ellipsis.
    constexpr std::size_t kNamesShown = 8, kNameLength = 64;
    std::string list, logged;
    for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) {
        std::string name = names[i].first.substr(0, kNameLength);
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r' || c == '\0'; }, ' ');
        name += " (" + std::to_string(names[i].second) + ")";
        list += "\n" + name;
        // For example, 3 records captioned Trend and 1 with plug-in gauge give " Trend (3), gauge
        // (1)" in the log.
        logged += (i ? ", " : " ") + name;
    }
    if (names.size() > kNamesShown) list += "\n...", logged += ", ...";
    kw::Log(kLogCanvas, "Open canvas - " + std::to_string(m_unopened.size()) + " graphics not opened:" + logged);
    kw::AfxMessageBox(Text(kTextGraphicsNotOpened) + list, kw::MB_OK);
}

void CCanvas::CommsStateNotification(int state) {
    for (CGraphicWnd* w : m_graphics) w->CommsStateNotification(state);
}
