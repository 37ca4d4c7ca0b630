// Small fixtures shared by the contract, parameter-set, settings and sound tests.
#pragma once

#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/text_table.h"
#include "platform/core/paths.h"
#include "tests/support/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kwtest {

namespace fs = std::filesystem;

inline const fs::path kSourceDir = KW_SOURCE_DIR;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kwcontractXXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A key file copied as the installation keeps it: readable by its owner only
// (a checkout gives the source copies 0644, which the loader refuses).
inline fs::path PrivateKeyCopy(const fs::path& source, const fs::path& target) {
    WriteFile(target, ReadFile(source));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    return target;
}

// Points the program's folders at a tree of our own for the scope.
class ScopedFolders {
public:
    explicit ScopedFolders(const fs::path& bin) : previous_(kw::Folders().bin) {
        fs::create_directories(bin);
        kw::InitFolders(bin);
    }
    ~ScopedFolders() { kw::InitFolders(previous_); }

private:
    fs::path previous_;
};

// The program-wide log, on and at every category, into the current logs folder.
class ScopedDebugLog {
public:
    ScopedDebugLog() {
        fs::create_directories(kw::Folders().logs);
        created_ = CDebugLog::Create(0xFFFF);
        if (created_) {
            std::error_code ec;
            fs::remove(DebugLog()->FilePath(), ec);
            DebugLog()->SetEnabled(true);
        }
    }
    ~ScopedDebugLog() {
        if (created_) CDebugLog::Destroy();
    }
    bool active() const { return created_; }
    // The text of each line, without its time prefix.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        if (!created_) return lines;
        std::istringstream in(ReadFile(DebugLog()->FilePath()));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.size() > 11 ? line.substr(11) : line);
        return lines;
    }

private:
    bool created_ = false;
};

// The program's own text table, so messages read as the operator sees them.
inline void LoadRealTextTable() {
    ASSERT_TRUE(TextTable().LoadFrom(kSourceDir / "resources" / "KWTEXT.TXT"));
}
inline std::string Text(int n) { return TextTable().GetText(n); }

// Records what the loader does to the three trees.
class RecordingTree : public ContractTreeWindow {
public:
    struct Item {
        int mode;
        std::string caption;
        HTREEITEM parent;
    };

    HTREEITEM InsertItem(int mode, const std::string& caption, HTREEITEM parent) override {
        items.push_back({mode, caption, parent});
        calls.push_back("insert " + caption);
        return reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(items.size()));
    }
    void SetMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void DeleteAllItems() override {
        items.clear();
        calls.push_back("delete all");
    }
    void RefreshBranch() override { calls.push_back("refresh"); }

    const Item* Find(HTREEITEM item) const {
        const intptr_t k = reinterpret_cast<intptr_t>(item);
        if (k < 1 || k > static_cast<intptr_t>(items.size())) return nullptr;
        return &items[static_cast<size_t>(k - 1)];
    }
    // "Caption/Sub caption" of an item; "<root>" for the root marker.
    std::string PathOf(HTREEITEM item) const {
        if (item == TVI_ROOT) return "<root>";
        const Item* it = Find(item);
        if (!it) return "<none>";
        const std::string parent = it->parent == TVI_ROOT ? "" : PathOf(it->parent) + "/";
        return parent + it->caption;
    }

    std::vector<Item> items;
    std::vector<std::string> calls;
};

// The program around a load, for tests of the model alone: the tree records, the
// parameter-file list answers `choice` (cancelled unless set), the other hooks
// have nothing to act on.
class ModelLoadHooks : public ContractLoadHooks {
public:
    void ClearPollList() override {}
    void ClearCanvas() override {}
    void InvalidateCanvasBarInfo() override {}
    void RefreshCanvasList() override {}
    void OpenFirstCanvas() override {}
    void ShowWaitDialog() override {}
    void DestroyWaitDialog() override {}
    ContractTreeWindow* MenuTree() override { return &tree; }
    int CurrentMode() override { return LIST_DISPLAY; }
    bool OpenAlarmPrintPort() override { return true; }
    std::optional<ParameterFileChoice> ChooseParameterFile(const fs::path&, const std::vector<std::string>&) override {
        return choice;
    }

    RecordingTree tree;
    std::optional<ParameterFileChoice> choice;
};

} // namespace kwtest
