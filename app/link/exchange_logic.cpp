/*
 * Runs one exchange with the controller as a small state machine. SetOperation picks the
 * operation, and Start resets the run's counters and makes its first request through
 * ExchangeRequests. Handle then passes each posted reply to the handler of the running operation,
 * which stores what the reply carries in the contract config, the settings or the edit-information
 * map, and ends the run through Finish or Fail. The write checks (SaveRefusal, ValueRefusal,
 * WriteRefusal) judge a record against that shared map as operation 3 last filled it. Operation
 * 5's walk, CHeldBackNotice and LowestSaveLevel all go through WriteRefusal, and each acknowledged
 * write updates the map.
 */
#include "app/link/exchange_logic.h"

#include "app/link/comms.h"
#include "app/link/link_messages.h"
#include "app/model/contract_config.h"
#include "app/model/debug_log.h"
#include "app/model/parameter.h"
#include "app/model/parameter_set.h"
#include "app/model/settings.h"
#include "app/model/text_ids.h"
#include "app/model/text_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <utility>

namespace {

// Indexed by operation number, so the entries must stay in the order of the CommsOperation values
// 0 to 7; OperationInfo clamps its index into this table.
constexpr std::array<CommsOperationInfo, kCommsOperations> kOperations{{
    {kTextFetchIdCaption, kTextFetchIdPrompt, "Initial comms - fetch id"},
    {kTextFetchPasswordsCaption, kTextFetchPasswordsPrompt, "Initial comms - fetch passwords"},
    {kTextFetchTasksCaption, kTextFetchTasksPrompt, "Initial comms - fetch tasks"},
    {kTextFetchParametersCaption, kTextFetchParametersPrompt, "Initial comms - fetch parameters"},
    {kTextSendPasswordsCaption, kTextSendPasswordsPrompt, "Initial comms - change passwords"},
    {kTextSendParametersCaption, kTextSendParametersPrompt, "Comms - set parameters"},
    {kTextSendIdCaption, kTextSendIdPrompt, "Comms - Set ID"},
    {kTextSendTasksCaption, kTextSendTasksPrompt, "Comms - set password tasks"},
}};

// The payload of a copied reply frame: between the status byte and the check bytes.
std::span<const std::uint8_t> PayloadOf(const kw::Message& message)
{
    const auto& frame = message.payload;
    // A frame too short to hold the status byte and the check bytes gives an empty payload. For
    // example, a 10-byte frame with 2 check bytes gives the 7 bytes at offsets 1 to 7.
    if (frame.size() < 1 + wire::kCheckSize) return {};
    return std::span<const std::uint8_t>(frame).subspan(1, frame.size() - 1 - wire::kCheckSize);
}

// A 16-character identity field up to its first zero byte.
std::string TextUpToZero(const std::array<char, ControllerIdentity::kTextSize>& field)
{
    // Without a zero byte the whole field is taken, so an unterminated field still gives a string
    // of kTextSize characters.
    const char* end = static_cast<const char*>(std::memchr(field.data(), 0, field.size()));
    return std::string(field.data(), end ? std::size_t(end - field.data()) : field.size());
}

// The operator's exchanges after the connect: an unknown answer refuses the
// request but leaves the link as it is.
bool KeepsLinkOnUnknownStatus(int operation)
{
    // The fetches 0 to 3 fall to false, so during the connect an unknown status fails the exchange
    // like any other failure.
    switch (operation) {
    case COMMS_OP_CHANGE_PASSWORDS:
    case COMMS_OP_SET_PARAMETERS:
    case COMMS_OP_SET_ID:
    case COMMS_OP_SET_TASKS: return true;
    default: return false;
    }
}

} // namespace

