// The canvas file: a headerless archive of the contract's version and issue, the
// canvas name and one record per graphic window, each followed by whatever the
// graphic's plug-in writes for itself.
//
// The plug-in's bytes carry no length, so the reader asks each record's plug-in
// how many bytes it reads (PluginDataMeasure). A plug-in that cannot tell (not
// loadable, no graphic) gets the shortest run of bytes after which the remaining
// records read to the exact end of the file; its bytes are kept as they are and
// written back unchanged. When no such run exists the graphic keeps the rest of
// the file and the canvas counts as read in part.
#pragma once

#include "app/model/graphic_table.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// One graphic of a canvas file. Edges are in reference units of an 800 x 600 screen.
struct CanvasGraphicRecord {
    int32_t typeId = 0;
    CGraphicDef def;
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    std::vector<uint32_t> numbers;
    // The plug-in's own bytes exactly as they stand in the file.
    std::vector<uint8_t> pluginData;
    // The bytes run to the end of the file (their length could not be told apart).
    bool pluginDataToEnd = false;
};

struct CanvasFile {
    int32_t contractVersion = 0;
    int32_t contractIssue = 0;
    std::string name;
    std::vector<CanvasGraphicRecord> graphics;
    // Records of the file that lie inside the last graphic's kept bytes unread.
    uint32_t unreadCount = 0;
};

// How many bytes a record's plug-in reads for itself.
struct PluginDataSize {
    enum Kind { Known, Unknown, Damaged } kind = Unknown;
    std::size_t size = 0;
};

class PluginDataMeasure {
public:
    virtual ~PluginDataMeasure() = default;
    // Known: the plug-in read `size` bytes of `bytes` (0 for one that keeps none).
    // Unknown: it cannot say (library not loadable, no graphic). Damaged: it ran
    // past the end of `bytes`.
    virtual PluginDataSize Measure(const CanvasGraphicRecord& record, std::span<const uint8_t> bytes) = 0;
};

// Largest canvas file the reader accepts.
inline constexpr std::size_t kMaxCanvasFileBytes = 16u * 1024u * 1024u;

enum class CanvasReadResult {
    Ok,        // every record read
    Partial,   // read up to a graphic whose bytes could not be told apart
    Damaged,   // truncated, lying counts or lengths, bytes left over: nothing is taken
};

// The contract version and issue at the head of a canvas file; false when shorter.
bool ReadCanvasHeader(std::span<const uint8_t> bytes, int32_t& version, int32_t& issue);

// Reads a whole canvas file. `out` is filled only when the result is not Damaged.
CanvasReadResult ParseCanvasFile(std::span<const uint8_t> bytes, PluginDataMeasure& measure,
                                 CanvasFile& out);

// The file's bytes, records in the given order, plug-in data written as held.
std::vector<uint8_t> WriteCanvasFile(const CanvasFile& file);
