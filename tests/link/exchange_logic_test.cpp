// The exchange operations without a window or a port: a recording request side and
// hand-made reply messages.
#include "app/link/exchange_logic.h"

#include "app/link/link_messages.h"
#include "app/link/protocol.h"
#include "app/model/contract_config.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace {

// Stands in for the link's request side. Each request call appends a short label to made and
// returns answer, so a test can see which requests the exchange made and in what order, and can
// make every request fail at once by setting answer to false.
class RecordingRequests final : public ExchangeRequests {
public:
    bool ReadIdentity() override { return Note("id"); }
    bool ReadPasswords() override { return Note("passwords"); }
    bool ReadTaskCount() override { return Note("tasks"); }
    bool ReadEditBlockCount() override { return Note("count"); }
    // Only the first password goes into the label, so "write passwords pw" shows that the first
    // level's password reached the request.
    bool WritePasswords(const wire::Passwords& p) override { return Note("write passwords " + p[0]); }
    // Labelling by record number lets a test read off the order in which Save wrote records, e.g.
    // "write 102" then "write 105".
    bool WriteParameter(const CParameter& record) override { return Note("write " + std::to_string(record.m_number)); }
    // The brackets keep trailing blanks visible, so a test can check that the 16-character padded
    // texts reach the request unchanged.
    bool WriteIdentity(const std::string& serial, const std::string& contract) override
    {
        return Note("write id [" + serial + "][" + contract + "]");
    }
    bool WriteTaskLevels() override { return Note("write tasks"); }

    // Labels in call order. The fixture never clears them, so across several Run calls in one test
    // they pile up unless the test clears them itself.
    std::vector<std::string> made;
    // The result every request returns. False turns the Start of any operation that sends a
    // request into Failed, with FailureWParam 0.
    bool answer = true;

private:
    bool Note(const std::string& what)
    {
        made.push_back(what);
        return answer;
    }
};

// A copied reply frame: ACK, payload, check value.
kw::Message Reply(kw::UINT msg, std::vector<std::uint8_t> payload = {})
{
    // With no payload the message carries nothing, as the acknowledgements do. WM_TASKS_FETCHED is
    // framed even when its payload is empty.
    kw::Message m;
    m.msg = msg;
    // The frame is ACK, the payload bytes, then two bytes for the check value. For the payload {3,
    // 1, 5} that is six bytes, with the check value computed over the first four.
    if (!payload.empty() || msg == WM_TASKS_FETCHED) {
        m.payload.push_back(REPLY_ACK);
        m.payload.insert(m.payload.end(), payload.begin(), payload.end());
        // The two bytes are reserved first so AppendCrc can compute over everything before them
        // and write the value into the frame's last two bytes.
        m.payload.resize(m.payload.size() + 2);
        wire::AppendCrc(m.payload.data(), m.payload.size() - 2);
    }
    return m;
}

// Builds a block payload of kEditBlockPayload zero bytes, with entries starting kBlockSkip bytes
// in. Each entry is a big-endian number (2 bytes), then current, preset, high limit and low limit
// (4 bytes each), then the level at byte 18. Slots without an entry stay zero.
std::vector<std::uint8_t> EditBlock(const std::vector<EditBlockEntry>& entries)
{
    std::vector<std::uint8_t> p(wire::kEditBlockPayload, 0);
    std::uint8_t* at = p.data() + wire::kBlockSkip;
    for (const EditBlockEntry& e : entries) {
        wire::PutU16BE(at, e.number);
        wire::PutU32BE(at + 2, e.current);
        wire::PutU32BE(at + 6, e.preset);
        wire::PutU32BE(at + 10, e.highLimit);
        wire::PutU32BE(at + 14, e.lowLimit);
        at[18] = e.level;
        // Entries sit kEditEntrySize bytes apart. The fields fill bytes 0 to 18, so the size has
        // to leave room for them.
        at += wire::kEditEntrySize;
    }
    return p;
}

// Big-endian two-byte count: Count(3) gives {0, 3} and Count(0x0102) gives {1, 2}.
std::vector<std::uint8_t> Count(std::uint16_t n) { return {std::uint8_t(n >> 8), std::uint8_t(n)}; }

