/*
 * Runs a firmware load as a step counter driven by the link engine's posted messages. Start opens
 * the port at the boot baud with the sync flag set. HandleMessage routes each message to a
 * handler, and every public call returns the notices gathered since the previous one. m_step goes
 * from -1 (waiting for the sync answer) to 0 and 1 while stages 1 and 2 go out, then rises with
 * each $REQ up to 8, the only step at which $FIN is taken as success. Every place that sets
 * m_ended also reopens the port at the settings' baud.
 */
#include "app/link/boot_loader.h"

#include "app/link/boot_files.h"
#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "app/model/debug_log.h"
#include "app/model/field_tokenizer.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// Every wait for the engine's queue mutex gives up after this long; a handler that cannot get the
// lock returns without changing the step.
constexpr std::chrono::milliseconds kMutexWait(kBootMutexWaitMs);
// The constructor starts here; OnBootSync accepts an answer only in this step, so a second sync
// answer is ignored.
constexpr int kStepWaitingSync = -1;
// Reached only after the last stage is queued; OnBootFinished ignores $FIN in any other step.
constexpr int kStepFinal = 8;
// Repaint after about this many program bytes.
constexpr std::uint32_t kPumpEvery = 2048;

const std::string& Text(int n) { return TextTable().GetText(n); }

} // namespace

std::string BootNoticeText(const BootNotice& notice)
{
    // A good load reads as the done text, a blank line, the version label and the reported version
    // text.
    if (notice.text == kTextBootDone) return Text(kTextBootDone) + "\n\n" + Text(kTextBootVersion) + " " + notice.version;
    if (!notice.detail.empty()) return Text(notice.text) + "\n\n" + notice.detail;
    return Text(notice.text);
}

namespace {

// "<file>\n<why>", or empty for a good program file.
std::string ProgramFileFault(const std::filesystem::path& programFile)
{
    std::string why;
    if (LoadProgramFile(programFile, &why)) return {};
    kw::Log(DBG_BOOTSTRAP, "Bootstrap program file refused:- " + programFile.string() + " " + why);
    return programFile.string() + "\n" + why;
}

} // namespace

std::string ProgramFileRefusal(const std::filesystem::path& programFile)
{
    const std::string fault = ProgramFileFault(programFile);
    // An empty fault passes through unchanged, so callers test the result with empty().
    return fault.empty() ? fault : BootNoticeText(BootNotice{kTextBootFileFailed, {}, fault});
}

CBootLoader::CBootLoader(CComms& comms, BootView& view, BootHooks hooks, BootSetup setup)
    : m_comms(comms), m_view(view), m_hooks(std::move(hooks)), m_setup(std::move(setup))
{
    // The hooks are checked in declaration order, so the exception names the first empty one.
    const auto require = [](bool filled, const char* name) {
        if (!filled) throw std::invalid_argument(std::string("CBootLoader: no ") + name);
    };
    require(bool(m_hooks.setReplyWindow), "setReplyWindow");
    require(bool(m_hooks.signOff), "signOff");
    require(bool(m_hooks.showConnected), "showConnected");
    require(bool(m_hooks.commsFailed), "commsFailed");
    // The header's default step is 0, and OnBootSync would ignore the sync answer if m_step were
    // left there.
    m_step = kStepWaitingSync;
}

std::string CBootLoader::Field(int field) const { return GetField(m_setup.bootInfoLine, field); }

std::filesystem::path CBootLoader::StagePath(int field) const
{
    return ResolveBootFile(Field(field), m_setup.workFolder);
}

BootOutcome CBootLoader::Start(kw::HWND window)
{
    // This comes before the port opens, so the engine's first sync answer is posted to this
    // window.
    m_hooks.setReplyWindow(window);
    m_variant = true;
    OpenPortForBootstrap();
    return TakeOutcome();
}

void CBootLoader::Notify(int text, std::string version) { m_notices.push_back(BootNotice{text, std::move(version)}); }

BootOutcome CBootLoader::TakeOutcome()
{
    BootOutcome outcome;
    // Swapping moves the notices out, so each one is returned by exactly one outcome.
    outcome.notices.swap(m_notices);
    outcome.ended = m_ended;
    return outcome;
}

