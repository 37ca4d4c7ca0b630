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
#include <string>
#include <vector>

namespace {

class RecordingRequests final : public ExchangeRequests {
public:
    bool ReadIdentity() override { return Note("id"); }
    bool ReadPasswords() override { return Note("passwords"); }
    bool ReadTaskCount() override { return Note("tasks"); }
    bool ReadEditBlockCount() override { return Note("count"); }
    bool WritePasswords(const wire::Passwords& p) override { return Note("write passwords " + p[0]); }
    bool WriteParameter(const CParameter& record) override { return Note("write " + std::to_string(record.m_number)); }
    bool WriteIdentity(const std::string& serial, const std::string& contract) override
    {
        return Note("write id [" + serial + "][" + contract + "]");
    }
    bool WriteTaskLevels() override { return Note("write tasks"); }

    std::vector<std::string> made;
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
    kw::Message m;
    m.msg = msg;
    if (!payload.empty() || msg == WM_TASKS_FETCHED) {
        m.payload.push_back(REPLY_ACK);
        m.payload.insert(m.payload.end(), payload.begin(), payload.end());
        m.payload.resize(m.payload.size() + 2);
        wire::AppendCrc(m.payload.data(), m.payload.size() - 2);
    }
    return m;
}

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
        at += wire::kEditEntrySize;
    }
    return p;
}

std::vector<std::uint8_t> Count(std::uint16_t n) { return {std::uint8_t(n >> 8), std::uint8_t(n)}; }

class ExchangeTest : public ::testing::Test {
protected:
    ExchangeTest() : exchange(requests, config, settings, editInfo)
    {
        for (int i = 1; i <= 6; ++i) {
            CParameter p;
            p.m_number = std::uint32_t(100 + i);
            p.SetRawValue(VE_CURRENT, std::uint32_t(i));
            p.m_accessLevel = 1;
            config.m_parameters[LIST_EDIT].Add(p);
        }
    }
    ExchangeState Run(int op)
    {
        exchange.SetOperation(op);
        return exchange.Start();
    }
    CParameter& Edit(int i) { return config.m_parameters[LIST_EDIT][i]; }

    RecordingRequests requests;
    CContractConfig config;
    CSettings settings;
    CEditInfoMap editInfo;
    CCommsExchange exchange;
};

TEST_F(ExchangeTest, FetchIdentityFillsTheContractConfiguration)
{
    ASSERT_EQ(Run(COMMS_OP_FETCH_ID), ExchangeState::Running);
    EXPECT_EQ(requests.made, std::vector<std::string>{"id"});
    ControllerIdentity id;
    id.SetSoftware(412, 3, 65535);
    id.SetSerialNumber("SN-77");
    id.SetContractId("KESTREL");
    id.contractId[10] = '\0';  // a zero byte ends a text early
    std::vector<std::uint8_t> payload(ControllerIdentity::kSize);
    id.Encode(payload.data());
    EXPECT_EQ(exchange.Handle(Reply(WM_ID_FETCHED, payload)), ExchangeState::Done);
    EXPECT_EQ(config.m_controllerVersion, 412);
    EXPECT_EQ(config.m_controllerIssue, 3);
    EXPECT_EQ(config.m_controllerChecksum, 65535);
    EXPECT_EQ(config.m_identity[ID_REPORTED_SERIAL], "SN-77           ");
    EXPECT_EQ(config.m_identity[ID_REPORTED_CONTRACT], "KESTREL   ");
}

TEST_F(ExchangeTest, FetchPasswordsAndTasks)
{
    ASSERT_EQ(Run(COMMS_OP_FETCH_PASSWORDS), ExchangeState::Running);
    std::string fields = std::string("one") + std::string(17, ' ') + std::string(20, ' ') + "three  \t" +
                         std::string(12, ' ') + std::string(20, 'x') + "five" + std::string(16, ' ');
    settings.g_levelPasswords[1] = "old";
    EXPECT_EQ(exchange.Handle(Reply(WM_PASSWORDS_FETCHED, {fields.begin(), fields.end()})), ExchangeState::Done);
    EXPECT_EQ(settings.g_levelPasswords[0], "one");
    EXPECT_EQ(settings.g_levelPasswords[1], "");  // twenty blanks: no password
    EXPECT_EQ(settings.g_levelPasswords[2], "three");
    EXPECT_EQ(settings.g_levelPasswords[3], std::string(20, 'x'));
    EXPECT_EQ(settings.g_levelPasswords[4], "five");

    ASSERT_EQ(Run(COMMS_OP_FETCH_TASKS), ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_TASKS_FETCHED, {3, 1, 5})), ExchangeState::Done);
    EXPECT_EQ(settings.g_taskCount, 3);
    EXPECT_EQ(settings.g_taskLevels[0], 3);
    EXPECT_EQ(settings.g_taskLevels[2], 5);
}

