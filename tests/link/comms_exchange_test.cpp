// Requests as the engine frames them, and what their replies post.
#include "tests/link/comms_test_support.h"
#include "tests/link/comms_probe.h"

#include "app/link/exchange_logic.h"
#include "app/model/contract_config.h"
#include "app/model/edit_info.h"
#include "app/model/parameter.h"
#include "app/model/settings.h"

#include <cstdlib>
#include <thread>

namespace linktest {
namespace {

Bytes Spaces(std::size_t n) { return Bytes(n, ' '); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class CommsExchangeTest : public ::testing::Test {
protected:
    kw::RecordingPoster poster;
};

TEST_F(CommsExchangeTest, RequestsWhileNotConnectedAreDroppedAndSucceed)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    EXPECT_TRUE(rig.comms.ReadIdentity());
    EXPECT_TRUE(rig.comms.ReadPasswords());
    EXPECT_TRUE(rig.comms.SignOff());
    EXPECT_EQ(CCommsProbe(rig.comms).QueueSize(), 0u);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(rig.Sent().empty());
    EXPECT_EQ(rig.comms.GetFlags(), std::uint32_t(LINK_PORT_OPEN));
}

// "COM n" resolves through the port map; the environment points it at the
// simulator's pseudo-terminal.
TEST_F(CommsExchangeTest, OpensComPortThroughThePortMap)
{
    LinkRig rig(poster);
    std::string error;
    ASSERT_TRUE(rig.sim.OpenPty(&error)) << error;
    ASSERT_TRUE(rig.sim.Start());
    ASSERT_EQ(::setenv("KW_COM9", rig.sim.SlavePath().c_str(), 1), 0);
    const bool opened = rig.comms.Open(9, 19200, 60, 60);
    ::unsetenv("KW_COM9");
    ASSERT_TRUE(opened);
    EXPECT_EQ(rig.comms.PortNumber(), 9);
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(rig.comms.ReadIdentity());
    EXPECT_TRUE(rig.WaitPosted(WM_ID_FETCHED, 1, 3s));
}

// Every request operation, byte for byte as the controller receives it, and the
// message its reply posts (receiver and copy size).
TEST_F(CommsExchangeTest, FrameTableAndReplyMessages)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED | LINK_ONLINE));

    CParameter signedRecord;
    signedRecord.m_number = 13;
    signedRecord.m_signed = 1;
    signedRecord.m_typeFlags = PARAM_NUMERIC;
    signedRecord.m_rawSigned[VE_CURRENT] = -10;
    signedRecord.m_rawSigned[VE_PRESET] = 0;
    signedRecord.m_rawSigned[VE_LOW_LIMIT] = -50;
    signedRecord.m_rawSigned[VE_HIGH_LIMIT] = 50;
    signedRecord.m_accessLevel = 3;

    enum Receiver { Main, Reply, Banner };
    struct Row {
        const char* name;
        std::function<bool()> op;
        Bytes frame;
        kw::UINT msg;
        Receiver to;
        std::size_t copy;  // payload size, 0 for none
    };
    CComms& c = rig.comms;
    const Row rows[] = {
        {"read identity", [&] { return c.ReadIdentity(); }, B({0x05, 0x00, 0x05}), WM_ID_FETCHED, Reply, 40},
        {"read parameter 16",
         [&] { c.AddPollParameter(16); return c.DropQueuedParameterReads(); },
         B({0x01, 0x00, 0x10, 0x10, 0x31}), WM_PARAM_VALUE, Main, 0},
        {"read passwords", [&] { return c.ReadPasswords(); }, B({0x0E, 0x00, 0x0E}), WM_PASSWORDS_FETCHED, Reply, 103},
        {"read edit block 2", [&] { return c.ReadEditBlock(2); }, kwsim::Sealed(B({0x03, 0x00, 0x02})),
         WM_EDIT_BLOCK, Reply, 195},
        {"write signed parameter", [&] { return c.WriteParameter(signedRecord); },
         kwsim::Sealed(B({0x04, 0x00, 0x0D, 0xFF, 0xFF, 0xFF, 0xF6, 0, 0, 0, 0, 0, 0, 0, 0x32, 0xFF, 0xFF, 0xFF, 0xCE, 3})),
         WM_PARAM_SET_ACK, Reply, 0},
        {"write passwords",
         [&] { return c.WritePasswords({"abc", "", "SUPERVISOR", "a-password-of-25-chars-xx", "FACTORY"}); },
         kwsim::Sealed(Cat({B({0x0F}), Text("abc"), Spaces(17), Spaces(20), Text("SUPERVISOR"), Spaces(10),
                            Text("a-password-of-25-cha"), Text("FACTORY"), Spaces(13)})),
         WM_PASSWORDS_SET, Reply, 0},
        {"write identity",
         [&] { return c.WriteIdentity("SERIAL-0123456789ABC", "C-7"); },
         kwsim::Sealed(Cat({B({0x06, 0x67, 0x01, 0x80, 0xBE, 0xEF}), Text("SERIAL-012345678"), Text("C-7"), Spaces(13)})),
         WM_ID_SET_ACK, Reply, 0},
        {"reset alarms", [&] { return c.SendCommand(REQ_RESET_ALARMS); }, B({0x09, 0x00, 0x09}), 0, Reply, 0},
        {"engine stop", [&] { c.RequestEngineStop(); return true; }, B({0x00, 0x00, 0x00}), WM_ENGINE_STOP_ACK, Banner, 0},
        {"sign off", [&] { return c.SignOff(); }, B({0x13, 0x00, 0x13}), WM_SIGN_OFF_ACK, Banner, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int code = row.frame[0];
        const std::size_t before = rig.Sent(code).size();
        const std::size_t posted = row.msg ? rig.Posted(row.msg).size() : 0;
        ASSERT_TRUE(row.op());
        ASSERT_TRUE(rig.WaitSentCount(code, before + 1, 3s));
        EXPECT_EQ(rig.Sent(code).back(), row.frame);
        if (row.msg == 0) continue;
        ASSERT_TRUE(rig.WaitPosted(row.msg, posted + 1, 3s));
        const kw::Message m = rig.Posted(row.msg).back();
        const kw::HWND to = row.to == Main ? rig.main.hwnd() : row.to == Reply ? rig.reply.hwnd() : rig.banner.hwnd();
        EXPECT_EQ(m.hwnd, to);
        ASSERT_EQ(m.payload.size(), row.copy);
        if (row.copy > 0) {
            // The copy is the whole reply: status first, check value last.
            EXPECT_EQ(m.payload[0], REPLY_ACK);
            EXPECT_TRUE(wire::CheckCrc(m.payload.data(), m.payload.size()));
        }
    }
    // The parameter value carries number and raw value.
    const Messages values = rig.Posted(WM_PARAM_VALUE);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values[0].wParam, 16u);
    EXPECT_EQ(std::uint32_t(values[0].lParam), rig.sim.CurrentValue(16));
    // The identity written back is the one the controller reported.
    auto id = CCommsProbe(rig.comms).LastIdentity();
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->Version(), 412);
    // The sign-off acknowledgement ended the connection.
    EXPECT_FALSE(rig.comms.GetFlags() & LINK_CONNECTED);
    EXPECT_EQ(CCommsProbe(rig.comms).QueueSize(), 0u);
}

