// The connect sequence and the reconciliation of the contract's Edit parameters
// with what the controller reported.
#include "app/link/comms.h"
#include "app/link/exchange_logic.h"
#include "app/link/ui/comms_dialog.h"
#include "app/link/ui/identity_dialogs.h"
#include "app/link/ui/link_commands.h"
#include "app/link/ui/link_ui_context.h"
#include "app/model/debug_log.h"
#include "app/model/edit_info.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"
#include "app/ui/alarm_banner.h"
#include "app/ui/compare_dialog.h"
#include "app/ui/kwkestrel_app.h"
#include "app/ui/main_frame.h"
#include "app/ui/menu_tree.h"
#include "platform/core/numbers.h"
#include "platform/core/ui_services.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace {
constexpr std::chrono::milliseconds kCommandWait{2000};
constexpr std::chrono::milliseconds kDropWait{1000};
constexpr int kMaxLevel = 5;

// The marked Edit records, those of them Save would hold back at the operator's
// current level for his rights, and what a higher level would change.
struct MarkedRecords {
    int marked = 0;
    int refused = 0;
    // The lowest level at which Save would write every marked record; -1 when none would.
    int lowest = 0;
    // Some record held back now would go at a higher level.
    bool levelHelps = false;
};

MarkedRecords CountMarked(const CParameterList& list, const CSettings& settings) {
    MarkedRecords count;
    for (const CParameter& record : list) {
        if (!record.IsMarked()) continue;
        ++count.marked;
        if (SaveRefusal(record, g_editInfoMap, settings)) ++count.refused;
        const int lowest = LowestSaveLevel(record, g_editInfoMap, settings);
        if (lowest > settings.m_currentLevel) count.levelHelps = true;
        if (count.lowest >= 0) count.lowest = lowest < 0 ? -1 : std::max(count.lowest, lowest);
    }
    return count;
}

// The level that would let the whole set through, or that none would.
std::string LevelLine(int lowest) {
    if (lowest < 0) return TextTable().GetText(kTextSendNoLevel);
    return kw::FormatC("%s %d", TextTable().GetText(kTextSendLowestLevel).c_str(), lowest);
}

// That level, and the way to send later while a level would let more of the set through.
std::string LevelAdvice(const MarkedRecords& count) {
    std::string advice = LevelLine(count.lowest);
    if (count.levelHelps) advice += "\n" + TextTable().GetText(kTextSendLaterHow);
    return advice;
}
} // namespace

LinkUiContext CKWkestrelApp::LinkContext() {
    LinkUiHooks hooks{
        .setReplyWindow =
            [this](kw::HWND hwnd) {
                if (m_mainFrame) m_mainFrame->m_hReplyWnd = hwnd;
                m_comms.SetReplyWindow(hwnd);
            },
        .commsFailed =
            [this](kw::WPARAM wParam, kw::LPARAM lParam) {
                if (m_mainFrame) m_mainFrame->OnCommsFailed(wParam, lParam);
                else OnDisconnected();
            },
        .onDisconnected = [this] { OnDisconnected(); },
        .invalidateInfo = [this] { InvalidateContractInfo(); },
        .showConnected = [this](bool connected) { ShowLinkState(connected); },
        .connectCommand = [this] { OnEmbeddedConnect(); },
    };
    return LinkUiContext(m_comms, m_config, Settings(), m_mainFrame.get(), std::move(hooks));
}

