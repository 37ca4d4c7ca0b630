/*
 * Converts the Edit-mode parameter list to and from the .PAR file image, and carries out the open,
 * save and choose commands of the contract configuration on m_parameters[LIST_EDIT].
 * BuildParameterSet writes the version, the issue and each record's fields in a fixed order;
 * ApplyParameterSet reads them back in the same order into a temporary vector, and writes into the
 * list only after the header, the size, every access level and the archive's state have passed.
 * OpenParameterFile reads at most one byte past the expected size, hands the bytes to
 * ApplyParameterSet and turns each status into a log line and a message. ChooseParameterFile lists
 * the folder's .par files and passes the one picked to OpenParameterFile.
 */
#include "app/model/parameter_set.h"

#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/archive.h"
#include "platform/core/atomic_file.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <unistd.h>

namespace {

constexpr unsigned kOpenFlags = 0x100C;   // file must exist, hide read-only, keep directory
constexpr unsigned kSaveFlags = 0x000E;   // overwrite prompt, hide read-only, keep directory

// One record as read from the file, with fields in BuildParameterSet's write order, held aside so
// the list changes only after every record has been read and checked.
struct SetRecord {
    uint32_t rawUnsigned[kValueElements] = {};
    int32_t rawSigned[kValueElements] = {};
    int32_t noValue[kValueElements] = {};
    uint32_t stepUnsigned = 0;
    int32_t stepSigned = 0;
    int32_t accessLevel = 0;
};

} // namespace

// An empty list gives an empty image, not a header on its own; ApplyParameterSet likewise does
// nothing to an empty list.
std::vector<uint8_t> BuildParameterSet(int32_t version, int32_t issue, const CParameterList& list) {
    kw::CArchive ar;
    if (list.IsEmpty()) return {};
    ar << version << issue;
    for (const CParameter& p : list) {
        // Three 32-bit values per element, so seven elements take 84 bytes, and the two steps and
        // the access level add 12, giving 96 bytes, which is kParameterSetRecord.
        for (int e = 0; e < kValueElements; ++e) ar << p.m_rawUnsigned[e] << p.m_rawSigned[e] << p.m_noValue[e];
        ar << p.m_stepUnsigned << p.m_stepSigned << p.m_accessLevel;
    }
    return ar.TakeBuffer();
}

ParameterSetResult ApplyParameterSet(std::span<const uint8_t> bytes, int32_t version, int32_t issue,
                                     CParameterList& list) {
    ParameterSetResult result;
    // An empty list returns Ok without looking at the bytes.
    if (list.IsEmpty()) return result;
    const size_t count = static_cast<size_t>(list.GetSize());
    // This check comes first so the version and issue reads always have their 8 bytes; the exact
    // size check waits until after them, so a file of another version or issue reports that rather
    // than a size error.
    if (bytes.size() < kParameterSetHeader) {
        result.status = ParameterSetStatus::WrongSize;
        return result;
    }
    kw::CArchive ar(bytes);
    int32_t fileVersion = 0, fileIssue = 0;
    ar >> fileVersion >> fileIssue;
    if (fileVersion != version) return {ParameterSetStatus::WrongVersion, fileVersion, -1};
    if (fileIssue != issue) return {ParameterSetStatus::WrongIssue, fileIssue, -1};
    // For example, 10 records need 8 + 96 × 10 = 968 bytes; an image of 967 or 969 bytes is
    // refused.
    if (bytes.size() != kParameterSetHeader + kParameterSetRecord * count) {
        result.status = ParameterSetStatus::WrongSize;
        return result;
    }

    std::vector<SetRecord> records(count);
    for (size_t k = 0; k < count; ++k) {
        SetRecord& r = records[k];
        for (int e = 0; e < kValueElements; ++e) ar >> r.rawUnsigned[e] >> r.rawSigned[e] >> r.noValue[e];
        ar >> r.stepUnsigned >> r.stepSigned >> r.accessLevel;
        // Values are taken as saved, even beyond the contract's factory range: a
        // controller may hold such values and a set retrieved from it must reopen.
        if (r.accessLevel < 0 || r.accessLevel > kMaxAccessLevel)
            return {ParameterSetStatus::OutOfRange, 0, static_cast<int>(k)};
    }
    // One archive check after the loop: a failed read anywhere is reported as a wrong size.
    if (ar.Failed()) {
        result.status = ParameterSetStatus::WrongSize;
        return result;
    }

    // The second pass runs only once every check has passed, so a refused file leaves every record
    // in the list as it was.
    for (size_t k = 0; k < count; ++k) {
        CParameter& p = list.GetAt(static_cast<int>(k));
        const SetRecord& r = records[k];
        // The factory elements stay the contract's: they are its by definition (a
        // file this program wrote holds them as the contract gave them), and a
        // file's own would widen what typing allows.
        for (int e = 0; e < VE_FACTORY_DEFAULT; ++e) {
            p.m_rawUnsigned[e] = r.rawUnsigned[e];
            p.m_rawSigned[e] = r.rawSigned[e];
            p.m_noValue[e] = r.noValue[e];
        }
        // All four change marks are set so that the next save sends these values to the
        // controller.
        for (int e = 0; e < 4; ++e) p.m_changeMark[e] = MARK_CHANGED;
        p.m_stepUnsigned = r.stepUnsigned;
        p.m_stepSigned = r.stepSigned;
        p.m_accessLevel = r.accessLevel;
        // Runs after the steps and levels are assigned, so every element, the factory ones
        // included, is recomputed with the new steps.
        for (int e = 0; e < kValueElements; ++e) p.UpdateRealValue(e);
    }
    return result;
}