const char* SaveRefusal(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings)
{
    // A reported level above kMaxAccessLevel is cut down to it, so MarkRefusal never sees a level
    // above the contract's.
    const EditInfo* reported = editInfo.Find(record.m_number);
    // Until the controller reports a level, a parameter has the contract's: the highest.
    const std::int32_t level =
        reported ? std::min<std::int32_t>(reported->accessLevel, kMaxAccessLevel) : kMaxAccessLevel;
    // A write carries all four values: each one that differs from the controller's
    // needs the right to change it. Values equal to the controller's change nothing.
    const EditInfo written = record.GetEditInfo();
    // Walks the four elements as consecutive enum values. For example, with reported current 10
    // and written current 12, the other three being equal, only VE_CURRENT is put to MarkRefusal.
    // An unreported record has every element checked.
    for (int e = VE_CURRENT; e <= VE_HIGH_LIMIT; ++e) {
        if (reported && written.value[e] == reported->value[e]) continue;
        if (const char* refusal = settings.MarkRefusal(level, record.m_typeFlags, e)) return refusal;
    }
    // And the access level: by hand its cell needs the rights of a value edit and
    // takes no level above the operator's own.
    if (record.m_accessLevel != level) {
        if (const char* refusal = settings.MarkRefusal(level, record.m_typeFlags, VE_CURRENT)) return refusal;
        // The level itself must lie between 0 and the operator's level: an operator at level 3
        // writing level 4 is refused.
        if (record.m_accessLevel < 0 || record.m_accessLevel > settings.m_currentLevel)
            return "access level above the operator's";
    }
    return nullptr;
}

// Unlike SaveRefusal, this ignores the operator's rights. It asks the record whether each changed
// element is a typable value, so the same answer comes at every level.
const char* ValueRefusal(const CParameter& record, const CEditInfoMap& editInfo)
{
    const EditInfo* reported = editInfo.Find(record.m_number);
    const EditInfo written = record.GetEditInfo();
    for (int e = VE_CURRENT; e <= VE_HIGH_LIMIT; ++e) {
        if (reported && written.value[e] == reported->value[e]) continue;
        if (const char* refusal = record.TypedValueRefusal(e)) return refusal;
    }
    return nullptr;
}

// Rights are checked first, so when both checks would refuse, the rights reason is the one
// returned.
const char* WriteRefusal(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings)
{
    if (const char* refusal = SaveRefusal(record, editInfo, settings)) return refusal;
    return ValueRefusal(record, editInfo);
}

// Every refusal is logged, but only the first one in this notice's life sets the message. m_told
// is never reset, so refusals after TakeMessage produce no new message.
const char* CHeldBackNotice::Check(const CParameter& written, const CEditInfoMap& editInfo,
                                   const CSettings& settings)
{
    const char* refusal = WriteRefusal(written, editInfo, settings);
    if (!refusal) return nullptr;
    kw::Log(DBG_EXCHANGE, m_source + " - " + written.m_name + " held back: " + refusal);
    if (!m_told) {
        m_told = true;
        m_due = TextTable().GetText(kTextRunTimeHeldBack) + "\n" + written.m_name + ": " + refusal;
    }
    return refusal;
}

std::string CHeldBackNotice::TakeMessage()
{
    // Leaves m_due empty, so a second call returns an empty string until another message falls
    // due, which this notice never sets again.
    return std::exchange(m_due, std::string());
}

const CommsOperationInfo& OperationInfo(int operation)
{
    // Out-of-range numbers map to the nearest end: -1 gives entry 0 and 12 gives entry 7.
    return kOperations[std::size_t(std::clamp(operation, 0, kCommsOperations - 1))];
}

// ---- Requests through the link engine

bool CommsRequests::ReadIdentity() { return m_comms.ReadIdentity(); }
bool CommsRequests::ReadPasswords() { return m_comms.ReadPasswords(); }
bool CommsRequests::ReadTaskCount() { return m_comms.ReadTaskCount(); }
// The block count has no request of its own; the bare request code is sent through SendCommand.
bool CommsRequests::ReadEditBlockCount() { return m_comms.SendCommand(REQ_EDIT_BLOCK_COUNT); }
bool CommsRequests::WritePasswords(const wire::Passwords& passwords) { return m_comms.WritePasswords(passwords); }
bool CommsRequests::WriteParameter(const CParameter& parameter) { return m_comms.WriteParameter(parameter); }
bool CommsRequests::WriteIdentity(const std::string& serialNumber, const std::string& contractId)
{
    return m_comms.WriteIdentity(serialNumber, contractId);
}
bool CommsRequests::WriteTaskLevels() { return m_comms.WriteTaskLevels(); }

bool DropConnection(CComms& comms, std::chrono::milliseconds wait)
{
    CLinkLock lock(comms.QueueMutex(), wait);
    // A lock not obtained within `wait` changes nothing, which lets the caller try again.
    if (!lock) return false;
    comms.ClearFlags(LINK_ONLINE | LINK_CONNECTED);
    comms.ResetQueue();
    return true;
}

// ---- The exchange