void CBootLoader::OpenPortForBootstrap()
{
    // A live connection is signed off before the port is closed and reopened at the boot baud.
    if (m_comms.GetFlags() & LINK_CONNECTED) m_hooks.signOff();
    CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
    if (!lock) return;
    // The boot flags are set only after Open, because CComms::OpenDevice clears LINK_BOOT_SYNC and
    // LINK_BOOT_TEXT.
    if (m_comms.Open(m_setup.port, kBootBaud, m_setup.paramPollSeconds, m_setup.alarmPollSeconds)) {
        m_comms.ClearFlags(LINK_CONNECTED);
        m_comms.SetFlags(LINK_BOOT_SYNC);
        m_comms.SetBootReceiveMode(BOOT_RX_LINE);
        m_view.SetStatus(Text(kTextBootWaitSync));
    } else {
        Notify(kTextPortNotOpened);
        kw::Log(DBG_START_STOP, "Unable to open comm port for bootstrap");
    }
}

void CBootLoader::ReopenPortAfterBootstrap()
{
    // With no reply window, later boot messages go nowhere, and CComms::Fail posts link failures
    // to the main frame instead.
    m_hooks.setReplyWindow(0);
    CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
    if (!lock) return;
    if (m_comms.Open(m_setup.port, m_setup.baud, m_setup.paramPollSeconds, m_setup.alarmPollSeconds)) {
        m_comms.ClearFlags(LINK_BOOT_TEXT | LINK_BOOT_SYNC);
        m_comms.SetBootReceiveMode(BOOT_RX_LINE);
        m_hooks.showConnected(false);
    } else {
        Notify(kTextPortNotOpened);
        kw::Log(DBG_START_STOP, "Unable to open comm port after bootstrap");
    }
}

void CBootLoader::EndLoad()
{
    // Cancel, a failure and a comms failure may all arrive for one load; the port is reopened only
    // once.
    if (m_ended) return;
    m_ended = true;
    ReopenPortAfterBootstrap();
    // Messages queued during a pump belong to the ended load and are dropped unhandled.
    m_deferred.clear();
}

void CBootLoader::FailWithText(int text, std::string detail)
{
    // The failure notice is queued before EndLoad, so a "port not opened" notice from the reopen
    // follows it in the outcome.
    m_notices.push_back(BootNotice{text, {}, std::move(detail)});
    EndLoad();
}

BootOutcome CBootLoader::Cancel()
{
    EndLoad();
    return TakeOutcome();
}

BootOutcome CBootLoader::HandleMessage(const kw::Message& message)
{
    if (m_ended) return TakeOutcome();
    if (m_busy) {
        // The window repaints while a file goes out; what arrives then waits its turn.
        m_deferred.push_back(kw::Message{message.hwnd, message.msg, message.wParam, message.lParam, {}});
        return {};
    }
    m_busy = true;
    Dispatch(message);
    // Deferred messages run first in, first out, and their notices join this call's outcome;
    // handling stops once one of them ends the load.
    while (!m_deferred.empty() && !m_ended) {
        const kw::Message next = m_deferred.front();
        m_deferred.erase(m_deferred.begin());
        Dispatch(next);
    }
    m_busy = false;
    return TakeOutcome();
}

void CBootLoader::Dispatch(const kw::Message& message)
{
    if (m_ended) return;
    switch (message.msg) {
    // lParam holds the single byte the controller answered to the sync byte.
    case WM_BOOT_SYNC: OnBootSync(int(message.lParam)); break;
    case WM_BOOT_REQUEST: OnBootRequest(); break;
    case WM_BOOT_FINISHED: OnBootFinished(); break;
    case WM_BOOT_ERROR: OnBootError(); break;
    case WM_COMMS_FAILED: OnCommsFailed(message.wParam, message.lParam); break;
    default: break;
    }
}