// Declaring requests, config, settings and editInfo before exchange means they are constructed
// before it, so the references it takes in its constructor refer to live objects.
class ExchangeTest : public ::testing::Test {
protected:
    // Six numeric records numbered 101 to 106 go into LIST_EDIT. Each has current value i (1 to
    // 6), high limit and factory maximum 100, and access level 1.
    ExchangeTest() : exchange(requests, config, settings, editInfo)
    {
        // Numeric records with limits 0 to 100: every value the tests set could be typed.
        for (int i = 1; i <= 6; ++i) {
            CParameter p;
            p.m_number = std::uint32_t(100 + i);
            p.m_typeFlags = PARAM_NUMERIC;
            p.SetRawValue(VE_HIGH_LIMIT, 100);
            p.SetRawValue(VE_FACTORY_MAX, 100);
            p.SetRawValue(VE_CURRENT, std::uint32_t(i));
            p.m_accessLevel = 1;
            config.m_parameters[LIST_EDIT].Add(p);
        }
        // At the top level Save holds nothing back.
        settings.m_currentLevel = 5;
    }
    // Chooses the operation, then starts it. The result is the state Start leaves: Running while a
    // reply is awaited, Done when there is nothing to send, Failed when a request is refused.
    ExchangeState Run(int op)
    {
        exchange.SetOperation(op);
        return exchange.Start();
    }
    // Indexing starts at 0, so Edit(1) is record 102 and Edit(4) is record 105.
    CParameter& Edit(int i) { return config.m_parameters[LIST_EDIT][i]; }

    RecordingRequests requests;
    CContractConfig config;
    CSettings settings;
    CEditInfoMap editInfo;
    CCommsExchange exchange;
};

TEST_F(ExchangeTest, FetchIdentityFillsTheContractConfiguration)
{
    // Starting the fetch sends exactly one identity request and then waits for its reply.
    ASSERT_EQ(Run(COMMS_OP_FETCH_ID), ExchangeState::Running);
    EXPECT_EQ(requests.made, std::vector<std::string>{"id"});
    ControllerIdentity id;
    // 65535 checks that the third software field keeps the full 16-bit range.
    id.SetSoftware(412, 3, 65535);
    id.SetSerialNumber("SN-77");
    id.SetContractId("KESTREL");
    id.contractId[10] = '\0';  // a zero byte ends a text early
    std::vector<std::uint8_t> payload(ControllerIdentity::kSize);
    id.Encode(payload.data());
    // The identity reply alone completes the operation.
    EXPECT_EQ(exchange.Handle(Reply(WM_ID_FETCHED, payload)), ExchangeState::Done);
    EXPECT_EQ(config.m_controllerVersion, 412);
    EXPECT_EQ(config.m_controllerIssue, 3);
    EXPECT_EQ(config.m_controllerChecksum, 65535);
    // The serial comes back blank-padded to 16 characters. The contract stops at the zero byte at
    // index 10, which gives "KESTREL" and three blanks.
    EXPECT_EQ(config.m_identity[ID_REPORTED_SERIAL], "SN-77           ");
    EXPECT_EQ(config.m_identity[ID_REPORTED_CONTRACT], "KESTREL   ");
}

TEST_F(ExchangeTest, FetchPasswordsAndTasks)
{
    ASSERT_EQ(Run(COMMS_OP_FETCH_PASSWORDS), ExchangeState::Running);
    // Five 20-byte fields: "one" and 17 blanks, 20 blanks, "three", two blanks and a tab and 12
    // blanks, 20 x's, then "five" and 16 blanks. Trailing blanks and the tab are trimmed; a full
    // field of x's is kept whole.
    std::string fields = std::string("one") + std::string(17, ' ') + std::string(20, ' ') + "three  \t" +
                         std::string(12, ' ') + std::string(20, 'x') + "five" + std::string(16, ' ');
    // The old value shows that a blank field overwrites a password with an empty one rather than
    // leaving the earlier one in place.
    settings.g_levelPasswords[1] = "old";
    EXPECT_EQ(exchange.Handle(Reply(WM_PASSWORDS_FETCHED, {fields.begin(), fields.end()})), ExchangeState::Done);
    EXPECT_EQ(settings.g_levelPasswords[0], "one");
    EXPECT_EQ(settings.g_levelPasswords[1], "");  // twenty blanks: no password
    EXPECT_EQ(settings.g_levelPasswords[2], "three");
    EXPECT_EQ(settings.g_levelPasswords[3], std::string(20, 'x'));
    EXPECT_EQ(settings.g_levelPasswords[4], "five");

    ASSERT_EQ(Run(COMMS_OP_FETCH_TASKS), ExchangeState::Running);
    // From these three bytes the exchange takes a task count of 3, with 3 as the first task level
    // and 5 as the third.
    EXPECT_EQ(exchange.Handle(Reply(WM_TASKS_FETCHED, {3, 1, 5})), ExchangeState::Done);
    EXPECT_EQ(settings.g_taskCount, 3);
    EXPECT_EQ(settings.g_taskLevels[0], 3);
    EXPECT_EQ(settings.g_taskLevels[2], 5);
}