CCommsExchange::CCommsExchange(ExchangeRequests& requests, CContractConfig& config, CSettings& settings,
                               CEditInfoMap& editInfo)
    : m_requests(requests), m_config(config), m_settings(settings), m_editInfo(editInfo)
{
}

void CCommsExchange::SetOperation(int operation)
{
    // Going back to Idle makes Handle ignore every message until Start runs.
    m_operation = std::clamp(operation, 0, kCommsOperations - 1);
    m_state = ExchangeState::Idle;
}

ExchangeState CCommsExchange::Finish(ExchangeState state)
{
    // Clearing m_writeOutstanding means a late acknowledgement after the end cannot advance the
    // parameter walk. m_cancelled survives only when the end is a cancel, so Cancelled() is true
    // only for a cancelled run.
    m_state = state;
    m_writeOutstanding = false;
    if (state != ExchangeState::Cancelled) m_cancelled = false;
    return m_state;
}

ExchangeState CCommsExchange::Fail(kw::WPARAM wParam, kw::LPARAM lParam)
{
    m_failWParam = wParam;
    m_failLParam = lParam;
    return Finish(ExchangeState::Failed);
}

ExchangeState CCommsExchange::Start()
{
    // Every per-run counter is reset here, so a reused exchange keeps nothing of the previous run.
    // The walk counters are set only by operation 5 below.
    m_state = ExchangeState::Running;
    m_cancelled = false;
    m_failWParam = 0;
    m_failLParam = 0;
    m_blocksReceived = 0;
    m_blocksExpected = 0;
    m_countReceived = false;
    m_writeOutstanding = false;
    kw::Log(DBG_EXCHANGE, OperationInfo(m_operation).logLine);

    bool ok = true;
    switch (m_operation) {
    case COMMS_OP_FETCH_ID: ok = m_requests.ReadIdentity(); break;
    case COMMS_OP_FETCH_PASSWORDS: ok = m_requests.ReadPasswords(); break;
    case COMMS_OP_FETCH_TASKS: ok = m_requests.ReadTaskCount(); break;
    case COMMS_OP_FETCH_PARAMETERS: ok = m_requests.ReadEditBlockCount(); break;
    case COMMS_OP_CHANGE_PASSWORDS: {
        wire::Passwords passwords;
        for (std::size_t i = 0; i < passwords.size(); ++i) passwords[i] = m_settings.g_levelPasswords[i];
        ok = m_requests.WritePasswords(passwords);
        break;
    }
    case COMMS_OP_SET_PARAMETERS:
        // The list size at start bounds the walk. SendNextModifiedParameter also checks the live
        // size, in case the list shrinks.
        m_recordsLeft = m_config.m_parameters[LIST_EDIT].GetSize();
        m_currentRecord = 0;
        m_heldBack = 0;
        // Nothing marked: done without a request.
        if (!SendNextModifiedParameter()) return Finish(ExchangeState::Done);
        return m_state;
    case COMMS_OP_SET_ID:
        ok = m_requests.WriteIdentity(m_config.m_identity[ID_SERIAL_TO_WRITE],
                                      m_config.m_identity[ID_CONTRACT_TO_WRITE]);
        break;
    case COMMS_OP_SET_TASKS: ok = m_requests.WriteTaskLevels(); break;
    default: break;
    }
    // A request the link would not take is a failure with both parameters zero.
    if (!ok) return Fail(0, 0);
    return m_state;
}

bool CCommsExchange::Cancel()
{
    // Operation 5 cannot be cancelled, so its walk always runs to an acknowledged end or to a
    // failure.
    if (m_operation == COMMS_OP_SET_PARAMETERS) return false;
    m_cancelled = true;
    Finish(ExchangeState::Cancelled);
    return true;
}

