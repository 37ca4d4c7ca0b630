/*
 * Loads a contract file into CContractConfig and prepares the program around it. Load asks the
 * operator for a file and hands it to LoadFile. LoadFile clears the poll list, canvas, menu tree
 * and alarm states, reads the file within a size bound and loads the installation key. It then
 * parses the file and applies the debug level and bootstrap password, followed by the settings,
 * parameter file, alarm print port, tree mode and first canvas. The hooks must be installed with
 * SetHooks first, since both entry points refuse to load without them. Failures reach the operator
 * as message boxes.
 */
#include "app/model/contract_config.h"

#include "app/model/debug_log.h"
#include "app/model/install_key.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "platform/core/archive.h"
#include "platform/core/numbers.h"
#include "platform/core/paths.h"
#include "platform/core/ui_services.h"

#include <cstdio>
#include <vector>

namespace {

// Far beyond any real contract (10,000 parameters take about a megabyte).
constexpr size_t kMaxContractBytes = 64u * 1024u * 1024u;
constexpr unsigned kDialogFlags = 0x100C;   // file must exist, hide read-only, keep directory

} // namespace

// The object registers its own alarm-status table as the current one. The destructor clears it
// only if it is still the registered table, so a table registered later is left in place.
CContractConfig::CContractConfig() { SetAlarmStatusTable(&m_alarmStatus); }

CContractConfig::~CContractConfig() {
    if (GetAlarmStatusTable() == &m_alarmStatus) SetAlarmStatusTable(nullptr);
}

// Falls back to the headless tree when no hooks are installed or they offer no menu tree, so
// callers always get a tree to work on.
ContractTreeWindow& CContractConfig::Tree() {
    ContractTreeWindow* tree = m_hooks ? m_hooks->MenuTree() : nullptr;
    return tree ? *tree : m_headlessTree;
}

bool CContractConfig::HooksMissing(const char* what) const {
    if (m_hooks) return false;
    // Loading without them would skip the wait box, the parameter-file choice and
    // the canvas without a trace.
    std::fprintf(stderr, "KWKestrel: %s refused: the contract load hooks are not installed\n", what);
    kw::Log(DBG_START_STOP, std::string(what) + " refused - no contract load hooks");
    return true;
}

// Clearing the flag first means a cancelled or refused load never leaves an earlier contract
// marked as the right release. A cancelled dialog returns false without a message.
bool CContractConfig::Load() {
    m_versionOk = 0;
    if (HooksMissing("Contract load")) return false;
    kw::FileDialogRequest request;
    request.open = true;
    request.folder = kw::Folders().contracts;
    request.title = TextTable().GetText(kTextContractDialogTitle);
    request.filter = TextTable().GetText(kTextContractDialogFilter);
    request.defaultExtension = "CCF";
    request.flags = kDialogFlags;
    const std::optional<std::filesystem::path> chosen = kw::FileDialogs().Ask(request);
    if (!chosen) return false;
    return LoadFile(*chosen);
}

