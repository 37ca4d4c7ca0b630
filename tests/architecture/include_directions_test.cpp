// The rooms of the source tree and which may include which. Every quoted
// include in app/, platform/ and plugins/ is resolved to the room it lands in
// and checked against the table below; Qt headers only where the room may use
// Qt. ARCHITECTURE.md draws the same table for people.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "{group}" stands for the including file's own plug-in group.
struct Room {
    std::string_view name;
    bool qt;
    std::vector<std::string_view> mayInclude;   // rooms, or single headers (ending ".h")
};

const std::vector<Room>& Rooms() {
    static const std::vector<Room> rooms = {
        {"platform/core", false, {}},
        {"platform/gui", true, {"platform/core"}},
        // The model and the link engine build without Qt, so not on platform/gui either.
        {"app/model", false, {"platform/core"}},
        {"app/link", false, {"app/model", "platform/core"}},
        {"app/link/ui", true, {"app/link", "app/model", "platform/core", "platform/gui"}},
        {"app/ui_base", true, {"app/link", "app/link/ui", "app/model", "platform/core", "platform/gui"}},
        // The plug-in host compiles the export names and signatures the plug-ins compile.
        {"app/canvas", true,
         {"app/ui_base", "app/link", "app/link/ui", "app/model", "platform/core", "platform/gui",
          "plugins/framework/plugin_api.h"}},
        {"app/ui", true,
         {"app/canvas", "app/ui_base", "app/link", "app/link/ui", "app/model", "platform/core", "platform/gui"}},
        {"plugins/framework", true, {"platform/core", "platform/gui", "app/model/parameter.h"}},
        {"plugins/{group}/common", true,
         {"plugins/framework", "platform/core", "platform/gui", "app/model/parameter.h"}},
        {"plugins/{group}/{plugin}", true,
         {"plugins/framework", "plugins/{group}/common", "platform/core", "platform/gui", "app/model/parameter.h"}},
    };
    return rooms;
}

// Includes allowed against the table, one entry per line: the including file and
// the header it includes. Empty: an entry here is a debt, and one that no longer
// occurs fails the test, so the list cannot go stale.
const std::vector<std::pair<std::string_view, std::string_view>> kKnownExceptions = {};

struct Where {
    std::string room;    // the table's name for it, "" for a file outside every room
    std::string group;   // the plug-in group, for plugins/ only
};

std::vector<std::string> Split(std::string_view path) {
    std::vector<std::string> parts;
    std::stringstream in{std::string(path)};
    for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
    return parts;
}

// The room a file (its path from the source root) belongs to. Files directly in
// a plug-in group's folder are shared by the group, as its common/ folder is.
Where RoomOf(std::string_view path) {
    const std::vector<std::string> p = Split(path);
    if (p.size() < 3) return {};
    if (p[0] == "platform") return {"platform/" + p[1], ""};
    if (p[0] == "app") {
        if (p[1] == "link" && p.size() >= 4 && p[2] == "ui") return {"app/link/ui", ""};
        return {"app/" + p[1], ""};
    }
    if (p[0] == "plugins") {
        if (p[1] == "framework") return {"plugins/framework", ""};
        if (p.size() == 3 || p[2] == "common") return {"plugins/{group}/common", p[1]};
        return {"plugins/{group}/{plugin}", p[1]};
    }
    return {};
}

std::string WithGroup(std::string_view text, const std::string& group) {
    std::string out(text);
    const std::string key = "{group}";
    if (const auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), group);
    return out;
}

// The folder a room stands for in a given file's case ("plugins/graphs/xyplot").
std::string Folder(std::string_view path, const Where& where) {
    const std::vector<std::string> p = Split(path);
    if (where.room == "plugins/{group}/{plugin}") return "plugins/" + p[1] + "/" + p[2];
    return WithGroup(where.room, where.group);
}

bool IsQtHeader(std::string_view header) {
    return header.starts_with("Q") || header.starts_with("qt") || header.starts_with("qwindowdefs");
}

// Why `from` may not include `header` (quoted: a path from the source root; angle:
// a system header), or nothing when it may.
std::optional<std::string> Violation(std::string_view from, std::string_view header, bool quoted) {
    const Where own = RoomOf(from);
    if (own.room.empty()) return std::nullopt;   // tests/, bench/, scripts: anything
    const auto room = std::find_if(Rooms().begin(), Rooms().end(),
                                   [&](const Room& r) { return r.name == own.room; });
    if (room == Rooms().end()) return "its folder has no row in the table of rooms";
    if (!quoted) {
        if (IsQtHeader(header) && !room->qt) return "Qt in " + own.room;
        return std::nullopt;
    }
    const Where target = RoomOf(header);
    if (target.room.empty()) return "includes from outside the rooms";
    const std::string targetFolder = Folder(header, target);
    if (targetFolder == Folder(from, own)) return std::nullopt;
    for (std::string_view allowed : room->mayInclude) {
        const std::string a = WithGroup(allowed, own.group);
        if (a.ends_with(".h") ? header == a : targetFolder == a) return std::nullopt;
    }
    return own.room + " may not include " + targetFolder;
}

struct Include {
    std::string file;     // from the source root
    int line;
    std::string header;
    bool quoted;
};