ExchangeState CCommsExchange::Handle(const kw::Message& message)
{
    // Once the run has ended, every message is ignored, a late failure report included.
    if (m_state != ExchangeState::Running) return m_state;
    if (message.msg == WM_COMMS_FAILED) return OnCommsFailed(message);

    // Only the replies of the operation running count.
    switch (m_operation) {
    case COMMS_OP_FETCH_ID:
        if (message.msg == WM_ID_FETCHED) return OnIdFetched(message);
        break;
    case COMMS_OP_FETCH_PASSWORDS:
        if (message.msg == WM_PASSWORDS_FETCHED) return OnPasswordsFetched(message);
        break;
    case COMMS_OP_FETCH_TASKS:
        if (message.msg == WM_TASKS_FETCHED) return OnTasksFetched(message);
        break;
    case COMMS_OP_FETCH_PARAMETERS:
        if (message.msg == WM_EDIT_INFO) return OnEditInfo(message);
        // A block that arrives before the count is ignored, so m_blocksExpected is always set
        // before any block is counted.
        if (message.msg == WM_EDIT_BLOCK && m_countReceived) return OnEditBlock(message);
        break;
    case COMMS_OP_CHANGE_PASSWORDS:
        if (message.msg == WM_PASSWORDS_SET) {
            kw::Log(DBG_EXCHANGE, "Embedded Passwords set");
            return Finish(ExchangeState::Done);
        }
        break;
    case COMMS_OP_SET_PARAMETERS:
        // An acknowledgement counts only while a write is outstanding, so a stray or repeated one
        // cannot clear the marks of an unsent record.
        if (message.msg == WM_PARAM_SET_ACK && m_writeOutstanding) return OnParamSetAck();
        break;
    case COMMS_OP_SET_ID:
        if (message.msg == WM_ID_SET_ACK) return OnIdSetAck();
        break;
    case COMMS_OP_SET_TASKS:
        if (message.msg == WM_TASKS_SET) {
            kw::Log(DBG_EXCHANGE, "Embedded Pass Tasks set");
            return Finish(ExchangeState::Done);
        }
        break;
    default:
        break;
    }
    return m_state;
}

ExchangeState CCommsExchange::OnCommsFailed(const kw::Message& message)
{
    // Only an unknown status during operations 4 to 7 becomes Refused. That end still records the
    // parameters for the caller, but it is not a failure.
    if (message.lParam != COMMS_FAILED_UNKNOWN_STATUS || !KeepsLinkOnUnknownStatus(m_operation))
        return Fail(message.wParam, message.lParam);
    kw::Log(DBG_EXCHANGE, std::string(OperationInfo(m_operation).logLine) + " - refused by an unknown status");
    m_failWParam = message.wParam;
    m_failLParam = message.lParam;
    return Finish(ExchangeState::Refused);
}

ExchangeState CCommsExchange::OnIdFetched(const kw::Message& message)
{
    kw::Log(DBG_EXCHANGE, "Embedded ID fetched");
    const auto id = wire::ParseIdentity(PayloadOf(message));
    // A reply that cannot be parsed leaves the run Running, waiting for a whole identity.
    if (!id) return m_state;  // not a whole identity: not the reply we wait for
    m_config.m_controllerVersion = id->Version();
    m_config.m_controllerIssue = id->Issue();
    m_config.m_controllerChecksum = id->CheckSum();
    m_config.m_identity[ID_REPORTED_SERIAL] = TextUpToZero(id->serialNumber);
    m_config.m_identity[ID_REPORTED_CONTRACT] = TextUpToZero(id->contractId);
    return Finish(ExchangeState::Done);
}

ExchangeState CCommsExchange::OnPasswordsFetched(const kw::Message& message)
{
    const auto passwords = wire::ParsePasswords(PayloadOf(message));
    if (!passwords) return m_state;
    for (std::size_t i = 0; i < passwords->size(); ++i) m_settings.g_levelPasswords[i] = (*passwords)[i];
    Finish(ExchangeState::Done);
    kw::Log(DBG_EXCHANGE, "Embedded Passwords fetched");
    return m_state;
}

ExchangeState CCommsExchange::OnTasksFetched(const kw::Message& message)
{
    kw::Log(DBG_EXCHANGE, "Embedded Pass Tasks got");
    const auto payload = PayloadOf(message);
    // The copy is capped at the byte size of g_taskLevels: a 20-byte payload into a 16-byte array
    // copies 16 bytes and sets g_taskCount to 16.
    const std::size_t count = std::min(payload.size(), sizeof(m_settings.g_taskLevels));
    m_settings.g_taskCount = int(count);
    std::copy_n(payload.begin(), count, m_settings.g_taskLevels);
    return Finish(ExchangeState::Done);
}

ExchangeState CCommsExchange::OnEditInfo(const kw::Message& message)
{
    kw::Log(DBG_EXCHANGE, "Embedded Edit info fetched");
    // The map is emptied when the count arrives, so any parameter missing from the coming blocks
    // counts as unreported and later judged as wholly changed.
    m_editInfo.RemoveAll();
    // An unreadable count gives 0. The run then stays Running until the first block, which ends it
    // because 1 >= 0.
    m_blocksExpected = wire::ParseBlockCount(PayloadOf(message)).value_or(0);
    m_blocksReceived = 0;
    m_countReceived = true;
    return m_state;
}

