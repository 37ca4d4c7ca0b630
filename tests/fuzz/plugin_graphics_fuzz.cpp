// Every plug-in library from a definition and saved bytes of any content, driven
// through its exports the way the program drives a graphic window: create, bind
// records, paint, pass values, tick, notify the link state, press and drag the
// mouse, pick a context-menu item, print, save, and load into a fresh graphic.
// What a graphic saves must load back without failing and save to the same bytes.
//
// Input: byte 0 picks the library, byte 1 carries the switches below, bytes 2 and
// 3 the window size; then the definition up to the first NUL; after it two 32-bit
// values for the bound records and a point, and the rest as the bytes to load.
#include "app/model/parameter.h"
#include "platform/core/archive.h"
#include "platform/core/paths.h"
#include "platform/core/plugin_loader.h"
#include "platform/gui/dc.h"
#include "platform/gui/menu.h"
#include "platform/gui/modal.h"
#include "platform/gui/print_info.h"
#include "plugins/framework/plugin_api.h"
#include "tests/support/draw_fixtures.h"
#include "tests/support/plugin_exports.h"

#include <QApplication>
#include <QDialog>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kStage = KW_STAGE_DIR;

// The eleven libraries, in the order byte 0 picks them.
constexpr std::array<const char*, 11> kLibraries = {
    "profileplot.so", "timetrace.so", "xyplot.so",  "dialmeter.so",    "bulbcolumn.so", "levelstrip.so",
    "readout.so",     "imageflag.so", "statelabel.so", "surfacechart.so", "spacepoint.so",
};

// Switches of byte 1.
enum : uint8_t {
    kEditLayout = 0x01,    // the host window's text is "EDITMODE", else a caption
    kConnected = 0x02,     // the link-state notification says connected
    kPrint = 0x04,         // the graphic is also printed
    kAcceptDialogs = 0x08, // a dialog a graphic opens is confirmed, else cancelled
    kElementShift = 4,     // bits 4 to 6: the element the records are bound at
};

// More records than this add nothing but time.
constexpr int kMaxRecords = 48;

struct Library : kw_test::PluginExportTable {
    kw::SharedPlugin plugin;
};

// Loaded once and held for the whole run: the fuzzer's coverage counters live in
// the libraries, which must not be unloaded between inputs.
std::vector<Library>& Libraries() {
    static std::vector<Library> libraries;
    return libraries;
}

bool g_acceptDialogs = false;

Library LoadLibrary(const char* file) {
    Library l;
    l.plugin = kw::AcquirePlugin(file, kStage / "plugins", kw::MakePluginInterface(kParameterLayout));
    if (!l.plugin) std::abort();   // a staged library is missing: the target would test less than it says
    l.LookUp(l.plugin);
    // Every library has these; the program calls nothing else without them.
    if (!l.create || !l.destroy || !l.paint || !l.assign || !l.update) std::abort();
    return l;
}