// Every #include of the source files under app/, platform/ and plugins/. A quoted
// name is resolved from the source root first, then from the including file's folder.
std::vector<Include> ScanTree(const fs::path& root) {
    static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<Include> found;
    for (const char* top : {"app", "platform", "plugins"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            std::ifstream in(entry.path());
            std::string text;
            for (int line = 1; std::getline(in, text); ++line) {
                std::smatch m;
                if (!std::regex_search(text, m, kInclude)) continue;
                Include inc{file, line, m[2].str(), m[1].str() == "\""};
                if (inc.quoted && !fs::exists(root / inc.header)) {
                    const fs::path local = entry.path().parent_path() / inc.header;
                    if (fs::exists(local)) inc.header = fs::relative(local, root).lexically_normal().generic_string();
                }
                found.push_back(std::move(inc));
            }
        }
    }
    return found;
}

// The checker itself, on includes planted by hand.
TEST(IncludeDirections, TheTableDecidesEachDirection) {
    const struct {
        const char* from;
        const char* header;
        bool quoted;
        bool allowed;
    } cases[] = {
        {"platform/core/archive.cpp", "platform/core/numbers.h", true, true},
        {"platform/core/archive.cpp", "platform/gui/dc.h", true, false},
        {"platform/core/archive.cpp", "QString", false, false},
        {"platform/core/serial_port.cpp", "termios.h", false, true},
        {"platform/gui/dc.cpp", "QPainter", false, true},
        {"platform/gui/dc.cpp", "app/model/parameter.h", true, false},
        {"app/model/parameter_list.cpp", "app/link/comms.h", true, false},
        {"app/model/parameter_list.cpp", "platform/gui/codec.h", true, false},
        {"app/model/parameter_list.cpp", "QByteArray", false, false},
        {"app/link/comms.cpp", "app/model/parameter.h", true, true},
        {"app/link/comms.cpp", "app/link/ui/comms_dialog.h", true, false},
        {"app/link/comms.cpp", "QObject", false, false},
        {"app/link/ui/comms_dialog.cpp", "app/link/comms.h", true, true},
        {"app/link/ui/comms_dialog.cpp", "QDialog", false, true},
        {"app/link/ui/comms_dialog.cpp", "app/ui/main_frame.h", true, false},
        {"app/ui_base/ui_mode.cpp", "app/link/ui/link_commands.h", true, true},
        {"app/ui_base/ui_mode.cpp", "app/canvas/canvas.h", true, false},
        {"app/canvas/canvas.cpp", "app/ui_base/ui_mode.h", true, true},
        {"app/canvas/canvas.cpp", "app/ui/main_frame.h", true, false},
        {"app/canvas/plugin_host.cpp", "plugins/framework/plugin_api.h", true, true},
        {"app/canvas/canvas.cpp", "plugins/framework/drawing.h", true, false},
        {"app/ui/main_frame.cpp", "app/canvas/canvas.h", true, true},
        {"app/ui/main_frame.cpp", "plugins/framework/drawing.h", true, false},
        {"app/newroom/thing.cpp", "platform/core/clock.h", true, false},
        {"plugins/framework/drawing.cpp", "app/model/parameter.h", true, true},
        {"plugins/framework/drawing.cpp", "app/model/parameter_list.h", true, false},
        {"plugins/framework/drawing.cpp", "plugins/graphs/common/x.h", true, false},
        {"plugins/graphs/xyplot/xyplot.cpp", "plugins/graphs/xyplot/xyplot.h", true, true},
        {"plugins/graphs/xyplot/xyplot.cpp", "plugins/graphs/rising_text.h", true, true},
        {"plugins/graphs/xyplot/xyplot.cpp", "plugins/graphs/common/axis.h", true, true},
        {"plugins/graphs/xyplot/xyplot.cpp", "plugins/charts3d/common/scene3d.h", true, false},
        {"plugins/graphs/xyplot/xyplot.cpp", "plugins/graphs/timetrace/timetrace.h", true, false},
        {"plugins/graphs/xyplot/xyplot.cpp", "app/model/parameter.h", true, true},
        {"plugins/graphs/xyplot/xyplot.cpp", "app/canvas/plugin_host.h", true, false},
        {"plugins/charts3d/common/view_dialog.cpp", "plugins/charts3d/common/scene3d.h", true, true},
        {"plugins/charts3d/common/view_dialog.cpp", "plugins/charts3d/spacepoint/spacepoint.h", true, false},
        {"plugins/charts3d/common/view_dialog.cpp", "plugins/framework/drawing.h", true, true},
        {"tests/canvas/canvas_test.cpp", "app/ui/main_frame.h", true, true},
        {"bench/load/load_bench.cpp", "plugins/framework/drawing.h", true, true},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> why = Violation(c.from, c.header, c.quoted);
        EXPECT_EQ(!why.has_value(), c.allowed) << c.from << " -> " << c.header << (why ? ": " + *why : "");
    }
}

TEST(IncludeDirections, EveryIncludeInTheTreeRunsDownTheTable) {
    const fs::path root = KW_SOURCE_DIR;
    std::set<std::pair<std::string, std::string>> unused;
    for (const auto& [file, header] : kKnownExceptions) unused.emplace(file, header);

    std::vector<Include> includes = ScanTree(root);
    ASSERT_FALSE(includes.empty()) << "no sources under " << root;
    std::sort(includes.begin(), includes.end(),
              [](const Include& a, const Include& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); });
    for (const Include& inc : includes) {
        const std::optional<std::string> why = Violation(inc.file, inc.header, inc.quoted);
        if (!why) continue;
        if (unused.erase({inc.file, inc.header}) > 0) continue;
        ADD_FAILURE() << inc.file << ":" << inc.line << ": includes " << (inc.quoted ? "\"" : "<") << inc.header
                      << (inc.quoted ? "\"" : ">") << ": " << *why;
    }
    for (const auto& [file, header] : unused)
        ADD_FAILURE() << file << " no longer includes " << header
                      << " against the table: remove it from the known exceptions";
}

} // namespace