TEST_F(CommsExchangeTest, TaskCountThenTaskReadThenWrite)
{
    LinkRig rig(poster);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(rig.comms.ReadTaskCount());
    ASSERT_TRUE(rig.WaitPosted(WM_TASKS_FETCHED, 1, 3s));
    EXPECT_EQ(rig.Codes(), (std::vector<int>{REQ_TASK_COUNT, REQ_READ_TASKS}));
    const std::vector<std::uint8_t> levels = rig.sim.State().taskLevels;
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(rig.comms.TaskCount(), int(levels.size()));
    const kw::Message fetched = rig.Posted(WM_TASKS_FETCHED)[0];
    EXPECT_EQ(fetched.hwnd, rig.reply.hwnd());
    Bytes reply{0x0B};
    reply.insert(reply.end(), levels.begin(), levels.end());
    EXPECT_EQ(fetched.payload, kwsim::Sealed(reply));

    // The write sends as many of the settings' levels as the controller counted.
    Bytes write{0x12};
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Settings().g_taskLevels[i] = std::uint8_t(5 - i % 5);
        write.push_back(std::uint8_t(5 - i % 5));
    }
    ASSERT_TRUE(rig.comms.WriteTaskLevels());
    ASSERT_TRUE(rig.WaitPosted(WM_TASKS_SET, 1, 3s));
    EXPECT_EQ(rig.Sent(REQ_WRITE_TASKS).at(0), kwsim::Sealed(write));
    EXPECT_EQ(rig.sim.State().taskLevels[0], 5);
}

// Edit blocks: block 0 is always read; then the next block while the index is
// below the count. Each block and the count reach the reply window as copies.
TEST_F(CommsExchangeTest, EditBlockPaging)
{
    struct Case { int parameters; std::vector<int> blocks; };
    for (const Case& c : {Case{25, {0, 1, 2}}, Case{0, {0}}}) {
        SCOPED_TRACE(c.parameters);
        LinkRig rig(poster, StateWith(c.parameters, 0));
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
        ASSERT_TRUE(rig.comms.SendCommand(REQ_EDIT_BLOCK_COUNT));
        ASSERT_TRUE(rig.WaitPosted(WM_EDIT_BLOCK, c.blocks.size(), 5s));
        std::this_thread::sleep_for(300ms);  // no block beyond the count follows

        std::vector<int> indexes;
        for (const Bytes& f : rig.Sent(REQ_READ_EDIT_BLOCK)) indexes.push_back(wire::GetU16BE(&f[1]));
        EXPECT_EQ(indexes, c.blocks);
        const Messages info = rig.Posted(WM_EDIT_INFO);
        ASSERT_EQ(info.size(), 1u);
        ASSERT_EQ(info[0].payload.size(), 5u);
        EXPECT_EQ(wire::GetU16BE(&info[0].payload[1]), c.blocks.size() == 1 ? 0 : 3);
        const Messages blocks = rig.Posted(WM_EDIT_BLOCK);
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (const auto& m : blocks) {
            EXPECT_EQ(m.hwnd, rig.reply.hwnd());
            EXPECT_EQ(m.payload.size(), 195u);
        }
    }
}

