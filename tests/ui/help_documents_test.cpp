// The help documents the program opens: content.pdf and one "<resource>.pdf" for
// every dialog resource number the program's code hands to its help, generated
// into the staged docs/ folder by the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct SourceFile {
    fs::path path;
    std::string text;
};

std::vector<SourceFile> ProgramSources() {
    std::vector<SourceFile> out;
    for (const char* folder : {"app", "plugins"}) {
        const fs::path root = fs::path(KW_SOURCE_DIR) / folder;
        if (!fs::exists(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
                out.push_back({entry.path(), ReadAll(entry.path())});
        }
    }
    return out;
}

// Every resource number the program gives to a dialog's help: the arguments of
// RunModal, of the "kwHelpId" property and of WinHelp(..., ID_HELP). A named
// constant (kSomething) is looked up among the program's constexpr ints, first in
// its own file and its header; other names forward a number from elsewhere. A
// negative number marks a toolkit dialog, which has no document of its own.
std::set<int> DialogHelpIds() {
    const std::vector<SourceFile> sources = ProgramSources();
    const std::regex definition(R"(constexpr\s+int\s+(k\w+)\s*=\s*(-?\d+)\s*;)");
    const std::regex use(R"(RunModal\([^,;]+,\s*([\w:]+)\s*\)|setProperty\(\s*"kwHelpId"\s*,\s*([\w:]+)\s*\)|WinHelp\(\s*([\w:]+)\s*,\s*ID_HELP\s*\))");
    std::multimap<std::string, std::pair<fs::path, int>> constants;
    for (const SourceFile& f : sources)
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), definition), end; it != end; ++it)
            constants.insert({(*it)[1].str(), {f.path, std::stoi((*it)[2].str())}});

    std::set<int> ids;
    for (const SourceFile& f : sources) {
        for (std::sregex_iterator it(f.text.begin(), f.text.end(), use), end; it != end; ++it) {
            std::string token;
            for (int g = 1; g <= 3; ++g)
                if ((*it)[g].matched) token = (*it)[g].str();
            if (const size_t colons = token.rfind("::"); colons != std::string::npos) token = token.substr(colons + 2);
            if (std::regex_match(token, std::regex(R"(\d+)"))) {
                ids.insert(std::stoi(token));
                continue;
            }
            if (!std::regex_match(token, std::regex(R"(k[A-Z]\w*)"))) continue;
            const auto [first, last] = constants.equal_range(token);
            std::set<int> values, local;
            for (auto c = first; c != last; ++c) {
                values.insert(c->second.second);
                fs::path stem = c->second.first;
                if (stem.replace_extension() == fs::path(f.path).replace_extension()) local.insert(c->second.second);
            }
            const std::set<int>& pick = local.size() == 1 ? local : values;
            if (pick.size() != 1) {
                ADD_FAILURE() << f.path << ": cannot tell the resource number of " << token;
                continue;
            }
            // Below 1: a toolkit dialog (the printer's) with no document of its own.
            if (*pick.begin() > 0) ids.insert(*pick.begin());
        }
    }
    return ids;
}

bool IsPdf(const fs::path& file) {
    const std::string bytes = ReadAll(file);
    return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF", bytes.size() > 64 ? bytes.size() - 64 : 0) != std::string::npos;
}

} // namespace

TEST(HelpDocuments, EveryDialogOfTheProgramHasItsDocument) {
    const fs::path docs = fs::path(KW_STAGE_DIR) / "docs";
    const std::set<int> ids = DialogHelpIds();
    // The start-up's own dialogs are among them, so the search does find the program's.
    for (int known : {100, 155, 177}) EXPECT_TRUE(ids.count(known)) << known;
    for (int id : ids) {
        const fs::path doc = docs / (std::to_string(id) + ".pdf");
        EXPECT_TRUE(fs::is_regular_file(doc) && IsPdf(doc)) << doc;
    }
    EXPECT_TRUE(IsPdf(docs / "content.pdf"));
}