void CContractConfig::OpenParameterFile(const std::string& pathIn) {
    kw::Log(DBG_FILES, "Open .PAR file");
    std::filesystem::path path = pathIn;
    // An empty path means the operator picks the file; only then is the tree refreshed at the end.
    const bool asked = pathIn.empty();
    if (asked) {
        kw::FileDialogRequest request;
        request.open = true;
        request.folder = m_contractFolder;
        request.title = TextTable().GetText(kTextParameterFileOpenTitle);
        request.filter = TextTable().GetText(kTextParameterFileOpenFilter);
        request.defaultExtension = "PAR";
        request.flags = kOpenFlags;
        const auto chosen = kw::FileDialogs().Ask(request);
        // A cancelled dialog returns with nothing changed.
        if (!chosen) return;
        path = *chosen;
    }

    CParameterList& list = m_parameters[LIST_EDIT];
    // With no records, the file is only opened and closed to prove it is there, and its path is
    // recorded.
    if (list.IsEmpty()) {
        // Nothing to read into; the file only has to be there.
        const int probe = kw::OpenRegularFileForReading(path);
        if (probe >= 0) ::close(probe);
        if (probe < 0) {
            kw::Log(DBG_FILES, "Open parameters failed - can't open file");
            kw::AfxMessageBox(TextTable().GetText(kTextParameterFileNotOpened), kw::MB_OK);
            return;
        }
        m_parameterFilePath = path.string();
        return;
    }
    // The size the file must have, for example 968 bytes for 10 records; reading one byte more
    // lets a longer file be told apart.
    const size_t expected = kParameterSetHeader + kParameterSetRecord * static_cast<size_t>(list.GetSize());
    std::vector<uint8_t> bytes;
    // One byte beyond the expected size is enough to see that a file is too long.
    if (!kw::ReadFileBounded(path, expected + 1, bytes)) {
        std::error_code ec;
        // A regular file that fails the bounded read is logged as a wrong size; anything else is
        // logged as a file that cannot be opened.
        if (std::filesystem::is_regular_file(path, ec)) {
            kw::Log(DBG_FILES, "Open parameters failed - wrong file size");
        } else {
            kw::Log(DBG_FILES, "Open parameters failed - can't open file");
        }
        kw::AfxMessageBox(TextTable().GetText(kTextParameterFileNotOpened), kw::MB_OK);
        return;
    }

    const ParameterSetResult result = ApplyParameterSet(bytes, m_contractVersion, m_contractIssue, list);
    switch (result.status) {
    case ParameterSetStatus::Ok:
        break;
    case ParameterSetStatus::WrongVersion:
        kw::Log(DBG_FILES, "Open parameters failed - different version PAR file");
        // The message ends with the file's own version number, taken from fileValue.
        kw::AfxMessageBox(kw::FormatC("%s %d", TextTable().GetText(kTextParameterFileVersion).c_str(),
                                      result.fileValue), kw::MB_OK);
        return;
    case ParameterSetStatus::WrongIssue:
        kw::Log(DBG_FILES, "Open parameters failed - different issue PAR file");
        kw::AfxMessageBox(kw::FormatC("%s %d", TextTable().GetText(kTextParameterFileIssue).c_str(),
                                      result.fileValue), kw::MB_OK);
        return;
    case ParameterSetStatus::WrongSize:
        kw::Log(DBG_FILES, "Open parameters failed - wrong file size");
        kw::AfxMessageBox(TextTable().GetText(kTextParameterFileNotOpened), kw::MB_OK);
        return;
    case ParameterSetStatus::OutOfRange:
        kw::Log(DBG_FILES, kw::FormatC("Open parameters failed - record %d out of range", result.recordIndex));
        kw::AfxMessageBox(TextTable().GetText(kTextParameterFileNotOpened), kw::MB_OK);
        return;
    }
    // The path is recorded only when the whole file was taken.
    m_parameterFilePath = path.string();
    if (asked) RefreshTree();
}

