// The exchange dialog's logic without its window: one exchange with the controller
// (operations 0 to 7), started once the dialog is the link's reply window, fed the
// reply messages, and ended with success, failure or the operator's cancel. What
// the replies carry is stored in the program-wide state (contract identity,
// settings' passwords and task levels, the edit-information map, the Edit list's
// change marks).
//
// A message that does not belong to the operation running (a late reply of an
// exchange that was cancelled) is ignored: it never ends or feeds this one.
//
// A request of operations 4 to 7 that the controller answers with a status the
// protocol does not know ends the exchange as refused: nothing more is sent, but
// the link itself is sound and stays connected. During the connect exchanges
// (0 to 3) the same answer fails the exchange as any failure does.
#pragma once

#include "app/link/protocol.h"
#include "app/model/edit_info.h"
#include "platform/core/messages.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

class CComms;
class CContractConfig;
class CParameter;
class CParameterList;
class CSettings;

enum CommsOperation : int {
    COMMS_OP_FETCH_ID = 0,
    COMMS_OP_FETCH_PASSWORDS = 1,
    COMMS_OP_FETCH_TASKS = 2,
    COMMS_OP_FETCH_PARAMETERS = 3,
    COMMS_OP_CHANGE_PASSWORDS = 4,
    COMMS_OP_SET_PARAMETERS = 5,
    COMMS_OP_SET_ID = 6,
    COMMS_OP_SET_TASKS = 7,
};
inline constexpr int kCommsOperations = 8;

// The four identity texts of the contract configuration (m_identity).
enum IdentityText : int {
    ID_CONTRACT_TO_WRITE = 0,  // what Set ID writes, filled to 16 characters
    ID_SERIAL_TO_WRITE = 1,
    ID_REPORTED_CONTRACT = 2,  // as the controller last reported them (the canvas bar shows these)
    ID_REPORTED_SERIAL = 3,
};

inline constexpr int kExchangeHelpId = 143;

struct CommsOperationInfo {
    int titleText;
    int promptText;
    const char* logLine;
};
const CommsOperationInfo& OperationInfo(int operation);

// The requests an exchange makes; CComms in the program, a recorder in tests.
class ExchangeRequests {
public:
    virtual ~ExchangeRequests() = default;
    // Each false when the link's queue mutex was not obtained in time.
    virtual bool ReadIdentity() = 0;
    virtual bool ReadPasswords() = 0;
    virtual bool ReadTaskCount() = 0;
    virtual bool ReadEditBlockCount() = 0;
    virtual bool WritePasswords(const wire::Passwords& passwords) = 0;
    virtual bool WriteParameter(const CParameter& parameter) = 0;
    virtual bool WriteIdentity(const std::string& serialNumber, const std::string& contractId) = 0;
    virtual bool WriteTaskLevels() = 0;
};

class CommsRequests final : public ExchangeRequests {
public:
    explicit CommsRequests(CComms& comms) : m_comms(comms) {}
    bool ReadIdentity() override;
    bool ReadPasswords() override;
    bool ReadTaskCount() override;
    bool ReadEditBlockCount() override;
    bool WritePasswords(const wire::Passwords& passwords) override;
    bool WriteParameter(const CParameter& parameter) override;
    bool WriteIdentity(const std::string& serialNumber, const std::string& contractId) override;
    bool WriteTaskLevels() override;

private:
    CComms& m_comms;
};

enum class ExchangeState { Idle, Running, Done, Failed, Cancelled, Refused };

// Why Save may not write a marked record at the operator's current level: the
// write would set a value or an access level he could not have set by hand in the
// grid. Judged against what the controller last reported for the record (its
// values and level), never the record's own level, which a parameter-set file may
// have lowered; a record the controller did not report counts as wholly changed at
// the contract's level 5. Null when the record may be written.
const char* SaveRefusal(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings);

// Why Save may not write a marked record's values whatever the operator's rights:
// an element (0 to 3) that differs from what the controller last reported holds a
// value typing in the grid could not have given it (CParameter::TypedValueRefusal,
// on the record as it would be written). Values equal to the report change nothing
// and pass, out of range or not; a record the controller did not report counts as
// wholly changed. Null when the values may be written.
const char* ValueRefusal(const CParameter& record, const CEditInfoMap& editInfo);

// Every write of a record to the controller passes these two checks first, in this
// order, on the record as it would be written: Save's walk (with the connect-time
// send) and the writes outside Save (a run-time step, a dragged run-time value).
// Null when the record may be written.
const char* WriteRefusal(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings);