TEST_F(ExchangeTest, FetchParametersReadsEveryBlockAndNothingOlder)
{
    editInfo.SetAt(999, EditInfo{});
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    EXPECT_EQ(requests.made, std::vector<std::string>{"count"});
    // A block of an earlier read that arrives before this read's count is not ours.
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{7, 1, 2, 3, 4, 1}}))), ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_INFO, Count(3))), ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{101, 10, 20, 90, 5, 9}, {102, 1, 1, 1, 1, 2}}))),
              ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{0, 0, 0, 0, 0, 4}, {103, 1, 1, 1, 1, 1}}))),
              ExchangeState::Running);
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{0, 5, 0, 0, 0, 1}}))), ExchangeState::Done);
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
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    exchange.Handle(Reply(WM_EDIT_INFO, Count(0)));
    EXPECT_EQ(exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({}))), ExchangeState::Done);
    EXPECT_TRUE(editInfo.IsEmpty());
}

TEST_F(ExchangeTest, SetParametersWritesMarkedRecordsOneAtATime)
{
    Edit(1).m_changeMark[VE_PRESET] = MARK_CHANGED;
    Edit(4).m_changeMark[kAccessMark] = MARK_SELECTED;
    Edit(4).m_accessLevel = 3;
    editInfo.SetAt(105, EditInfo{});
    ASSERT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Running);
    EXPECT_EQ(requests.made, std::vector<std::string>{"write 102"});
    EXPECT_FALSE(exchange.Cancel());  // a save cannot be cancelled
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Running);
    EXPECT_EQ(requests.made, (std::vector<std::string>{"write 102", "write 105"}));
    EXPECT_EQ(Edit(1).m_changeMark[VE_PRESET], MARK_NONE);
    EXPECT_EQ(exchange.Handle(Reply(WM_PARAM_SET_ACK)), ExchangeState::Done);
    EXPECT_EQ(Edit(4).m_changeMark[kAccessMark], MARK_NONE);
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
    EXPECT_FALSE(exchange.ConfirmIdSet());
    EXPECT_EQ(exchange.Handle(Reply(WM_ID_SET_ACK)), ExchangeState::Done);
    EXPECT_TRUE(exchange.ConfirmIdSet());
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
    const kw::UINT replies[] = {WM_ID_FETCHED, WM_PASSWORDS_FETCHED, WM_TASKS_FETCHED, WM_EDIT_INFO,
                                WM_EDIT_BLOCK, WM_PASSWORDS_SET, WM_PARAM_SET_ACK, WM_ID_SET_ACK, WM_TASKS_SET};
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
        ASSERT_EQ(Run(c.op), ExchangeState::Running);
        for (kw::UINT msg : replies) {
            if (std::find(c.own.begin(), c.own.end(), msg) != c.own.end()) continue;
            EXPECT_EQ(exchange.Handle(Reply(msg, EditBlock({}))), ExchangeState::Running)
                << "operation " << c.op << " message " << std::hex << msg;
        }
    }
}

TEST_F(ExchangeTest, FailureAndCancel)
{
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    kw::Message failed = Reply(WM_COMMS_FAILED);
    failed.wParam = REQ_READ_EDIT_BLOCK;
    EXPECT_EQ(exchange.Handle(failed), ExchangeState::Failed);
    EXPECT_EQ(exchange.FailureWParam(), kw::WPARAM(REQ_READ_EDIT_BLOCK));
    EXPECT_FALSE(exchange.Cancelled());

    // Cancel during the block reads ends at once; later blocks change nothing.
    ASSERT_EQ(Run(COMMS_OP_FETCH_PARAMETERS), ExchangeState::Running);
    exchange.Handle(Reply(WM_EDIT_INFO, Count(2)));
    EXPECT_TRUE(exchange.Cancel());
    EXPECT_EQ(exchange.State(), ExchangeState::Cancelled);
    EXPECT_TRUE(exchange.Cancelled());
    exchange.Handle(Reply(WM_EDIT_BLOCK, EditBlock({{101, 1, 1, 1, 1, 1}})));
    EXPECT_TRUE(editInfo.IsEmpty());

    // A request the link refuses (its mutex busy) is a failure with wParam 0.
    requests.answer = false;
    EXPECT_EQ(Run(COMMS_OP_FETCH_ID), ExchangeState::Failed);
    EXPECT_EQ(exchange.FailureWParam(), 0u);
    Edit(0).m_changeMark[0] = MARK_CHANGED;
    EXPECT_EQ(Run(COMMS_OP_SET_PARAMETERS), ExchangeState::Failed);
}

} // namespace
