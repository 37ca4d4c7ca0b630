// Every text-table number in app/ and platform/ goes by its name in
// app/model/text_ids.h: a call Text(...) or GetText(...) whose argument starts
// with a digit fails, and so does a number literal in the tables of text numbers
// listed below. Plug-ins are left out: their texts come from their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A look-up whose argument is a bare number. "SetText(" and "DrawText(" are not
// look-ups: the name must start at a word boundary.
bool IsBareLookUp(const std::string& line) {
    static const std::regex kCall(R"(\b(Get)?Text\(\s*[0-9])");
    return std::regex_search(line, kCall);
}

// A number literal standing as an element of a braced list.
bool HasLiteralElement(const std::string& line) {
    static const std::regex kElement(R"([{,]\s*[0-9]+\s*[,}])");
    return std::regex_search(line, kElement);
}

// The tables of text numbers: the file and a text that opens the table's
// definition. The table runs from that line to the first line holding "};".
struct Table {
    std::string_view file;
    std::string_view opening;
};
const Table kTables[] = {
    {"app/ui/commands.cpp", "MenuTextNumbers() {"},
    {"app/ui/commands.cpp", "kPullDownTexts[kMenuCount] ="},
    {"app/ui/grid_frame_edit.cpp", "kContextItems[] ="},
    {"app/ui/mode_toolbar.cpp", "kDefs[CModeToolbar::kButtons] ="},
    {"app/ui/parameter_grid.h", "kHeaders4To6[2][3] ="},
    {"app/link/exchange_logic.cpp", "kOperations{{"},
};

struct Finding {
    std::string file;
    int line;
    std::string text;
    bool operator<(const Finding& o) const { return std::tie(file, line) < std::tie(o.file, o.line); }
};

std::vector<std::string> Lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(text);
    return lines;
}

TEST(TextNumbers, TheCheckersTellNamesFromNumbers) {
    const struct {
        const char* line;
        bool bareLookUp;
    } calls[] = {
        {"    kw::AfxMessageBox(TextTable().GetText(83));", true},
        {"    label->setText(Text(83));", true},
        {"    c.SetText(ID_FILE_OPEN, TextTable().GetText( 2));", true},
        {"    kw::AfxMessageBox(TextTable().GetText(kTextOk));", false},
        {"    m_radios[level]->setText(Text(firstText + level));", false},
        {"    c.SetText(ID_FILE_SAVE, texts.GetText(text));", false},
        {"    item->setText(0, ToQString(caption));", false},
        {"    dc.DrawText(3, &r, 0);", false},
    };
    for (const auto& c : calls) EXPECT_EQ(IsBareLookUp(c.line), c.bareLookUp) << c.line;

    const struct {
        const char* line;
        bool literal;
    } elements[] = {
        {"        {ID_FILE_NEW, 1}, {ID_FILE_OPEN, 2},", true},
        {"    {51, 61, 71, \"Edit mode toolbar button pressed\"},", true},
        {"    static const int kPullDownTexts[kMenuCount] = {0, 8, 16};", true},
        {"        {kTextFetchIdCaption, 145, \"Initial comms - fetch id\"},", true},
        {"        {ID_FILE_NEW, kTextMenuNewCanvas},", false},
        {"    static constexpr int kHeaders4To6[2][3] = {", false},
        {"    {kTextEditButton, kTextEditButtonTip, kTextEditButtonHint, \"Edit mode toolbar button pressed\"},", false},
    };
    for (const auto& c : elements) EXPECT_EQ(HasLiteralElement(c.line), c.literal) << c.line;
}

TEST(TextNumbers, EveryLookUpInTheProgramUsesAName) {
    const fs::path root = KW_SOURCE_DIR;
    std::vector<Finding> found;
    int files = 0;
    for (const char* top : {"app", "platform"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            ++files;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            const std::vector<std::string> lines = Lines(entry.path());
            for (size_t i = 0; i < lines.size(); ++i)
                if (IsBareLookUp(lines[i])) found.push_back({file, int(i) + 1, lines[i]});
        }
    }
    ASSERT_GT(files, 0) << "no sources under " << root;
    std::sort(found.begin(), found.end());
    for (const Finding& f : found)
        ADD_FAILURE() << f.file << ":" << f.line << ": a text looked up by number, not by its name in "
                      << "app/model/text_ids.h: " << f.text;
}

TEST(TextNumbers, TheTablesOfTextNumbersUseNames) {
    const fs::path root = KW_SOURCE_DIR;
    for (const Table& table : kTables) {
        const std::vector<std::string> lines = Lines(root / table.file);
        const auto open = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(table.opening) != std::string::npos;
        });
        if (open == lines.end()) {
            ADD_FAILURE() << table.file << " no longer holds \"" << table.opening
                          << "\": update the list of tables of text numbers";
            continue;
        }
        for (auto it = open; it != lines.end(); ++it) {
            if (HasLiteralElement(*it))
                ADD_FAILURE() << table.file << ":" << (it - lines.begin()) + 1
                              << ": a text number written as a number, not by its name in "
                              << "app/model/text_ids.h: " << *it;
            if (it->find("};") != std::string::npos) break;
        }
    }
}

} // namespace