int32_t Le32(std::span<const uint8_t> bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) v |= uint32_t(bytes[at + i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// One graphic of a library, destroyed with its holder.
class Graphic {
public:
    Graphic(const Library& lib, const std::string& definition) : m_lib(lib), m_handle(lib.create(&definition)) {}
    ~Graphic() {
        if (m_handle) m_lib.destroy(m_handle);
    }
    Graphic(const Graphic&) = delete;
    Graphic& operator=(const Graphic&) = delete;

    GraphicHandle handle() const { return m_handle; }

    std::vector<uint8_t> Save() const {
        kw::CArchive archive;
        if (m_lib.save) m_lib.save(m_handle, &archive);
        return archive.TakeBuffer();
    }
    // False when the archive went into its fail state.
    bool Load(std::span<const uint8_t> bytes) const {
        kw::CArchive archive(bytes);
        if (m_lib.load) m_lib.load(m_handle, &archive);
        return !archive.Failed();
    }

private:
    const Library& m_lib;
    GraphicHandle m_handle;
};

void Paint(const Library& lib, GraphicHandle handle, kw_test::FakeHostWindow& window) {
    auto dc = window.PaintDC();
    lib.paint(handle, dc.get());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);   // the 3-D kinds' View dialog is a widget
    // Pictures named in a definition are looked for in the staged tree's folders.
    kw::InitFolders(kStage / "bin");
    // A dialog a graphic opens is answered at once, as the fuzz switch says.
    kw::SetDialogResponder([](int, QDialog*) -> std::optional<int> {
        return g_acceptDialogs ? QDialog::Accepted : QDialog::Rejected;
    });
    for (const char* file : kLibraries) Libraries().push_back(LoadLibrary(file));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const std::span<const uint8_t> input(data, size);
    const Library& lib = Libraries()[input[0] % Libraries().size()];
    const uint8_t switches = input[1];
    const int width = 20 + input[2] * 2, height = 20 + input[3] * 2;
    g_acceptDialogs = (switches & kAcceptDialogs) != 0;

    const auto rest = input.subspan(4);
    const auto nul = std::find(rest.begin(), rest.end(), uint8_t(0));
    const std::string definition(rest.begin(), nul);
    const std::span<const uint8_t> tail =
        nul == rest.end() ? std::span<const uint8_t>() : rest.subspan(size_t(nul - rest.begin()) + 1);
    const int32_t first = Le32(tail, 0), second = Le32(tail, 4);
    const std::span<const uint8_t> saved = tail.size() > 8 ? tail.subspan(8) : std::span<const uint8_t>();

    // The Select Graphic dialog previews any definition, also one the library refuses.
    if (lib.preview) {
        kw_test::ImageDC list(120, 90);
        const kw::RECT item{0, 0, 120, 90};
        lib.preview(&list.dc(), &item, &definition);
    }

    Graphic graphic(lib, definition);
    if (!graphic.handle()) return 0;
    const GraphicHandle h = graphic.handle();
    kw_test::FakeHostWindow window(width, height, (switches & kEditLayout) ? "EDITMODE" : "Fuzzed graphic");
    Paint(lib, h, window);

    // Bound records: as many as the graphic asks for, at the chosen element.
    const int wanted = lib.count ? lib.count(h) : 1;
    const int n = std::clamp(wanted, 1, kMaxRecords);
    const int element = (switches >> kElementShift) % kValueElements;
    std::vector<std::unique_ptr<CParameter>> records;
    for (int i = 0; i < n; ++i) {
        auto r = std::make_unique<CParameter>();
        r->m_number = uint32_t(100 + i);
        r->m_decimals = i % 3;
        r->m_signed = (first & 1) ? 1 : 0;
        for (int e = 0; e < kValueElements; ++e) r->m_noValue[e] = 1;
        lib.assign(h, r.get(), element);
        records.push_back(std::move(r));
    }
    CParameter stranger;
    stranger.m_number = 99;
    if (lib.used) {
        for (const auto& r : records) (void)lib.used(h, r.get());
        (void)lib.used(h, &stranger);
    }

    // Two rounds of values, as polls arrive.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < records.size(); ++i) {
            CParameter& r = *records[i];
            const int32_t raw = (round == 0 ? first : second) + int32_t(i) * 7;
            r.m_typeFlags = uint32_t(second) >> 24;
            for (int e = 0; e < kValueElements; ++e) {
                r.SetRawValue(e, uint32_t(raw));
                r.UpdateRealValue(e);
                r.m_noValue[e] = 0;
            }
            kw::CDC* dc = window.GetDC();
            lib.update(h, dc, &r);
            window.ReleaseDC(dc);
        }
    }
    {
        kw::CDC* dc = window.GetDC();
        lib.update(h, dc, &stranger);
        window.ReleaseDC(dc);
    }

    const int details = lib.details ? lib.details(h) : 0;
    if ((details & GRAPHIC_WANTS_TICKS) && lib.tick)
        for (int t = 0; t < 3; ++t) lib.tick(h);
    if (lib.comms) lib.comms(h, (switches & kConnected) ? 1 : 0);

    // A press, a drag and a release at points the values give.
    const kw::POINT at{std::abs(first % width), std::abs(second % height)};
    const kw::POINT to{std::abs((first >> 8) % width), std::abs((second >> 8) % height)};
    if (lib.down) lib.down(h, 1, &at);
    if (lib.move) {
        lib.move(h, 1, &to);
        lib.move(h, 0, &at);
    }
    if (lib.up) lib.up(h, 0, &to);

    if (lib.menu && lib.action) {
        kw::CMenu menu;
        menu.CreatePopupMenu();
        if (lib.menu(h, &menu, &at) && menu.GetMenuItemCount() > 0) {
            const int pick = (second & 0x7fffffff) % menu.GetMenuItemCount();
            lib.action(h, menu.GetMenuItemID(pick));
        }
    }
    Paint(lib, h, window);

    if ((switches & kPrint) && lib.print) {
        kw_test::ImageDC page(width + 40, height + 40);
        kw::CPrintInfo info;
        info.m_pDC = &page.dc();
        info.m_rectDraw = kw::CRect(0, 0, width + 40, height + 40);
        lib.print(h, &page.dc(), &info, 20, 20, 20 + width, 20 + height);
    }

    // What the graphic saves reads back whole into a fresh graphic.
    const std::vector<uint8_t> own = graphic.Save();
    {
        Graphic again(lib, definition);
        if (!again.handle()) __builtin_trap();   // the same definition was taken a moment ago
        if (!again.Load(own)) __builtin_trap();
        if (again.Save() != own) __builtin_trap();
    }

    // Bytes of any content: what loads is drawn and saves stably.
    Graphic loaded(lib, definition);
    if (!loaded.handle()) __builtin_trap();
    if (loaded.Load(saved)) {
        for (const auto& r : records) lib.assign(loaded.handle(), r.get(), element);
        Paint(lib, loaded.handle(), window);
        const std::vector<uint8_t> once = loaded.Save();
        Graphic twice(lib, definition);
        if (!twice.Load(once) || twice.Save() != once) __builtin_trap();
    }
    return 0;
}
