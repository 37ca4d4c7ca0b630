#include "app/model/text_table.h"

#include "app/model/debug_log.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kFileName = "KWTEXT.TXT";

// The shipped table is a few tens of kilobytes; anything this large is not a text table
// and is refused before it is read into memory.
constexpr std::uintmax_t kMaxFileBytes = 4u * 1024u * 1024u;

// "\n" (backslash, n) becomes a line feed; the scan goes on after it, so "\\n" gives a
// backslash and a line feed. A backslash before anything else stays as it is.
std::string ExpandLineBreaks(const std::string& line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(line[i]);
        }
    }
    return out;
}

bool ReportCannotOpen() {
    kw::Log(DBG_START_STOP, "Unable to open KWTEXT.TXT");
    kw::AfxMessageBox("Unable to open text file\nKWTEXT.TXT\nProgram will terminate", kw::MB_OK);
    return false;
}

} // namespace

bool CTextTable::Load() {
    return LoadFrom(kw::Folders().bin / kFileName);
}

bool CTextTable::LoadFrom(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) return ReportCannotOpen();

    std::ifstream in(file, std::ios::binary);
    if (!in) return ReportCannotOpen();

    std::vector<std::string> texts;
    std::string line;
    while (std::getline(in, line)) {
        // The table is edited on Windows too: a CRLF line end must not leave its CR
        // in the text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        texts.push_back(ExpandLineBreaks(line));
    }

    if (static_cast<int>(texts.size()) < kRequiredLines) {
        kw::Log(DBG_START_STOP, "Insufficient text in KWTEXT.TXT");
        kw::AfxMessageBox("Insufficient text in\nKWTEXT.TXT\nProgram will terminate", kw::MB_OK);
        return false;
    }
    m_texts = std::move(texts);
    return true;
}

const std::string& CTextTable::GetText(int n) const {
    static const std::string empty;
    if (n < 0 || static_cast<std::size_t>(n) >= m_texts.size()) return empty;
    return m_texts[static_cast<std::size_t>(n)];
}

int CTextTable::Count() const {
    return static_cast<int>(m_texts.size());
}

CTextTable& TextTable() {
    static CTextTable table;
    return table;
}