TEST_F(ExchangeTest, FetchParametersReadsEveryBlockAndNothingOlder)
{
    // A stale entry from before the fetch. The assertion at the end shows the fetch removes it.
    editInfo.SetAt(999, EditInfo{});
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    // The fetch first asks only for the count. Blocks are expected only once that count has
    // arrived.
    EXPECT_EQ(requests.made, std::vector<std::string>{"count"});
    // A block of an earlier read that arrives before this read's count is not ours.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{7, 1, 2, 3, 4, 1}}))), ExchangeState::Running);
    // A count of 3 means three blocks; the exchange stays Running until the third one arrives.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_INFO, Count(3))), ExchangeState::Running);
    // The first block carries 101 and 102. 101 has high 90, low 5 and level 9, which the asserts
    // below check.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{101, 10, 20, 90, 5, 9}, {102, 1, 1, 1, 1, 2}}))),
              ExchangeState::Running);
    // An entry whose number and four values are zero ends the block whatever its level, so 103
    // after it is skipped.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{0, 0, 0, 0, 0, 4}, {103, 1, 1, 1, 1, 1}}))),
              ExchangeState::Running);
    // Third block of three: the operation ends here. Number 0 with current value 5 is a real
    // entry.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{0, 5, 0, 0, 0, 1}}))), ExchangeState::Done);
    // The stale block that arrived before the count is not counted among the three.
    EXPECT_EQ(exchange.BlocksReceived(), 3);

    EXPECT_EQ(editInfo.GetCount(), 3);  // 101, 102 and 0; the old 999 and the late 7 are gone
    const EditInfo* e = editInfo.Find(101);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value[VE_LOW_LIMIT], 5u);    // wire order high, low; stored low, high
    EXPECT_EQ(e->value[VE_HIGH_LIMIT], 90u);
    EXPECT_EQ(e->accessLevel, 5);             // 9 capped
    EXPECT_NE(editInfo.Find(0), nullptr);     // number 0 with a value is an entry
    EXPECT_EQ(editInfo.Find(103), nullptr);   // after the all-zero entry: not read
}

TEST_F(ExchangeTest, FetchParametersWithCountZeroEndsOnTheOneBlock)
{
    // Even a count of zero waits for one block before the operation is done.
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    exchange.Handle(Reply(WM_EDIT_INFO, Count(0)));
    // An all-zero block adds nothing, so the map ends up empty.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({}))), ExchangeState::Done);
    EXPECT_TRUE(editInfo.IsEmpty());
}

TEST_F(ExchangeTest, SetParametersWritesMarkedRecordsOneAtATime)
{
    // 102 has a changed preset. 105 is selected for an access change, and only 105 has a
    // controller entry.
    Edit(1).m_changeMark[VE_PRESET] = MARK_CHANGED;
    Edit(4).m_changeMark[kAccessMark] = MARK_SELECTED;
    Edit(4).m_accessLevel = 3;
    editInfo.SetAt(105, EditInfo{});
    ASSERT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Running);
    // Save writes one marked record and then waits for its acknowledgement before writing the
    // next.
    EXPECT_EQ(requests.made, std::vector<std::string>{"write 102"});
    EXPECT_FALSE(exchange.Cancel());  // a save cannot be cancelled
    // The acknowledgement clears the marks of the record just written and sends the next marked
    // one.
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Running);
    EXPECT_EQ(requests.made, (std::vector<std::string>{"write 102", "write 105"}));
    EXPECT_EQ(Edit(1).m_changeMark[VE_PRESET], MARK_NONE);
    // The second acknowledgement, for 105, finishes the walk.
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Done);
    EXPECT_EQ(Edit(4).m_changeMark[kAccessMark], MARK_NONE);
    // After 105 is written, its existing entry takes the record's values, including level 3.
    EXPECT_EQ(editInfo.Find(105)->accessLevel, 3);  // the controller now holds the record's values
    EXPECT_EQ(editInfo.Find(102), nullptr);          // no entry: none made
    // An acknowledgement nobody waits for changes nothing.
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Done);
    EXPECT_EQ(requests.made.size(), 2u);
}

