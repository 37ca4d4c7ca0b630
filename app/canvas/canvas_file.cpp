#include "app/canvas/canvas_file.h"

#include "platform/core/archive.h"

#include <algorithm>

using kw::CArchive;

namespace {

// A record without plug-in bytes: type id, three empty strings, size, edges, count.
constexpr std::size_t kMinRecordBytes = 4 + 1 + 1 + 4 + 4 + 1 + 16 + 4;
// Trial splits tried for graphics whose bytes have no known length, per file.
constexpr int kSearchBudget = 20000;
// Bytes handed to plug-ins for measuring, per file.
constexpr std::size_t kCopyBudget = 256u * 1024u * 1024u;

class Parser {
public:
    Parser(std::span<const uint8_t> bytes, PluginDataMeasure& measure) : m_bytes(bytes), m_measure(measure) {}

    // Reads `count` records from `pos` to the exact end of the bytes. False: the
    // bytes do not hold them. `unread` counts the records left inside the bytes
    // of a graphic that had to keep the rest of the file.
    //
    // A graphic whose bytes have no known length takes the shortest run after
    // which the records behind it read to the end; the runs of several such
    // graphics are tried depth first, the earlier graphic's shortest first. The
    // search keeps its own stack of those graphics, so the number of records
    // never deepens the call stack.
    bool Records(std::size_t pos, uint64_t count, std::vector<CanvasGraphicRecord>& out, uint32_t& unread) {
        struct Split {
            std::size_t record;  // index in out
            std::size_t data;    // where its bytes start
            std::size_t length;  // the run tried now
        };
        std::vector<Split> splits;
        const std::size_t first = out.size();
        unread = 0;
        for (;;) {
            bool failed = false;
            while (!failed && out.size() - first < count) {
                const uint64_t i = out.size() - first;
                CanvasGraphicRecord r;
                // The records left must fit the bytes left; checked where a run of
                // records starts (the file's first, or the first after a split).
                const bool runStart = i == 0 || (!splits.empty() && splits.back().record + 1 == out.size());
                if ((runStart && count - i > (m_bytes.size() - pos) / kMinRecordBytes) || !Fixed(pos, r)) {
                    failed = true;
                    break;
                }
                const auto rest = m_bytes.subspan(pos);
                const PluginDataSize size = Measure(r, rest);
                if (size.kind == PluginDataSize::Damaged ||
                    (size.kind == PluginDataSize::Known && size.size > rest.size())) {
                    failed = true;
                    break;
                }
                if (size.kind == PluginDataSize::Known) {
                    r.pluginData.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(size.size));
                    pos += size.size;
                } else if (i + 1 == count) {
                    // The last record: its bytes are all that is left.
                    r.pluginData.assign(rest.begin(), rest.end());
                    r.pluginDataToEnd = true;
                    pos = m_bytes.size();
                } else {
                    splits.push_back({out.size(), pos, 0});
                    // Out of trials: the search unwinds to the first such graphic.
                    if (m_budget > 0) --m_budget;
                    else failed = true;
                }
                out.push_back(std::move(r));
            }
            if (!failed && pos == m_bytes.size()) return true;
            // Back to the latest graphic that can take one byte more.
            for (;;) {
                if (splits.empty()) {
                    out.resize(first);
                    return false;
                }
                Split& split = splits.back();
                out.resize(split.record + 1);
                if (split.length < m_bytes.size() - split.data && m_budget > 0) {
                    --m_budget;
                    ++split.length;
                    const auto run = m_bytes.subspan(split.data, split.length);
                    out.back().pluginData.assign(run.begin(), run.end());
                    pos = split.data + split.length;
                    break;
                }
                if (splits.size() == 1) {
                    // No run lets the rest read: the first such graphic keeps the rest of the file.
                    const auto rest = m_bytes.subspan(split.data);
                    out.back().pluginData.assign(rest.begin(), rest.end());
                    out.back().pluginDataToEnd = true;
                    unread = static_cast<uint32_t>(count - (split.record - first) - 1);
                    return true;
                }
                splits.pop_back();
            }
        }
    }

private:
    // The record's fields up to its plug-in bytes; `pos` moves past them. Reads in
    // place: a trial split costs no copy of the rest of the file.
    bool Fixed(std::size_t& pos, CanvasGraphicRecord& r) {
        std::size_t at = pos;
        auto u8 = [&](uint32_t& v) {
            if (m_bytes.size() - at < 1) return false;
            v = m_bytes[at++];
            return true;
        };
        auto u16 = [&](uint32_t& v) {
            if (m_bytes.size() - at < 2) return false;
            v = m_bytes[at] | (m_bytes[at + 1] << 8);
            at += 2;
            return true;
        };
        auto u32 = [&](uint32_t& v) {
            if (m_bytes.size() - at < 4) return false;
            v = uint32_t(m_bytes[at]) | uint32_t(m_bytes[at + 1]) << 8 | uint32_t(m_bytes[at + 2]) << 16 |
                uint32_t(m_bytes[at + 3]) << 24;
            at += 4;
            return true;
        };
        auto i32 = [&](int32_t& v) {
            uint32_t u = 0;
            if (!u32(u)) return false;
            v = static_cast<int32_t>(u);
            return true;
        };
        // Only the shortest length prefix, the one the writer puts: a longer form
        // would shrink on save and let the bytes of a graphic of unknown length
        // split differently when the saved file is opened again.
        auto str = [&](std::string& text) {
            uint32_t n = 0;
            if (!u8(n)) return false;
            if (n == 0xFF) {
                if (!u16(n) || n < 0xFF) return false;
                if (n == 0xFFFE) return false;  // a wide-character string: never written here
                if (n == 0xFFFF && (!u32(n) || n < 0xFFFE)) return false;
            }
            if (n > m_bytes.size() - at) return false;
            text.assign(reinterpret_cast<const char*>(m_bytes.data() + at), n);
            at += n;
            return true;
        };
        uint32_t n = 0;
        if (!i32(r.typeId) || !str(r.def.m_caption) || !str(r.def.m_pluginFile) || !i32(r.def.m_minWidth) ||
            !i32(r.def.m_minHeight) || !str(r.def.m_definition) || !i32(r.left) || !i32(r.right) ||
            !i32(r.top) || !i32(r.bottom) || !u32(n) || n > (m_bytes.size() - at) / 4)
            return false;
        r.numbers.resize(n);
        for (auto& number : r.numbers) u32(number);
        pos = at;
        return true;
    }