ExchangeState CCommsExchange::OnEditBlock(const kw::Message& message)
{
    kw::Log(DBG_EXCHANGE, "Embedded Edit block fetched");
    for (const EditBlockEntry& entry : wire::ParseEditBlock(PayloadOf(message))) {
        EditInfo info;
        info.value[VE_CURRENT] = entry.current;
        info.value[VE_PRESET] = entry.preset;
        info.value[VE_LOW_LIMIT] = entry.lowLimit;
        info.value[VE_HIGH_LIMIT] = entry.highLimit;
        // A reported level above 5 is cut to 5.
        info.accessLevel = std::min<std::uint8_t>(entry.level, 5);
        m_editInfo.SetAt(entry.number, info);
    }
    ++m_blocksReceived;
    // With 3 blocks expected, the third ends the run; a reply counts as a block even if it parsed
    // to no entries.
    if (m_blocksReceived >= m_blocksExpected) return Finish(ExchangeState::Done);
    return m_state;
}

bool CCommsExchange::SendNextModifiedParameter()
{
    CParameterList& list = m_config.m_parameters[LIST_EDIT];
    // Each step past an unmarked or refused record spends one of m_recordsLeft. The break leaves
    // m_currentRecord on the record to send.
    for (; m_recordsLeft > 0 && m_currentRecord < list.GetSize(); --m_recordsLeft, ++m_currentRecord) {
        const CParameter& record = list[m_currentRecord];
        if (!record.IsMarked()) continue;
        const char* refusal = WriteRefusal(record, m_editInfo, m_settings);
        if (!refusal) break;
        // Not the operator's to send, or not a value he could have typed: it keeps its marks.
        ++m_heldBack;
        kw::Log(DBG_EXCHANGE, "Set parameters - " + record.m_name + " held back: " + refusal);
    }
    // False means the walk ran out with no request sent.
    if (m_recordsLeft <= 0 || m_currentRecord >= list.GetSize()) return false;
    if (!m_requests.WriteParameter(list[m_currentRecord])) {
        Fail(0, 0);
        // True even on failure, so the caller does not mistake the failed run for Done; m_state is
        // already Failed.
        return true;
    }
    m_writeOutstanding = true;
    return true;
}

ExchangeState CCommsExchange::OnParamSetAck()
{
    m_writeOutstanding = false;
    // m_currentRecord still names the sent record, because the walk stopped on it and nothing
    // moves it until this point.
    CParameter& record = m_config.m_parameters[LIST_EDIT][m_currentRecord];
    // Marks are cleared only on acknowledgement; held-back records keep theirs.
    for (int& mark : record.m_changeMark) mark = MARK_NONE;
    // Only an existing entry is updated. A record the controller never reported stays unreported
    // and is judged as wholly changed at its next write.
    if (EditInfo* info = m_editInfo.Find(record.m_number)) *info = record.GetEditInfo();
    --m_recordsLeft;
    ++m_currentRecord;
    // The state check keeps a failure inside the next send from being overwritten by Done.
    if (!SendNextModifiedParameter() && m_state == ExchangeState::Running) return Finish(ExchangeState::Done);
    return m_state;
}

ExchangeState CCommsExchange::OnIdSetAck()
{
    kw::Log(DBG_EXCHANGE, "Embedded ID set confirm from comms.");
    // The reported texts are taken from what was written, with no fetch to confirm them.
    m_config.m_identity[ID_REPORTED_SERIAL] = m_config.m_identity[ID_SERIAL_TO_WRITE];
    m_config.m_identity[ID_REPORTED_CONTRACT] = m_config.m_identity[ID_CONTRACT_TO_WRITE];
    return Finish(ExchangeState::Done);
}

int LowestSaveLevel(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings)
{
    // The check runs on a copy so the caller's level is untouched. For example, a record refused
    // at levels 0 to 2 and passed at 3 gives 3.
    CSettings at = settings;
    for (int level = 0; level <= kMaxAccessLevel; ++level) {
        at.m_currentLevel = level;
        if (!WriteRefusal(record, editInfo, at)) return level;
    }
    return -1;
}