TEST_F(ExchangeTest, SetParametersWithNothingMarkedEndsAtOnce)
{
    EXPECT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Done);
    EXPECT_TRUE(requests.made.empty());
}

TEST_F(ExchangeTest, SetIdentityAndWrites)
{
    config.m_identity[ID_SERIAL_TO_WRITE] = "ABC" + std::string(13, ' ');
    config.m_identity[ID_CONTRACT_TO_WRITE] = "K1" + std::string(14, ' ');
    ASSERT_EQ(Run(COMMS_OP_SET_ID), ExchangeState::Running);
    EXPECT_EQ(requests.made.back(), "write id [ABC             ][K1              ]");
    // Confirmation stays false until the controller acknowledges the identity write.
    EXPECT_FALSE(exchange.ConfirmIdSet());
    EXPECT_EQ(exchange.Handle(Reply(WM_ID_SET_ACK)), ExchangeState::Done);
    EXPECT_TRUE(exchange.ConfirmIdSet());
    // Once acknowledged, the reported serial is set to what was written.
    EXPECT_EQ(config.m_identity[ID_REPORTED_SERIAL], config.m_identity[ID_SERIAL_TO_WRITE]);

    settings.g_levelPasswords[0] = "pw";
    ASSERT_EQ(Run(COMMS_OP_CHANGE_PASSWORDS), ExchangeState::Running);
    EXPECT_EQ(requests.made.back(), "write passwords pw");
    EXPECT_EQ(exchange.Handle(Reply(WM_PASSWORDS_SET)), ExchangeState::Done);

    ASSERT_EQ(Run(COMMS_OP_SET_TASKS), ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_TASKS_SET)), ExchangeState::Done);
}

TEST_F(ExchangeTest, RepliesOfOtherOperationsAreIgnored)
{
    // Every reply kind an operation might see. Each operation below must ignore all but its own.
    const kw::UINT replies[] = {WM_ID_FETCHED, WM_PASSWORDS_FETCHED, WM_TASKS_FETCHED, WM_EDIT_INFO,
                                WM_EDIT_BLOCK, WM_PASSWORDS_SET, WM_PARAM_SET_ACK, WM_ID_SET_ACK, WM_TASKS_SET};
    // own lists the replies that would move the operation on, so the inner loop skips them.
    struct Case { int op; std::vector<kw::UINT> own; };
    const Case cases[] = {
        {COMMS_OP_FETCH_ID, {WM_ID_FETCHED}},
        {COMMS_OP_FETCH_PASSWORDS, {WM_PASSWORDS_FETCHED}},
        {COMMS_OP_FETCH_TASKS, {WM_TASKS_FETCHED}},
        {COMMS_OP_FETCH_PARAMETERS, {WM_EDIT_INFO}},  // and its blocks once the count came
        {COMMS_OP_CHANGE_PASSWORDS, {WM_PASSWORDS_SET}},
        {COMMS_OP_SET_ID, {WM_ID_SET_ACK}},
        {COMMS_OP_SET_TASKS, {WM_TASKS_SET}},
    };
    for (const Case& c : cases) {
        // Run restarts the exchange for each operation, so each case begins from a fresh start.
        ASSERT_EQ(Run(c.op), ExchangeState::Running);
        for (kw::UINT msg : replies) {
            if (std::find(c.own.begin(), c.own.end(), msg) != c.own.end()) continue;
            // A payload in block shape is given to every message, so nothing is ignored just for
            // being empty. For the parameter fetch, WM_EDIT_BLOCK arrives before any count and so
            // is ignored.
            EXPECT_EQ(exchange.Handle(Reply(msg, EditBlock({}))), ExchangeState::Running)
                << "operation " << c.op << " message " << std::hex << msg;
        }
    }
}