// A message for a window that is not there is dropped with its copy.
TEST_F(CommsExchangeTest, RepliesWithoutTheirWindowAreDropped)
{
    LinkRig rig(poster);
    rig.comms.SetReplyWindow(0);
    rig.comms.SetAlarmBanner(0);
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
    ASSERT_TRUE(rig.comms.ReadPasswords());
    rig.comms.RequestEngineStop();
    ASSERT_TRUE(rig.comms.ReadIdentity());
    ASSERT_TRUE(rig.WaitSentCount(REQ_READ_ID, 1, 3s));
    ASSERT_TRUE(rig.sim.WaitFor([](const auto& t) {
        return std::count_if(t.begin(), t.end(), [](const auto& e) { return e.direction == kwsim::Direction::SimToHost; }) >= 3;
    }, 3s));
    std::this_thread::sleep_for(200ms);
    std::vector<int> codes = rig.Codes();
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{REQ_ENGINE_STOP, REQ_READ_ID, REQ_READ_PASSWORDS}));
    EXPECT_TRUE(rig.Posted().empty());
}

// The Save exchange writes the marked records one at a time and cannot be
// cancelled. A write the controller answers with a status it does not know ends
// it as refused, without a resend; that record and those after it keep their
// marks. It never waits for ever, and the link stays connected.
TEST_F(CommsExchangeTest, SaveEndsWhenAWriteIsAnsweredWithAnUnknownStatus)
{
    struct Case { const char* name; int unknownAt; ExchangeState end; std::size_t writes; };
    const Case cases[] = {
        {"both acknowledged", -1, ExchangeState::Done, 2},
        {"first write", 0, ExchangeState::Refused, 1},
        {"second write", 1, ExchangeState::Refused, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkRig rig(poster, StateWith(3, 0));
        ASSERT_TRUE(rig.Start());
        ASSERT_TRUE(rig.comms.SetFlags(LINK_CONNECTED));
        CContractConfig config;
        CSettings settings;
        CEditInfoMap editInfo;
        for (std::uint32_t n : {1u, 2u, 3u}) {
            CParameter p;
            p.m_number = n;
            p.SetRawValue(VE_CURRENT, 500 + n);
            if (n != 2) p.m_changeMark[VE_CURRENT] = MARK_CHANGED;
            config.m_parameters[LIST_EDIT].Add(p);
            editInfo.SetAt(n, EditInfo{});  // reported at level 0: anyone may change it
        }
        const auto unknownNext = [&] {
            rig.sim.SetFault(REQ_WRITE_PARAMETER, kwsim::Fault(kwsim::FaultKind::UnknownStatus, 0x55), 1);
        };
        if (c.unknownAt == 0) unknownNext();
        CommsRequests requests(rig.comms);
        CCommsExchange exchange(requests, config, settings, editInfo);
        exchange.SetOperation(COMMS_OP_SET_PARAMETERS);
        ASSERT_EQ(exchange.Start(), ExchangeState::Running);

        // The dialog's part: what is posted to the reply window goes to the exchange.
        std::size_t handled = 0;
        int acks = 0;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (exchange.State() == ExchangeState::Running && std::chrono::steady_clock::now() < giveUp) {
            const Messages posted = rig.Posted();
            if (posted.size() == handled) std::this_thread::sleep_for(5ms);
            for (; handled < posted.size() && exchange.State() == ExchangeState::Running; ++handled) {
                if (posted[handled].hwnd != rig.reply.hwnd()) continue;
                // The acknowledgement sends the next write: its fault is set first.
                if (posted[handled].msg == WM_PARAM_SET_ACK && ++acks == c.unknownAt) unknownNext();
                exchange.Handle(posted[handled]);
            }
        }
        ASSERT_EQ(exchange.State(), c.end);
        EXPECT_EQ(rig.Sent(REQ_WRITE_PARAMETER).size(), c.writes);
        const CParameterList& edit = config.m_parameters[LIST_EDIT];
        EXPECT_EQ(edit[0].m_changeMark[VE_CURRENT], c.unknownAt == 0 ? MARK_CHANGED : MARK_NONE);
        EXPECT_EQ(edit[2].m_changeMark[VE_CURRENT], c.unknownAt >= 0 ? MARK_CHANGED : MARK_NONE);
        if (c.end == ExchangeState::Refused) {
            EXPECT_EQ(exchange.FailureWParam(), kw::WPARAM(REQ_WRITE_PARAMETER));
            EXPECT_EQ(exchange.FailureLParam(), COMMS_FAILED_UNKNOWN_STATUS);
        }
        // The link itself goes on.
        EXPECT_TRUE(rig.comms.GetFlags() & LINK_CONNECTED);
        EXPECT_TRUE(rig.comms.ReadPasswords());
        EXPECT_TRUE(rig.WaitPosted(WM_PASSWORDS_FETCHED, 1, 5s));
    }
}

} // namespace
} // namespace linktest
