// Canvas files that File > Open cannot take, picked in the file dialog of the shown
// main frame: each refusal names the file and why, and the canvas stays as it was.
// Graphics a file holds beyond those opened are named, a graphic without a caption
// by its plug-in or its type.
#include "tests/support/canvas_records.h"
#include "tests/ui/ui_fixture.h"

#include "app/canvas/canvas.h"
#include "app/canvas/canvas_file.h"
#include "app/model/text_ids.h"
#include "app/ui/commands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ui_test;

namespace {

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Root reads a file whatever its mode. While this lives, the calling thread sets
// aside the capabilities that let it, so a file without read permission cannot be
// read by root either; an ordinary user has none to set aside.
class WithoutReadOverride {
public:
    WithoutReadOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        restore_ = true;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header_, reduced);
    }
    ~WithoutReadOverride() {
        if (restore_) ::syscall(SYS_capset, &header_, saved_);
    }
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool restore_ = false;
};

class CanvasOpenRefusalsTest : public DisplayFrameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DisplayFrameFixture::SetUp());
        frame->show();
        Pump();
    }
    CCanvas& Canvas() { return *frame->Canvas(); }
    fs::path Folder() const { return tree.contract().parent_path(); }
    void OpenFromMenu(const fs::path& file) {
        services.fileDialog.Script(file);
        frame->Commands().Action(ID_FILE_OPEN)->trigger();
        Pump();
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : services.messageBox.shown) out.push_back(b.text);
        return out;
    }
    static std::string T(int id) { return TextTable().GetText(id); }

    // The bytes of a canvas of this contract holding these records.
    std::vector<std::uint8_t> CanvasBytes(const std::vector<CanvasGraphicRecord>& records) const {
        ::CanvasFile file;
        file.contractVersion = app.m_config.m_contractVersion;
        file.contractIssue = app.m_config.m_contractIssue;
        file.name = "Plant";
        file.graphics = records;
        return WriteCanvasFile(file);
    }
};

// A file without read permission, a pipe, a folder and a link that points at itself,
// each named like a canvas, and a canvas file cut short: the message names the path
// and the cause, and the canvas shown stays as it was.
TEST_F(CanvasOpenRefusalsTest, EachRefusalNamesThePathAndTheCause) {
    ASSERT_TRUE(Canvas().NewCanvas("Current"));
    const std::vector<std::uint8_t> good = CanvasBytes({kw_test::MissingPluginRecord(10, 10, 200, 200)});
    struct Case {
        const char* what;
        const char* file;
        std::function<void(const fs::path&)> make;
        std::function<std::string(const fs::path&)> message;
        bool unreadable = false;  // opened without the reader's override of file modes
    };
    const Case cases[] = {
        {"no read permission", "Locked.can",
         [&](const fs::path& p) {
             WriteBytes(p, good);
             fs::permissions(p, fs::perms::none);
         },
         [](const fs::path& p) { return T(kTextOpenCanvasFailed) + "\n" + p.string() + ": " + std::strerror(EACCES); },
         true},
        {"a pipe", "Pipe.can", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const fs::path& p) { return T(kTextCanvasNotRegular) + "\n" + p.string(); }},
        {"a folder", "Folder.can", [](const fs::path& p) { fs::create_directory(p); },
         [](const fs::path& p) { return T(kTextCanvasNotRegular) + "\n" + p.string(); }},
        {"a link to itself", "Loop.can", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
         [](const fs::path& p) { return T(kTextOpenCanvasFailed) + "\n" + p.string() + ": " + std::strerror(ELOOP); }},
        {"a canvas file cut short", "Short.can",
         [&](const fs::path& p) {
             WriteBytes(p, std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
         },
         [](const fs::path& p) { return T(kTextCanvasDamaged) + "\n" + p.string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = Folder() / c.file;
        ASSERT_NO_FATAL_FAILURE(c.make(file));
        services.messageBox.shown.clear();
        if (c.unreadable) {
            const WithoutReadOverride reader;
            const int fd = ::open(file.c_str(), O_RDONLY);
            if (fd >= 0) ::close(fd);
            ASSERT_LT(fd, 0) << "the file can still be read";
            OpenFromMenu(file);
        } else {
            OpenFromMenu(file);
        }
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.message(file)});
        EXPECT_EQ(Canvas().Name(), "Current");
        EXPECT_TRUE(Canvas().Graphics().empty());
    }
}

// A file of more graphics than a canvas opens names those it leaves: by caption, and
// a graphic whose record has no caption by its plug-in, or by its type when it
// names no plug-in either.
TEST_F(CanvasOpenRefusalsTest, UnopenedGraphicsWithoutACaptionAreNamedByPlugInOrType) {
    std::vector<CanvasGraphicRecord> records;
    for (int i = 0; i < 34; ++i) records.push_back(kw_test::MissingPluginRecord(i * 10, 0, i * 10 + 100, 100));
    auto uncaptioned = [](int type, const char* plugin) {
        CanvasGraphicRecord r = kw_test::MissingPluginRecord(0, 200, 100, 300);
        r.typeId = type;
        r.def.m_caption.clear();
        r.def.m_pluginFile = plugin;
        return r;
    };
    for (int i = 0; i < 3; ++i) records.push_back(uncaptioned(9998, "Gone.dll"));
    for (int i = 0; i < 2; ++i) records.push_back(uncaptioned(9997, ""));
    const fs::path file = Folder() / "Plant.can";
    WriteBytes(file, CanvasBytes(records));

    OpenFromMenu(file);
    ASSERT_EQ(Canvas().Name(), "Plant");
    EXPECT_EQ(Canvas().Graphics().size(), 32u);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{T(kTextGraphicsNotOpened) + "\nLost gauge (2)\nGone.dll (3)\n9997 (2)"});
}

} // namespace