TEST_F(ExchangeTest, FailureAndCancel)
{
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    // A failure report carries the failed request's code in wParam, and FailureWParam returns it.
    kw::Message failed = Reply(WM_COMMS_FAILED);
    failed.wParam = REQ_READ_EDIT_BLOCK;
    EXPECT_EQ(exchange.Handle(failed), ExchangeState::Failed);
    EXPECT_EQ(exchange.FailureWParam(), kw::WPARAM(REQ_READ_EDIT_BLOCK));
    // A failure is not a cancellation; the two states are kept apart.
    EXPECT_FALSE(exchange.Cancelled());

    // Cancel during the block reads ends at once; later blocks change nothing.
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    // The count has arrived, so the exchange is now reading blocks when Cancel is called.
    exchange.Handle(Reply(WM_EDIT_INFO, Count(2)));
    // Cancel returns true here, while during a save it returns false and the save carries on.
    EXPECT_TRUE(exchange.Cancel());
    EXPECT_EQ(exchange.State(), ExchangeState::Cancelled);
    EXPECT_TRUE(exchange.Cancelled());
    // A block that arrives after cancelling is dropped, so editInfo stays empty.
    exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{101, 1, 1, 1, 1, 1}})));
    EXPECT_TRUE(editInfo.IsEmpty());

    // A request the link refuses (its mutex busy) is a failure with wParam 0.
    requests.answer = false;
    // The refused request has no failure report behind it, so FailureWParam is 0.
    EXPECT_EQ(Run(COMMS_OP_FETCH_ID), ExchangeState::Failed);
    EXPECT_EQ(exchange.FailureWParam(), 0u);
    // Marking the first element of 101 gives Save something to write, so its refused write request
    // makes it fail too.
    Edit(0).m_changeMark[0] = MARK_CHANGED;
    EXPECT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Failed);
}

// Save writes a record only when the operator could have set by hand what the
// write changes, judged against what the controller last reported for it.
TEST(SaveRefusal, JudgedAgainstTheControllersReport)
{
    // Each case builds a record, optionally a controller report of it, and an operator, then asks
    // SaveRefusal whether the write is refused.
    struct Case {
        const char* name;
        int operatorLevel;
        // When this is set, the report holds the record's own values with this level, so only the
        // case's level and element changes differ from it.
        std::optional<std::uint8_t> reportedLevel;  // none: the controller did not report it
        int recordLevel;
        int changedElement;  // -1: the values are the controller's
        std::uint32_t flags;
        // Only one task level is set per case. With -1, every task stays at its default level.
        std::pair<int, int> task;  // a task and its level (-1: every task at 0)
        bool refused;
    };
    const Case cases[] = {
        {"values and level as reported", 1, 3, 3, -1, 0, {-1, 0}, false},
        {"value changed at the reported level", 3, 3, 3, VE_CURRENT, 0, {-1, 0}, false},
        {"value changed above the operator", 1, 3, 3, VE_CURRENT, 0, {-1, 0}, true},
        {"file's level lowered below the reported", 1, 3, 0, -1, 0, {-1, 0}, true},
        {"level lowered by an operator who holds it", 3, 3, 1, -1, 0, {-1, 0}, false},
        {"level raised above the operator's own", 3, 2, 4, -1, 0, {-1, 0}, true},
        {"level changed without the value-edit task", 3, 2, 1, -1, 0, {TaskEditValue, 4}, true},
        {"preset changed without the preset task", 3, 0, 0, VE_PRESET, 0, {TaskEditPreset, 4}, true},
        {"preset as reported without the preset task", 3, 0, 0, VE_CURRENT, 0, {TaskEditPreset, 4}, false},
        {"limit changed with the limits task", 3, 0, 0, VE_HIGH_LIMIT, 0, {TaskEditLimits, 3}, false},
        {"low limit changed without the limits task", 3, 0, 0, VE_LOW_LIMIT, 0, {TaskEditLimits, 4}, true},
        {"critical record without the critical task", 3, 0, 0, VE_CURRENT, PARAM_CRITICAL, {TaskEditCritical, 4}, true},
        {"run-time record without the run-time task", 3, 0, 0, VE_PRESET, PARAM_RUN, {TaskEditRunTime, 4}, true},
        {"not reported, operator below 5", 4, std::nullopt, 0, -1, 0, {-1, 0}, true},
        {"not reported, operator at 5", 5, std::nullopt, 5, -1, 0, {-1, 0}, false},
    };
    // For example, "value changed above the operator": report level 3, operator level 1, current
    // set to 7, so the result is refused. The same change by an operator at level 3 passes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParameter record;
        record.m_number = 42;
        record.m_typeFlags = PARAM_NUMERIC | c.flags;
        // Each element gets a distinct value 10 * (e + 1), so setting any of them to 7 is a real
        // change.
        for (int e = VE_CURRENT; e <= VE_HIGH_LIMIT; ++e) record.SetRawValue(e, std::uint32_t(10 * (e + 1)));
        CEditInfoMap editInfo;
        if (c.reportedLevel) {
            // The report is taken before the level and element changes, so it holds the values the
            // controller last gave.
            EditInfo reported = record.GetEditInfo();
            reported.accessLevel = *c.reportedLevel;
            editInfo.SetAt(record.m_number, reported);
        }
        record.m_accessLevel = c.recordLevel;
        if (c.changedElement >= 0) record.SetRawValue(c.changedElement, 7);
        CSettings settings;
        settings.m_currentLevel = c.operatorLevel;
        if (c.task.first >= 0) settings.g_taskLevels[c.task.first] = std::uint8_t(c.task.second);
        // SaveRefusal returns null when the write is allowed, and non-null when it is refused.
        EXPECT_EQ(SaveRefusal(record, editInfo, settings) != nullptr, c.refused);
    }
}