bool CContractConfig::LoadFile(const std::filesystem::path& path) {
    m_versionOk = 0;
    if (HooksMissing("Contract load")) return false;
    ContractLoadHooks& hooks = *m_hooks;
    hooks.ClearPollList();
    hooks.ClearCanvas();
    Tree().SetMode(LIST_DISPLAY);
    Tree().DeleteAllItems();
    g_alarmStateMap.RemoveAll();

    // If the absolute path cannot be formed, the path is used as given.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    m_contractPath = (ec ? path : full).string();
    m_contractFolder = (ec ? path : full).parent_path().string();
    // The folder must end in '/' because the parser appends the alarm-log name to it directly, and
    // sound lookup searches it.
    if (!m_contractFolder.empty() && m_contractFolder.back() != '/') m_contractFolder += '/';
    // This must follow the folder assignment, because ResetForLoad registers the default sounds
    // and looks for them in the contract folder first.
    ResetForLoad();
    // ResetForLoad does not touch the date format, so it is reset here; a DATEFORMAT line
    // overrides it.
    m_dateFormat = 1;

    kw::FileBytes bytes;
    // The wait box is not shown yet, so this failure has nothing to close.
    if (!kw::ReadFileBounded(m_contractPath, kMaxContractBytes, bytes)) {
        kw::AfxMessageBox(TextTable().GetText(kTextContractNotOpened), kw::MB_OK);
        return false;
    }
    hooks.ShowWaitDialog();

    ContractParseInputs in([](const std::string& line, CGraphicTable& table) { return ParseGraphicEntry(line, table); });
    in.tree = &Tree();
    in.releaseText = TextTable().GetText(kTextReleaseName);
    const std::filesystem::path keyPath = kw::Folders().bin / kInstallKeyFileName;
    std::string keyError;
    // A missing or refused key does not stop the load. The parse goes on and PasswordLine then
    // keeps no password.
    in.key = LoadInstallationKey(keyPath, &keyError);
    if (!in.key) {
        kw::Log(DBG_START_STOP, keyError);
        // The debug log is usually off this early: a key file that is there but
        // refused is the installation's to mend, so say it where it is seen.
        std::error_code ec;
        if (std::filesystem::exists(keyPath, ec)) std::fprintf(stderr, "KWKestrel: %s\n", keyError.c_str());
    }
    // When the parser names a cause text, that text is put in front of the free-form cause.
    if (const ContractError error = ParseContract(bytes.View(), *this, in)) {
        std::string cause = error.cause;
        if (error.causeText != 0) cause = TextTable().GetText(error.causeText) + " " + cause;
        ReportLoadError(error.line, error.text, cause);
        return false;
    }
    // The contract's debug level takes effect only after the whole file has parsed.
    if (m_debugLevel && DebugLog()) DebugLog()->SetLevel(*m_debugLevel);
    std::string bootstrapError;
    // The reason is picked in order: the parser's own cause first, then the absence of any
    // [PASSWORD] line, otherwise the key error, since the line was there but could not be
    // deciphered.
    if (!m_bootstrapPassword) {
        if (m_bootstrapPasswordCause != 0) bootstrapError = TextTable().GetText(m_bootstrapPasswordCause);
        else if (m_passwordLine.empty()) bootstrapError = TextTable().GetText(kTextBootstrapNoPassword);
        else bootstrapError = keyError;
        kw::Log(DBG_START_STOP, "No bootstrap password: " + bootstrapError);
    }
    Settings().m_bootstrapPassword = m_bootstrapPassword.value_or(std::string());
    Settings().m_bootstrapPasswordError = bootstrapError;

    hooks.InvalidateCanvasBarInfo();
    hooks.RefreshCanvasList();
    Settings().Load();
    ChooseParameterFile();
    // A port that fails to open turns alarm printing off and saves that, so the stored setting
    // stops asking for it.
    if (Settings().m_alarmPrint && !hooks.OpenAlarmPrintPort()) {
        Settings().m_alarmPrint = 0;
        Settings().Save();
        kw::AfxMessageBox(TextTable().GetText(kTextPrintPortFailed), kw::MB_OK);
    }
    Tree().SetMode(hooks.CurrentMode());
    hooks.OpenFirstCanvas();
    hooks.DestroyWaitDialog();
    return true;
}

// Closes the wait box first so the message is not hidden behind it. A bad header gets a single
// line with its number; other errors add the error text on a line of their own.
void CContractConfig::ReportLoadError(int line, int text, const std::string& cause) {
    if (m_hooks) m_hooks->DestroyWaitDialog();
    std::string message;
    if (text == kTextBadHeader)
        message = kw::FormatC("%s %d", TextTable().GetText(kTextBadHeader).c_str(), line);
    else
        message = kw::FormatC("%s %d\n%s", TextTable().GetText(kTextContractError).c_str(), line,
                              TextTable().GetText(text).c_str());
    if (!cause.empty()) message += "\n" + cause;
    kw::AfxMessageBox(message, kw::MB_OK);
}

void CContractConfig::RefreshTree() { Tree().RefreshBranch(); }