    // Each plug-in asked gets its own copy of the rest of the file; a lying file
    // cannot make the search copy without end.
    PluginDataSize Measure(const CanvasGraphicRecord& r, std::span<const uint8_t> rest) {
        if (rest.size() > m_copyBudget) return {PluginDataSize::Unknown, 0};
        m_copyBudget -= rest.size();
        return m_measure.Measure(r, rest);
    }

    std::span<const uint8_t> m_bytes;
    PluginDataMeasure& m_measure;
    int m_budget = kSearchBudget;
    std::size_t m_copyBudget = kCopyBudget;
};

} // namespace

bool ReadCanvasHeader(std::span<const uint8_t> bytes, int32_t& version, int32_t& issue) {
    CArchive ar(bytes.first(std::min<std::size_t>(bytes.size(), 8)));
    ar >> version >> issue;
    return !ar.Failed();
}

CanvasReadResult ParseCanvasFile(std::span<const uint8_t> bytes, PluginDataMeasure& measure, CanvasFile& out) {
    if (bytes.size() > kMaxCanvasFileBytes) return CanvasReadResult::Damaged;
    CanvasFile file;
    CArchive ar(bytes);
    uint32_t count = 0;
    ar >> file.contractVersion >> file.contractIssue >> file.name >> count;
    if (ar.Failed()) return CanvasReadResult::Damaged;
    Parser parser(bytes, measure);
    if (!parser.Records(bytes.size() - ar.Remaining(), count, file.graphics, file.unreadCount))
        return CanvasReadResult::Damaged;
    out = std::move(file);
    return out.unreadCount ? CanvasReadResult::Partial : CanvasReadResult::Ok;
}

std::vector<uint8_t> WriteCanvasFile(const CanvasFile& file) {
    CArchive ar;
    ar << file.contractVersion << file.contractIssue << file.name;
    ar << static_cast<uint32_t>(file.graphics.size() + file.unreadCount);
    for (const auto& r : file.graphics) {
        ar << r.typeId << r.def.m_caption << r.def.m_pluginFile << r.def.m_minWidth << r.def.m_minHeight
           << r.def.m_definition << r.left << r.right << r.top << r.bottom;
        ar << static_cast<uint32_t>(r.numbers.size());
        for (uint32_t number : r.numbers) ar << number;
        if (!r.pluginData.empty()) ar.Write(r.pluginData.data(), r.pluginData.size());
    }
    return ar.TakeBuffer();
}