// Save writes values that differ from the controller's report only when typing
// could have given them; what the controller reported passes, out of range or not.
TEST(ValueRefusal, ChangedValuesMustBeTypable)
{
    // Unsigned, limits 10 to 60 within the factory range 0 to 100, default 30.
    CParameter unsignedRecord;
    // By element index the values are 30, 30, 10, 60, 30, 0 and 100, read as in the comment above.
    unsignedRecord.m_number = 8;
    unsignedRecord.m_typeFlags = PARAM_NUMERIC;
    const std::uint32_t unsignedValues[7] = {30, 30, 10, 60, 30, 0, 100};
    for (int e = 0; e < 7; ++e) unsignedRecord.SetRawValue(e, unsignedValues[e]);
    // Signed, limits -50 to 50, factory range -100 to 100, default -10.
    CParameter signedRecord = unsignedRecord;
    // With m_signed set, the same raw bits are read as two's complement, so std::uint32_t(-10)
    // counts as -10.
    signedRecord.m_signed = 1;
    const std::int32_t signedValues[7] = {-10, -10, -50, 50, -10, -100, 100};
    for (int e = 0; e < 7; ++e) signedRecord.SetRawValue(e, std::uint32_t(signedValues[e]));
    // Three states 0, 1 and 5, limits 0 to 2 as the contract gives them.
    CParameter stateRecord;
    stateRecord.m_number = 18;
    stateRecord.m_typeFlags = PARAM_STATE;
    stateRecord.m_decimals = 3;
    // Only 0, 1 and 5 are states. A state value has to be in this list, and the limits do not
    // bound it.
    stateRecord.m_stateMap = std::make_shared<CStateMap>();
    for (std::uint32_t v : {0u, 1u, 5u}) stateRecord.m_stateMap->SetAt(v, "state " + std::to_string(v));
    // The first four elements are 0, except the high limit, which is 2.
    for (int e = 0; e < 4; ++e) stateRecord.SetRawValue(e, e == VE_HIGH_LIMIT ? 2 : 0);
    // Value 20, preset 40 and default 30 apart: a limit is bounded by the outermost of the three.
    CParameter spreadRecord = unsignedRecord;
    // The report for this record holds value 20 and preset 40. With default 30, the low limit may
    // not exceed 20 and the high limit may not drop below 40.
    spreadRecord.SetRawValue(VE_FACTORY_DEFAULT, 30);
    // Unsigned over the whole 32 bits: values above 2^31 are large, not negative.
    CParameter wideRecord = unsignedRecord;
    // A factory maximum of 4294967295 lets the wide case check values above 2^31 without treating
    // them as negative.
    wideRecord.SetRawValue(VE_FACTORY_MAX, 4294967295u);

    struct Case {
        const char* name;
        // A reference to one of the records above, which live for the whole test. Each case copies
        // it before changing anything.
        const CParameter& base;
        std::optional<std::array<std::uint32_t, 4>> reported;  // none: not reported
        int element;                                            // changed before the check; -1 none
        std::uint32_t value;
        // Marks the changed element as shown blank. A blank that hides a changed value is refused;
        // a blank over the reported value passes.
        bool noValue;
        bool refused;
    };
    using R = std::array<std::uint32_t, 4>;
    // Reported current, preset, low and high, in that order. For example, outOfRange reports
    // current 5000, above the high limit of 60.
    const R asHeld{30, 30, 10, 60};
    const R outOfRange{5000, 30, 10, 60};
    const R signedHeld{std::uint32_t(-10), std::uint32_t(-10), std::uint32_t(-50), 50};
    const R stateHeld{0, 0, 0, 2};
    const R spreadHeld{20, 40, 10, 60};
    // A high limit of 4000000000 lets 3000000000 fall inside the limits as an unsigned value.
    const R wideHeld{30, 30, 10, 4000000000u};
    const Case cases[] = {
        {"unchanged", unsignedRecord, asHeld, -1, 0, false, false},
        {"not reported, the contract's values", unsignedRecord, std::nullopt, -1, 0, false, false},
        {"value at the high limit", unsignedRecord, asHeld, VE_CURRENT, 60, false, false},
        {"value one above the high limit", unsignedRecord, asHeld, VE_CURRENT, 61, false, true},
        {"preset one below the low limit", unsignedRecord, asHeld, VE_PRESET, 9, false, true},
        {"unsigned value below zero", unsignedRecord, asHeld, VE_CURRENT, 0xFFFFFF9Cu, false, true},
        {"out-of-range value as the controller reported it", unsignedRecord, outOfRange, VE_CURRENT, 5000, false,
         false},
        {"low limit down to the factory minimum", unsignedRecord, asHeld, VE_LOW_LIMIT, 0, false, false},
        {"low limit above the current value", unsignedRecord, asHeld, VE_LOW_LIMIT, 31, false, true},
        {"high limit up to the factory maximum", unsignedRecord, asHeld, VE_HIGH_LIMIT, 100, false, false},
        {"high limit past the factory maximum", unsignedRecord, asHeld, VE_HIGH_LIMIT, 101, false, true},
        {"high limit below the current value", unsignedRecord, asHeld, VE_HIGH_LIMIT, 29, false, true},
        {"changed value shown blank", unsignedRecord, asHeld, VE_CURRENT, 45, true, true},
        {"reported value shown blank", unsignedRecord, asHeld, VE_CURRENT, 30, true, false},
        {"signed value below zero within the limits", signedRecord, signedHeld, VE_CURRENT, std::uint32_t(-50),
         false, false},
        {"signed value below the low limit", signedRecord, signedHeld, VE_CURRENT, std::uint32_t(-51), false, true},
        {"signed low limit past the factory minimum", signedRecord, signedHeld, VE_LOW_LIMIT,
         std::uint32_t(-101), false, true},
        {"a state of the list beyond the limits", stateRecord, stateHeld, VE_CURRENT, 5, false, false},
        {"no state of the list", stateRecord, stateHeld, VE_PRESET, 2, false, true},
        {"state record's high limit changed", stateRecord, stateHeld, VE_HIGH_LIMIT, 5, false, true},
        {"state record not reported, the contract's limits", stateRecord, std::nullopt, -1, 0, false, false},
        {"low limit above the value, below the default", spreadRecord, spreadHeld, VE_LOW_LIMIT, 25, false, true},
        {"low limit up to the value", spreadRecord, spreadHeld, VE_LOW_LIMIT, 20, false, false},
        {"high limit below the preset, above the default", spreadRecord, spreadHeld, VE_HIGH_LIMIT, 35, false,
         true},
        {"high limit down to the preset", spreadRecord, spreadHeld, VE_HIGH_LIMIT, 40, false, false},
        {"unsigned value above 2^31 within the limits", wideRecord, wideHeld, VE_CURRENT, 3000000000u, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CParameter record = c.base;
        CEditInfoMap editInfo;
        // The record takes the reported values too, so before the case's change it matches the
        // report exactly.
        if (c.reported) {
            EditInfo reported;
            for (int e = 0; e < 4; ++e) reported.value[e] = (*c.reported)[e];
            editInfo.SetAt(record.m_number, reported);
            for (int e = 0; e < 4; ++e) record.SetRawValue(e, (*c.reported)[e]);
        }
        if (c.element >= 0) {
            // For example, "low limit above the current value" sets the low limit to 31 over a
            // current value of 30, so the value is refused.
            record.SetRawValue(c.element, c.value);
            record.m_noValue[c.element] = c.noValue;
        }
        EXPECT_EQ(ValueRefusal(record, editInfo) != nullptr, c.refused);
    }
}

// The walk of Save passes over the records it may not write: they keep their
// marks and are counted; the others are written.
TEST_F(ExchangeTest, SetParametersHoldsBackWhatTheOperatorMayNotChange)
{
    // Operator level 1 against report levels 1 and 2: only 101 to 103 may be written.
    settings.m_currentLevel = 1;
    for (int i = 0; i < 6; ++i) {
        EditInfo reported = Edit(i).GetEditInfo();
        reported.accessLevel = i < 3 ? 1 : 2;  // 101 to 103 at level 1, 104 to 106 at level 2
        editInfo.SetAt(Edit(i).m_number, reported);
        Edit(i).m_changeMark[VE_CURRENT] = MARK_CHANGED;
        // 99 is below the high limit of 100, so the value could have been typed and only the level
        // decides.
        Edit(i).SetRawValue(VE_CURRENT, 99);
    }
    ASSERT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Running);
    // Start wrote 101; each acknowledgement writes the next permitted record, 102 and then 103.
    exchange.Handle(Reply(WM_PARAM_SET_ACK));
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Done);
    EXPECT_EQ(requests.made, (std::vector<std::string>{"write 101", "write 102", "write 103"}));
    // 104 to 106 were passed over. They keep their marks and are counted as held back.
    EXPECT_EQ(exchange.HeldBack(), 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Edit(i).m_changeMark[VE_CURRENT], i < 3 ? MARK_NONE : MARK_CHANGED) << i;

    // Nothing the operator may write: done at once, all counted.
    settings.m_currentLevel = 0;
    for (int i = 0; i < 3; ++i) {
        Edit(i).m_changeMark[VE_CURRENT] = MARK_CHANGED;
        Edit(i).SetRawValue(VE_CURRENT, 55);
    }
    // At level 0 all six records are refused, so nothing is sent and Start returns Done at once.
    EXPECT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Done);
    // The count covers this run only: all six records, not the three from before plus six.
    EXPECT_EQ(exchange.HeldBack(), 6);
    EXPECT_EQ(requests.made.size(), 3u);

    // At the top level, a value the operator could not have typed is still held back.
    settings.m_currentLevel = 5;
    requests.made.clear();
    // All six are marked again. 104 (Edit(3)) now holds 101, above its high limit of 100.
    Edit(3).SetRawValue(VE_CURRENT, 101);  // above the high limit of 100
    ASSERT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Running);
    // Start wrote 101. Four acknowledgements write 102, 103, 105 and 106, and the fifth ends the
    // walk.
    for (int i = 0; i < 4; ++i) exchange.Handle(Reply(WM_PARAM_SET_ACK));
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Done);
    EXPECT_EQ(requests.made, (std::vector<std::string>{"write 101", "write 102", "write 103", "write 105", "write 106"}));
    EXPECT_EQ(exchange.HeldBack(), 1);
    EXPECT_EQ(Edit(3).m_changeMark[VE_CURRENT], MARK_CHANGED);
}