void CKWkestrelApp::OnEmbeddedConnect() {
    // Connected: this command disconnects. Otherwise the port must be usable first.
    CLinkMutex& mutex = m_comms.QueueMutex();
    if (!mutex.try_lock_for(kCommandWait)) return;
    if (m_comms.GetFlags() & LINK_CONNECTED) {
        kw::Log(DBG_EXCHANGE, "Disconnect");
        mutex.unlock();
        // The rest happens when the sign-off is acknowledged (or the link fails).
        m_comms.SignOff();
        return;
    }
    if (m_alarmBanner) {
        // The link has taken the controller's sign-off acknowledgement but the banner
        // has not handled it yet: its disconnect would land inside a new connect and
        // clear the link under the exchange. The acknowledgement is already on its way.
        mutex.unlock();
        kw::Log(DBG_EXCHANGE, "Can't connect - sign off not yet acknowledged");
        return;
    }
    kw::Log(DBG_EXCHANGE, "Connect");
    if (m_comms.NeedsReopen()) {
        // The device went away since the port was opened (adapter unplugged, the
        // controller's end closed) or could not be opened then: the old descriptor
        // carries nothing, so the device is opened anew.
        mutex.unlock();
        const std::string device = m_comms.DevicePath();
        kw::Log(DBG_EXCHANGE, "Connect - reopening " + device);
        if (!m_comms.Reopen()) {
            kw::Log(DBG_EXCHANGE, "Can't connect - cannot open " + device);
            kw::AfxMessageBox(TextTable().GetText(kTextPortNotOpened) + "\n" + device, kw::MB_OK);
            return;
        }
        if (!mutex.try_lock_for(kCommandWait)) return;
    }
    if (!(m_comms.GetFlags() & LINK_PORT_OPEN)) {
        mutex.unlock();
        kw::Log(DBG_EXCHANGE, "Can't connect - no port setup");
        kw::AfxMessageBox(TextTable().GetText(kTextPortNotOpened), kw::MB_OK);
        return;
    }
    const bool marked = m_comms.SetFlags(LINK_CONNECTED);  // the mutex is recursive
    mutex.unlock();
    if (!marked) return;

    const LinkUiContext context = LinkContext();
    CCommsDialog exchange(context);
    auto run = [&](int operation) {
        exchange.m_operation = operation;
        if (exchange.DoModal() == kw::IDOK) return true;
        kw::Log(DBG_EXCHANGE, exchange.m_cancelled ? "Initial connect user cancelled" : "Initial connect comms failure");
        // Nothing of this exchange may be sent or answered into the next one.
        DropConnection(m_comms, kDropWait);
        if (!exchange.m_cancelled) kw::AfxMessageBox(TextTable().GetText(kTextConnectFailed), kw::MB_OK);
        return false;
    };

    // 5, 6. The controller's software must be the contract's.
    if (!run(COMMS_OP_FETCH_ID)) return;
    if (m_config.m_controllerVersion != m_config.m_contractVersion ||
        m_config.m_controllerIssue != m_config.m_contractIssue ||
        m_config.m_controllerChecksum != m_config.m_contractChecksum) {
        kw::Log(DBG_EXCHANGE, "Initial connect - software different");
        CVersionCheckDlg version(m_mainFrame.get(), m_config);
        version.DoModal();
        kw::Log(DBG_EXCHANGE, "Initial connect - bootstrap selected");
        DropConnection(m_comms, kDropWait);
        OnEmbeddedBootstrap();
        return;
    }

    // Passwords, task levels and parameter limits from the controller.
    for (int operation : {COMMS_OP_FETCH_PASSWORDS, COMMS_OP_FETCH_TASKS, COMMS_OP_FETCH_PARAMETERS})
        if (!run(operation)) return;

    // Differences between the contract and the controller: the operator picks a side.
    int choice = kw::IDOK;
    const int compared = CompareWithController();
    if (compared != 0) {
        if (compared == 2) kw::AfxMessageBox(TextTable().GetText(kTextMissingParameters), kw::MB_OK);
        CCompareDlg compare(m_mainFrame.get(), m_config.m_parameters[LIST_EDIT]);
        choice = compare.DoModal();
    }

    // 9, 10.
    CreateAlarmBanner();
    if (m_mainFrame) m_mainFrame->activateWindow();
    {
        CLinkLock lock(mutex, kCommandWait);
        if (!lock) return;
        m_comms.SetFlags(LINK_ONLINE);
    }

    // 11, 12.
    if (choice == kw::IDOK) TakeControllerValues();
    else SendFileValuesToController();
    if (m_mainFrame) m_mainFrame->Tree()->RefreshBranch();

    // 13, 14.
    if (m_alarmBanner && m_mainFrame) {
        m_mainFrame->Commands().SetText(ID_EMBEDDED_CONNECT, TextTable().GetText(kTextDisconnect));
        ShowLinkState(true);
        ShowAlarmBanner();
        m_config.PlaySoundSlot(SOUND_COMMSOK);
        m_mainFrame->UpdateConnectMenus(true);
    }
    InvalidateContractInfo();
    if (m_mainFrame) m_mainFrame->activateWindow();
}