bool CBootLoader::FilesReadable()
{
    // A wrong program file would be found only after the first stages had gone out.
    if (std::string fault = ProgramFileFault(m_setup.programFile); !fault.empty()) {
        FailWithText(kTextBootFileFailed, std::move(fault));
        return false;
    }
    // The short sequence checks four stage files; the variant adds two more, so six are checked.
    std::vector<int> fields{BOOT_FIELD_STAGE1, BOOT_FIELD_STAGE2, BOOT_FIELD_STEP3, BOOT_FIELD_LAST};
    if (m_variant) fields.insert(fields.end(), {BOOT_FIELD_VARIANT2, BOOT_FIELD_VARIANT5});
    for (int field : fields) {
        std::string why;
        // Only stage 1 is loaded at its own base; every other stage uses the common base.
        const std::uint16_t base = field == BOOT_FIELD_STAGE1 ? kStage1Base : kStageBase;
        if (!LoadStageImage(StagePath(field), base, &why)) {
            kw::Log(DBG_BOOTSTRAP, "Bootstrap stage file refused:- " + Field(field) + " " + why);
            // A bad stage file gives no detail in the notice; the reason is only logged.
            FailWithText(kTextBootFileFailed);
            return false;
        }
    }
    return true;
}

void CBootLoader::OnBootSync(int byte)
{
    if (m_step != kStepWaitingSync) return;  // one sync per load
    if (byte != m_setup.hardwareId) return FailWithText(kTextBootWrongSync);
    {
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (!lock) return;
        // The transfer thread stops sending sync bytes and reads fixed-size blocks, where CComms
        // looks for $REQ.
        m_comms.ClearFlags(LINK_BOOT_SYNC);
        m_comms.SetFlags(LINK_BOOT_TEXT);
        m_comms.SetBootReceiveMode(BOOT_RX_BLOCK);
    }
    m_hooks.showConnected(true);
    m_step = 0;
    m_view.SetStatus(Text(kTextBootSynced));
    // The variant is read from the BOOTINFO line only now, and FilesReadable depends on it.
    m_variant = BootIsVariant(Field(BOOT_FIELD_VARIANT));
    // A damaged file anywhere in the sequence stops the load before anything is flashed.
    if (!FilesReadable()) return;
    // Stages 1 and 2 are sent at once, without waiting for a $REQ.
    if (!SendHexImage(BOOT_FIELD_STAGE1, kStage1Base, kStage1Length)) return FailWithText(kTextBootFileFailed);
    m_step = 1;
    m_view.SetStatus(Text(kTextBootSending) + Field(BOOT_FIELD_STAGE2));
    if (!SendHexImage(BOOT_FIELD_STAGE2, kStageBase, kStageLength)) return FailWithText(kTextBootFileFailed);
    // The short sequence skips step 2, so its first $REQ sends STEP3.
    m_step = m_variant ? 2 : 3;
    m_view.SetStatus(Text(kTextBootWaiting));
}

bool CBootLoader::SendHexImage(int field, std::uint16_t base, std::size_t length)
{
    // Progress jumps from 0 to the full length in one write; the window is not pumped during a
    // stage.
    m_view.SetProgressRange(std::uint32_t(length));
    m_view.SetProgress(0);
    const auto image = LoadStageImage(StagePath(field), base);
    if (!image) return false;
    // Exactly `length` bytes of the image go out; a short write ends the load through the caller.
    if (m_comms.WritePort(image->data(), length) != length) return false;
    m_view.SetProgress(std::uint32_t(length));
    return true;
}

bool CBootLoader::SendStage(int field)
{
    m_view.SetStatus(Text(kTextBootSending) + Field(field));
    if (!SendHexImage(field, kStageBase, kStageLength)) {
        FailWithText(kTextBootFileFailed);
        return false;
    }
    return true;
}

void CBootLoader::OnBootRequest()
{
    // The step is advanced before each send, so a $REQ that arrives after the send is matched to
    // the next stage.
    switch (m_step) {
    case 2:
        m_step = 3;
        if (SendStage(BOOT_FIELD_VARIANT2)) m_view.SetStatus(Text(kTextBootWaitingVariant));
        break;
    case 3:
        m_step = 4;
        if (SendStage(BOOT_FIELD_STEP3)) m_view.SetStatus(Text(kTextBootWaiting));
        break;
    case 4:
        // For the variant, the program file is followed by stage VARIANT5 and a second program
        // file; otherwise the next $REQ sends the last stage.
        m_step = m_variant ? 5 : 7;
        SendProgramFile("Bootstrap program file internal:-");
        break;
    case 5:
        m_step = 6;
        if (SendStage(BOOT_FIELD_VARIANT5)) m_view.SetStatus(Text(kTextBootWaiting));
        break;
    case 6:
        m_step = 7;
        SendProgramFile("Bootstrap program file external:-");
        break;
    case 7: {
        // The receive mode switches before the last stage goes out, so the boot loader's answer is
        // read whole as a version block.
        m_step = kStepFinal;
        {
            CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
            if (!lock) return;
            m_comms.SetBootReceiveMode(BOOT_RX_VERSION);
        }
        if (SendStage(BOOT_FIELD_LAST)) m_view.SetStatus(Text(kTextBootWaiting));
        break;
    }
    // A request at step -1, 0, 1 or 8 is ignored.
    default:
        break;
    }
}