// A request answered with an unknown status refuses an operator's exchange and
// keeps the link; during the connect exchanges it is a failure as before.
TEST_F(ExchangeTest, UnknownStatusRefusesTheOperatorsExchangesOnly)
{
    // A marked record makes the parameter save start Running like the other operations.
    Edit(0).m_changeMark[VE_CURRENT] = MARK_CHANGED;
    // Every operation code is tried in turn, from 0 up to kCommsOperations.
    for (int op = 0; op < kCommsOperations; ++op) {
        SCOPED_TRACE(op);
        ASSERT_EQ(Run(op), ExchangeState::Running);
        kw::Message unknown = Reply(WM_COMMS_FAILED);
        unknown.wParam = 4;
        unknown.lParam = COMMS_FAILED_UNKNOWN_STATUS;
        // Operator exchanges are told apart by their code being at least
        // COMMS_OP_CHANGE_PASSWORDS, so this relies on the order of the operation numbers.
        const bool operators = op >= COMMS_OP_CHANGE_PASSWORDS;
        EXPECT_EQ(exchange.Handle(unknown), operators ? ExchangeState::Refused : ExchangeState::Failed);
        EXPECT_FALSE(exchange.Cancelled());
        // A failure of the link itself fails them all.
        ASSERT_EQ(Run(op), ExchangeState::Running);
        // With lParam 0 the report is a failure of the link itself, not an unknown status.
        unknown.lParam = 0;
        EXPECT_EQ(exchange.Handle(unknown), ExchangeState::Failed);
    }
    // Neither the refusal nor the failure clears the record's mark, so it is still there to be
    // written later.
    EXPECT_EQ(Edit(0).m_changeMark[VE_CURRENT], MARK_CHANGED);
}

} // namespace