int CKWkestrelApp::CompareWithController() {
    int result = 0;
    for (CParameter& record : m_config.m_parameters[LIST_EDIT]) {
        const EditInfo* info = g_editInfoMap.Find(record.m_number);
        if (!info) {
            // Not reported: no stale flag of an earlier connect may show it as differing.
            record.m_differs = 0;
            result = 2;
            continue;
        }
        if (record.CompareEditInfo(*info) && result == 0) result = 1;
    }
    return result;
}

void CKWkestrelApp::TakeControllerValues() {
    for (CParameter& record : m_config.m_parameters[LIST_EDIT])
        if (const EditInfo* info = g_editInfoMap.Find(record.m_number)) record.LoadEditInfo(*info);
}

void CKWkestrelApp::SendFileValuesToController() {
    for (CParameter& record : m_config.m_parameters[LIST_EDIT]) {
        if (const EditInfo* info = g_editInfoMap.Find(record.m_number)) {
            record.m_accessLevel = std::min<int>(info->accessLevel, kMaxLevel);
            record.m_changeMark[kAccessMark] = MARK_NONE;
        }
        // What the compare dialog listed goes, and nothing else: a record equal to
        // the controller's has nothing to send (a set chosen at start-up marks every
        // record), and one the controller did not report is not written to it.
        if (record.m_differs)
            for (int e = VE_CURRENT; e <= VE_HIGH_LIMIT; ++e) record.m_changeMark[e] = MARK_CHANGED;
        else
            for (int& mark : record.m_changeMark) mark = MARK_NONE;
    }
    // Offline, Save itself says that nothing can be sent.
    if (!IsConnected()) {
        SaveToController();
        return;
    }
    // The level drops to 0 at every disconnect, so a file's set usually needs a
    // password here. The set goes whole or later: unless the operator gives a level
    // that lets more of it through, nothing is written and every record keeps its
    // marks for a Save of his own.
    const CParameterList& list = m_config.m_parameters[LIST_EDIT];
    const MarkedRecords before = CountMarked(list, Settings());
    if (before.refused > 0) {
        bool raised = false;
        if (before.levelHelps &&
            kw::AfxMessageBox(TextTable().GetText(kTextSendNeedsLevel) + "\n" + LevelLine(before.lowest),
                              kw::MB_YESNO) == kw::IDYES &&
            IsConnected()) {
            OnPasswordSetLevel();
            raised = IsConnected() && CountMarked(list, Settings()).refused < before.refused;
        }
        // The link failed while the question or Set Level was open: no way to send
        // later applies while disconnected.
        if (!IsConnected()) {
            kw::Log(DBG_EXCHANGE, "Send file values - not sent, the link failed");
            kw::AfxMessageBox(TextTable().GetText(kTextSendLinkFailed), kw::MB_OK);
            return;
        }
        if (!raised) {
            const MarkedRecords kept = CountMarked(list, Settings());
            kw::Log(DBG_EXCHANGE, kw::FormatC("Send file values - %d records kept for a later save, access level %d",
                                              kept.marked, Settings().m_currentLevel));
            kw::AfxMessageBox(kw::FormatC("%s %d", TextTable().GetText(kTextChangesHeldBack).c_str(), kept.marked) +
                                  "\n" + LevelAdvice(kept),
                              kw::MB_OK);
            return;
        }
    }
    // Told only when something is held back; then of the records held back.
    SaveToController(LevelAdvice(CountMarked(list, Settings())));
}

bool CKWkestrelApp::SaveToController(const std::string& heldBackHow) {
    kw::Log(DBG_COMMANDS, "Embedded .. save menu");
    if (!(m_comms.GetFlags() & LINK_CONNECTED)) {
        kw::Log(DBG_EXCHANGE, "Cannot save - not connected");
        kw::AfxMessageBox(TextTable().GetText(kTextCannotSave), kw::MB_OK);
        return false;
    }
    CCommsDialog exchange(LinkContext());
    exchange.m_operation = COMMS_OP_SET_PARAMETERS;
    exchange.m_heldBackHow = heldBackHow;
    return exchange.DoModal() == kw::IDOK;
}

void CKWkestrelApp::OnEmbeddedView() { RunEmbeddedView(LinkContext()); }

void CKWkestrelApp::OnEmbeddedSetId() { RunSetId(LinkContext()); }

void CKWkestrelApp::OnEmbeddedBootstrap() { RunBootstrap(LinkContext()); }