// A write outside Save that WriteRefusal held back sends nothing. Each is logged
// under the source's name; the operator is told why once per notice (each dialog
// has its own): text kTextRunTimeHeldBack, the record's name and the reason.
class CHeldBackNotice {
public:
    explicit CHeldBackNotice(std::string source) : m_source(std::move(source)) {}

    // Null when `written` may go; else the reason, logged, and the first time the
    // operator's message falls due.
    const char* Check(const CParameter& written, const CEditInfoMap& editInfo, const CSettings& settings);
    // The message due, once; empty when none is due.
    std::string TakeMessage();

private:
    std::string m_source;
    std::string m_due;
    bool m_told = false;
};

class CCommsExchange {
public:
    CCommsExchange(ExchangeRequests& requests, CContractConfig& config, CSettings& settings,
                   CEditInfoMap& editInfo = g_editInfoMap);

    // Operation 5 walks the Edit list of the contract from its first record.
    void SetOperation(int operation);
    int Operation() const { return m_operation; }

    // Logs the start line and makes the first request. A refused request is a
    // failure with wParam 0 (FailureWParam). Operation 5 with nothing marked is Done at once.
    ExchangeState Start();
    // A message posted to the exchange window.
    ExchangeState Handle(const kw::Message& message);
    // False (nothing changes) while the operation is 5, which cannot be cancelled.
    bool Cancel();

    ExchangeState State() const { return m_state; }
    bool Cancelled() const { return m_cancelled; }
    // After a failure: what the main frame's failure handling gets.
    kw::WPARAM FailureWParam() const { return m_failWParam; }
    kw::LPARAM FailureLParam() const { return m_failLParam; }
    // Operation 6 succeeded: the confirmation (text 343) is due once the dialog has closed.
    bool ConfirmIdSet() const { return m_state == ExchangeState::Done && m_operation == COMMS_OP_SET_ID; }
    // Operation 5: marked records the walk passed over because SaveRefusal or
    // ValueRefusal refused them; they keep their marks.
    int HeldBack() const { return m_heldBack; }

    // Operation 3 and 5 progress, for tests and the record.
    std::uint16_t BlocksReceived() const { return m_blocksReceived; }
    std::uint16_t BlocksExpected() const { return m_blocksExpected; }
    int RecordsLeft() const { return m_recordsLeft; }

private:
    ExchangeState Finish(ExchangeState state);
    ExchangeState Fail(kw::WPARAM wParam, kw::LPARAM lParam);
    ExchangeState OnCommsFailed(const kw::Message& message);
    // Sends the next marked record; false when none is left.
    bool SendNextModifiedParameter();
    ExchangeState OnIdFetched(const kw::Message& message);
    ExchangeState OnPasswordsFetched(const kw::Message& message);
    ExchangeState OnTasksFetched(const kw::Message& message);
    ExchangeState OnEditInfo(const kw::Message& message);
    ExchangeState OnEditBlock(const kw::Message& message);
    ExchangeState OnParamSetAck();
    ExchangeState OnIdSetAck();

    ExchangeRequests& m_requests;
    CContractConfig& m_config;
    CSettings& m_settings;
    CEditInfoMap& m_editInfo;

    ExchangeState m_state = ExchangeState::Idle;
    bool m_cancelled = false;
    std::uint16_t m_blocksReceived = 0;
    std::uint16_t m_blocksExpected = 0;
    bool m_countReceived = false;
    int m_recordsLeft = 0;
    int m_currentRecord = 0;
    int m_heldBack = 0;
    bool m_writeOutstanding = false;
    int m_operation = COMMS_OP_FETCH_ID;
    kw::WPARAM m_failWParam = 0;
    kw::LPARAM m_failLParam = 0;
};

// Ends a connection from the GUI side: under the queue mutex (waiting at most
// `wait`) clears LINK_ONLINE and LINK_CONNECTED and empties the request queue, so
// nothing of the old exchange is sent or answered into the next. False when the
// mutex was not obtained (nothing changed).
bool DropConnection(CComms& comms, std::chrono::milliseconds wait);

// The lowest access level (0 to 5) at which Save would write a marked record:
// WriteRefusal judged at each level in turn on a copy of `settings`. -1 when no
// level would (a value refused as untypable is refused at every level).
int LowestSaveLevel(const CParameter& record, const CEditInfoMap& editInfo, const CSettings& settings);