void CContractConfig::SaveParameterFile() {
    kw::Log(DBG_FILES, "Save .PAR file");
    kw::FileDialogRequest request;
    request.open = false;
    request.folder = m_contractFolder;
    request.title = TextTable().GetText(kTextParameterFileSaveTitle);
    request.filter = TextTable().GetText(kTextParameterFileSaveFilter);
    request.defaultExtension = "PAR";
    request.flags = kSaveFlags;
    const auto chosen = kw::FileDialogs().Ask(request);
    if (!chosen) return;
    // The image is built only after the dialog, from the current Edit list; an empty list gives an
    // empty image.
    const std::vector<uint8_t> bytes = BuildParameterSet(m_contractVersion, m_contractIssue, m_parameters[LIST_EDIT]);
    if (!kw::SaveFileAtomically(*chosen, bytes)) {
        kw::Log(DBG_FILES, "Saving parameters failed - can't open file");
        kw::AfxMessageBox(TextTable().GetText(kTextParameterFileNotSaved), kw::MB_OK);
    }
}

void CContractConfig::ChooseParameterFile() {
    // Without the hooks there is nobody to ask, so nothing happens.
    if (HooksMissing("Parameter file choice")) return;
    // The folder's .par files in any case of the extension, the list sorted by name.
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    if (!m_contractFolder.empty()) {
        // The error_code form ends the listing on an error instead of throwing, and keeps the
        // files found so far.
        for (std::filesystem::directory_iterator it(m_contractFolder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // A name shorter than four characters cannot end in ".par".
            if (name.size() < 4) continue;
            std::string ext = name.substr(name.size() - 4);
            // Lower-casing the last four characters lets "SET1.PAR" and "set1.Par" match alike.
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (ext == ".par" && it->is_regular_file(ec)) files.push_back(it->path());
        }
    }
    // The names are built from the sorted paths, so an index into the names is also an index into
    // files.
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        // Strips the four-character extension: "SET1.PAR" is shown as "SET1".
        names.push_back(name.substr(0, name.size() - 4));
    }
    const auto choice = m_hooks->ChooseParameterFile(m_contractFolder, names);
    if (!choice) return;
    // An index that names no file records the no-file text as the path instead of opening
    // anything.
    if (choice->index < 0 || choice->index >= static_cast<int>(files.size())) {
        m_parameterFilePath = TextTable().GetText(kTextNoParameterFile);
        return;
    }
    OpenParameterFile(files[static_cast<size_t>(choice->index)].string());
}