bool CBootLoader::SendProgramFile(const char* logLine)
{
    const std::string path = m_setup.programFile.string();
    m_view.SetStatus(Text(kTextBootSending) + path);
    // Read and checked whole once more: only what was checked is sent.
    std::string why;
    const auto text = LoadProgramFile(m_setup.programFile, &why);
    if (!text) {
        kw::Log(DBG_BOOTSTRAP, "Bootstrap program file refused:- " + path + " " + why);
        FailWithText(kTextBootFileFailed, path + "\n" + why);
        return false;
    }
    // The divisor keeps the progress position within the range for large files; for example, with
    // a divisor of 4, 10000 bytes sent show as 2500, capped at the range.
    const ProgressScale scale = ProgressDivisor(text->size());
    m_divisor = scale.divisor;
    m_view.SetProgressRange(scale.range);
    m_view.SetProgress(0);
    m_bytesSent = 0;
    {
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (!lock) return true;
        // The transfer thread reads nothing while the text goes out.
        m_comms.ClearFlags(~std::uint32_t(LINK_PORT_OPEN));
        m_comms.SetBootReceiveMode(BOOT_RX_LINE);
    }
    std::uint32_t sinceRepaint = 0;
    for (const std::string& line : SplitLines(*text)) {
        // SplitLines dropped the line's own CR: the boot loader gets exactly one CR LF.
        std::string out = line + "\r\n";
        const std::size_t written = m_comms.WritePort(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
        m_bytesSent += std::uint32_t(written);
        sinceRepaint += std::uint32_t(written);
        // With 45-byte lines including CR LF, the window repaints every 46 lines (2070 bytes).
        if (sinceRepaint >= kPumpEvery) {
            sinceRepaint = 0;
            m_view.SetProgress(std::min(m_bytesSent / m_divisor, scale.range));
            m_view.Pump();
            // A Cancel taken during Pump has already reopened the port, so nothing more is
            // written.
            if (m_ended) return false;
        }
    }
    m_view.SetProgress(std::min(m_bytesSent / m_divisor, scale.range));
    {
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (lock) {
            // Boot-text line mode is restored so the transfer thread reads the boot loader's next
            // $REQ, $FIN or error line.
            m_comms.ClearFlags(LINK_BOOT_SYNC);
            m_comms.SetFlags(LINK_BOOT_TEXT);
            m_comms.SetBootReceiveMode(BOOT_RX_LINE);
        }
    }
    kw::Log(DBG_BOOTSTRAP, logLine);
    kw::Log(DBG_BOOTSTRAP, path);
    return true;
}

void CBootLoader::OnBootFinished()
{
    // Only the answer to the last stage ends the load.
    if (m_step != kStepFinal) return;
    std::string version;
    {
        CLinkLock lock(m_comms.QueueMutex(), kMutexWait);
        if (!lock) return;
        version = m_comms.VersionText();
    }
    // m_ended is set directly rather than through EndLoad, so the reopen's notice, if any, comes
    // before the done notice.
    m_ended = true;
    ReopenPortAfterBootstrap();
    kw::Log(DBG_BOOTSTRAP, "Bootstrap sucessful");
    Notify(kTextBootDone, version);
    m_deferred.clear();
}

void CBootLoader::OnBootError()
{
    // An error line ends the load at any step, even before the sync answer was checked.
    m_ended = true;
    ReopenPortAfterBootstrap();
    Notify(kTextBootError);
    m_deferred.clear();
}

void CBootLoader::OnCommsFailed(kw::WPARAM wParam, kw::LPARAM lParam)
{
    // The main frame's handling runs first, then the port is reopened for the settings.
    m_hooks.commsFailed(wParam, lParam);
    EndLoad();
}
