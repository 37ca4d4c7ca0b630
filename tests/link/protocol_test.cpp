/*
 * Checks the wire encoding of the controller link: the 16-bit check value and its table, the
 * request frames for each command, and the request and reply lengths per code. It also covers the
 * keep-alive rolling byte and the parsing of replies, edit and alarm blocks, identity and
 * passwords. Request frames are a code byte, a big-endian payload and two check bytes, high byte
 * first. Replies are a status byte, a payload and the same two check bytes. The helper Sealed
 * appends those check bytes, so expected frames can be written as their data alone.
 */
#include "app/link/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the check value of the given bytes, high byte first, which is the framing every builder
// and reply in these tests uses.
Bytes Sealed(Bytes b)
{
    const std::uint16_t c = wire::CheckValue(b);
    b.push_back(std::uint8_t(c >> 8));
    b.push_back(std::uint8_t(c));
    return b;
}

TEST(CheckValue, TableAndKnownValues)
{
    EXPECT_EQ(wire::kCrcTable[0], 0x0000);
    EXPECT_EQ(wire::kCrcTable[1], 0x1021);
    EXPECT_EQ(wire::kCrcTable[255], 0x1EF0);

    const Bytes abc{0x61, 0x62, 0x63};
    EXPECT_EQ(wire::CheckValue(abc), 0x1EE4);
    // An empty input is accepted, even as a null pointer, and gives 0.
    EXPECT_EQ(wire::CheckValue(nullptr, 0), 0x0000);
    // One byte gives itself, two bytes give themselves read high byte first.
    for (int b = 0; b < 256; ++b) {
        // These follow from the rule in the next test: with one or two bytes nothing comes before
        // the final pair, so the CRC part is 0 and only the trailing bytes remain.
        const Bytes one{std::uint8_t(b)};
        ASSERT_EQ(wire::CheckValue(one), b);
        const Bytes two{std::uint8_t(b), std::uint8_t(255 - b)};
        ASSERT_EQ(wire::CheckValue(two), (b << 8) | (255 - b));
    }
}

// Three or more bytes: CRC-16/XMODEM of all but the last two, XOR the last two.
TEST(CheckValue, MatchesXmodemPropertyOnLongerInput)
{
    // A bitwise reference that does not use the table. It starts at 0 and XORs each byte into the
    // high byte, then shifts eight times, XORing 0x1021 whenever the top bit was set before the
    // shift.
    auto xmodem = [](const Bytes& b, std::size_t n) {
        std::uint16_t c = 0;
        for (std::size_t i = 0; i < n; ++i) {
            c ^= std::uint16_t(b[i] << 8);
            for (int k = 0; k < 8; ++k) c = (c & 0x8000) ? std::uint16_t((c << 1) ^ 0x1021) : std::uint16_t(c << 1);
        }
        return c;
    };
    Bytes data;
    // The uint8_t cast keeps i * 37 + 11 modulo 256, giving 300 varied bytes.
    for (int i = 0; i < 300; ++i) data.push_back(std::uint8_t(i * 37 + 11));
    // Every n is at least 3, so part[n - 2] and part[n - 1] exist and the CRC part covers at least
    // one byte.
    for (std::size_t n : {3u, 4u, 22u, 195u, 300u}) {
        const Bytes part(data.begin(), data.begin() + long(n));
        EXPECT_EQ(wire::CheckValue(part), xmodem(part, n - 2) ^ ((part[n - 2] << 8) | part[n - 1])) << n;
    }
}

TEST(CheckValue, CheckCrcAcceptsGoodFramesOnly)
{
    // Example: the check of 01 00 10 is XMODEM of 01, which is 0x1021, XOR 0x0010 from the last
    // two bytes, giving 0x1031. AppendCrc stores it after the third byte as 10 31.
    Bytes frame{0x01, 0x00, 0x10, 0x00, 0x00};
    wire::AppendCrc(frame.data(), 3);
    EXPECT_EQ(frame, (Bytes{0x01, 0x00, 0x10, 0x10, 0x31}));
    EXPECT_TRUE(wire::CheckCrc(frame.data(), frame.size()));
    // Flipping a single bit of the check must make the frame fail.
    frame[4] ^= 0x01;
    EXPECT_FALSE(wire::CheckCrc(frame.data(), frame.size()));
    const Bytes bareAck{0x0B, 0x00, 0x0B};
    // A bare acknowledgement passes because 0B on its own checks to 0x000B, which is the trailing
    // 00 0B.
    EXPECT_TRUE(wire::CheckCrc(bareAck.data(), 3));
    EXPECT_FALSE(wire::CheckCrc(bareAck.data(), 1));
    EXPECT_FALSE(wire::CheckCrc(bareAck.data(), 0));
}

TEST(Frames, WorkedExamples)
{
    // A bare command is its code plus that byte's check, which is the byte itself, so 05 becomes
    // 05 00 05. The keep-alive 0C 01 checks to 0x0C01 by the two-byte rule, and read parameter 16
    // is 01 00 10 10 31 as worked out above.
    EXPECT_EQ(wire::BuildCommand(REQ_READ_ID), (Bytes{0x05, 0x00, 0x05}));
    EXPECT_EQ(wire::BuildReadParameter(16), (Bytes{0x01, 0x00, 0x10, 0x10, 0x31}));
    EXPECT_EQ(wire::BuildKeepAlive(0x01), (Bytes{0x0C, 0x01, 0x0C, 0x01}));
    EXPECT_EQ(wire::BuildCommand(REQ_SIGN_OFF), (Bytes{0x13, 0x00, 0x13}));
    EXPECT_EQ(wire::BuildReadEditBlock(0x0102), Sealed({0x03, 0x01, 0x02}));
    EXPECT_EQ(wire::BuildReadAlarmBlock(7), Sealed({0x08, 0x00, 0x07}));
}

// Parameter 16: current 250, preset 300, low limit 0, high limit 1000, level 3.
// The check value 8E FA was worked out by hand from the table algorithm and agrees
// with the XMODEM property (XMODEM of the first 18 bytes XOR 00 03).
TEST(Frames, WriteParameterByteForByte)
{
    WriteParameterPayload p;
    p.number = 16;
    p.current = 250;
    p.preset = 300;
    p.lowLimit = 0;
    p.highLimit = 1000;
    p.level = 3;
    // The frame is code 04, the number in two bytes, then current, preset, high limit and low
    // limit in four big-endian bytes each, the level and two check bytes: 1 + 2 + 16 + 1 + 2 = 22.
    // Here 250 is 00 00 00 FA, 300 is 00 00 01 2C, and the high limit 1000 is 00 00 03 E8 at bytes
    // 11 to 14.
    const Bytes expected{0x04, 0x00, 0x10, 0x00, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x01, 0x2C,
                         0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x00, 0x03, 0x8E, 0xFA};
    EXPECT_EQ(wire::BuildWriteParameter(p), expected);

    // A signed record sends its two's complement bits; high limit before low limit.
    p.number = 13;
    // Bytes 3 to 6 hold current, 11 to 14 the high limit and 15 to 18 the low limit. So -10
    // becomes FF FF FF F6 and -50 becomes FF FF FF CE.
    p.current = std::uint32_t(-10);
    p.preset = 0;
    p.lowLimit = std::uint32_t(-50);
    p.highLimit = 50;
    const Bytes frame = wire::BuildWriteParameter(p);
    ASSERT_EQ(frame.size(), 22u);
    EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 7), (Bytes{0xFF, 0xFF, 0xFF, 0xF6}));
    EXPECT_EQ(Bytes(frame.begin() + 11, frame.begin() + 15), (Bytes{0x00, 0x00, 0x00, 0x32}));
    EXPECT_EQ(Bytes(frame.begin() + 15, frame.begin() + 19), (Bytes{0xFF, 0xFF, 0xFF, 0xCE}));
    EXPECT_TRUE(wire::CheckCrc(frame.data(), frame.size()));
}

TEST(Frames, PasswordsArePaddedAndCut)
{
    const wire::Passwords pw{"abc", "", "exactly-twenty-chars", "twenty-one-characters", "x"};
    // Five fields of 20 bytes sit between the code and the two check bytes: 1 + 100 + 2 = 103.
    // Shorter texts are padded with spaces and longer ones are cut to 20.
    const Bytes f = wire::BuildWritePasswords(pw);
    ASSERT_EQ(f.size(), 103u);
    EXPECT_EQ(f[0], REQ_WRITE_PASSWORDS);
    auto field = [&](int i) { return std::string(f.begin() + 1 + i * 20, f.begin() + 21 + i * 20); };
    EXPECT_EQ(field(0), "abc" + std::string(17, ' '));
    EXPECT_EQ(field(1), std::string(20, ' '));
    EXPECT_EQ(field(2), "exactly-twenty-chars");
    EXPECT_EQ(field(3), "twenty-one-character");
    EXPECT_TRUE(wire::CheckCrc(f.data(), f.size()));
}

TEST(Frames, TaskLevelsAndLengthsAgree)
{
    const Bytes levels{1, 2, 3, 4, 5};
    // The frame is the code, one byte per level and the check. At most 255 levels go out, so 300
    // levels give 1 + 255 + 2 = 258 bytes, and none gives a bare 3-byte frame.
    const Bytes f = wire::BuildWriteTasks(levels);
    EXPECT_EQ(f, Sealed({REQ_WRITE_TASKS, 1, 2, 3, 4, 5}));
    EXPECT_EQ(int(f.size()), wire::RequestFrameLength(REQ_WRITE_TASKS, 5));
    EXPECT_EQ(wire::BuildWriteTasks(Bytes(300, 1)).size(), 255u + 3u);
    EXPECT_EQ(wire::BuildWriteTasks({}).size(), 3u);

    // The count 13 passed below acts as the task count, so the task write request is 1 + 13 + 2 =
    // 16 bytes and the task read reply is 13. Reply lengths count only the payload between status
    // and check: 6 for a parameter is a 2-byte number and a 4-byte value, 192 is 2 + 10 times 19
    // edit entries, 172 is 2 + 10 times 17 alarm entries, and 0 means a bare acknowledgement. The
    // codes listed last give -1 for both.
    struct Len { int code, request, reply; };
    const Len table[] = {
        {REQ_ENGINE_STOP, 3, 0},        {REQ_READ_PARAMETER, 5, 6},      {REQ_EDIT_BLOCK_COUNT, 3, 2},
        {REQ_READ_EDIT_BLOCK, 5, 192},  {REQ_WRITE_PARAMETER, 22, 0},    {REQ_READ_ID, 3, 37},
        {REQ_WRITE_ID, 40, 0},          {REQ_ALARM_BLOCK_COUNT, 3, 2},   {REQ_READ_ALARM_BLOCK, 5, 172},
        {REQ_RESET_ALARMS, 3, 0},       {REQ_KEEP_ALIVE, 4, 1},          {REQ_READ_PASSWORDS, 3, 100},
        {REQ_WRITE_PASSWORDS, 103, 0},  {REQ_TASK_COUNT, 3, 1},          {REQ_READ_TASKS, 3, 13},
        {REQ_WRITE_TASKS, 16, 0},       {REQ_SIGN_OFF, 3, 0},
        {10, -1, -1}, {11, -1, -1}, {13, -1, -1}, {20, -1, -1}, {255, -1, -1},
    };
    for (const auto& t : table) {
        EXPECT_EQ(wire::RequestFrameLength(t.code, 13), t.request) << t.code;
        EXPECT_EQ(wire::ReplyPayloadLength(t.code, 13), t.reply) << t.code;
    }
}

TEST(KeepAlive, RollingByteAndEcho)
{
    // After opening: 1, 4, 16, 64, 1, ... with echoes 2, 8, 32, 128, 2, ...
    std::uint8_t b = 1;
    const std::uint8_t sent[] = {1, 4, 16, 64, 1, 4};
    const std::uint8_t echo[] = {2, 8, 32, 128, 2, 8};
    // Each step moves the single set bit one place left, with 0x80 wrapping to 0x01. The host
    // sends every second value and expects the value between as its echo. KeepAliveEchoGood
    // accepts that next value, also across the wrap, and refuses the same byte sent back.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(b, sent[i]);
        b = wire::NextRollingByte(b);
        EXPECT_EQ(b, echo[i]);
        b = wire::NextRollingByte(b);
    }
    EXPECT_TRUE(wire::KeepAliveEchoGood(0x01, 0x02));
    EXPECT_FALSE(wire::KeepAliveEchoGood(0x01, 0x01));
    EXPECT_TRUE(wire::KeepAliveEchoGood(0x80, 0x01));

    // Status 0B, payload 02 and the check of 0B 02, which by the two-byte rule is 0B 02 again.
    const Bytes reply{0x0B, 0x02, 0x0B, 0x02};
    const wire::Reply r = wire::ParseReply(REQ_KEEP_ALIVE, reply);
    ASSERT_EQ(r.kind, wire::ReplyKind::Good);
    ASSERT_EQ(r.payload.size(), 1u);
    EXPECT_TRUE(wire::KeepAliveEchoGood(0x01, r.payload[0]));
}

TEST(Replies, KindsByStatusLengthAndCheck)
{
    // Status, a 2-byte parameter number (16) and a 4-byte value (0x12C = 300), sealed: 9 bytes in
    // all.
    const Bytes value = Sealed({0x0B, 0x00, 0x10, 0x00, 0x00, 0x01, 0x2C});
    struct Case { const char* what; int code; Bytes bytes; wire::ReplyKind kind; };
    // As the cases show, no bytes is None and anything shorter than status, payload and check is
    // Short, even a lone status byte. A good status with a mismatched check is BadCheck. A nak
    // status stays Nak despite a bad check, and any other status is OtherStatus.
    const Case cases[] = {
        {"nothing", REQ_READ_PARAMETER, {}, wire::ReplyKind::None},
        {"good value", REQ_READ_PARAMETER, value, wire::ReplyKind::Good},
        {"value one short", REQ_READ_PARAMETER, Bytes(value.begin(), value.end() - 1), wire::ReplyKind::Short},
        {"status only", REQ_READ_PARAMETER, {0x0B}, wire::ReplyKind::Short},
        {"value bad check", REQ_READ_PARAMETER, [&] { Bytes b = value; b[3] ^= 1; return b; }(), wire::ReplyKind::BadCheck},
        {"bare ack", REQ_WRITE_PARAMETER, {0x0B, 0x00, 0x0B}, wire::ReplyKind::Good},
        {"bare ack bad check", REQ_WRITE_PARAMETER, {0x0B, 0x00, 0x0C}, wire::ReplyKind::BadCheck},
        {"nak", REQ_READ_ID, {0x0A, 0x00, 0x0A}, wire::ReplyKind::Nak},
        {"nak cr, bad check still a nak", REQ_READ_ID, {0x0D, 0x12, 0x34}, wire::ReplyKind::Nak},
        {"unknown status", REQ_READ_ID, {0x55, 0x00, 0x55}, wire::ReplyKind::OtherStatus},
    };
    for (const auto& c : cases) EXPECT_EQ(wire::ParseReply(c.code, c.bytes).kind, c.kind) << c.what;

    // Bytes after the reply (the next reply on the line) are not part of it.
    Bytes twoReplies = value;
    twoReplies.insert(twoReplies.end(), {0x0B, 0x00, 0x0B});
    // Only the first 9 bytes are taken as the reply, so the payload is still the 6 bytes of the
    // value.
    const wire::Reply r = wire::ParseReply(REQ_READ_PARAMETER, twoReplies);
    ASSERT_EQ(r.kind, wire::ReplyKind::Good);
    const auto v = wire::ParseParameterValue(r.payload);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->number, 16);
    EXPECT_EQ(v->raw, 300u);
    // Three bytes are fewer than the 6 a parameter value needs.
    EXPECT_FALSE(wire::ParseParameterValue(Bytes{0, 16, 0}).has_value());
}

TEST(Replies, TaskReadUsesTheLastCount)
{
    // With 3 levels the reply is status, 3 bytes and check, 6 bytes in all. A count of 4 wants 7
    // and finds the reply Short, and a count of 0 wants only the bare acknowledgement.
    const Bytes r3 = Sealed({0x0B, 1, 2, 3});
    EXPECT_EQ(wire::ParseReply(REQ_READ_TASKS, r3, 3).kind, wire::ReplyKind::Good);
    EXPECT_EQ(wire::ParseReply(REQ_READ_TASKS, r3, 4).kind, wire::ReplyKind::Short);
    const Bytes none{0x0B, 0x00, 0x0B};
    EXPECT_EQ(wire::ParseReply(REQ_READ_TASKS, none, 0).kind, wire::ReplyKind::Good);
}

// Builds one 19-byte edit entry: the number in two bytes, four big-endian 4-byte values at offsets
// 2, 6, 10 and 14, and the level in the last byte.
Bytes EditEntry(std::uint16_t n, std::uint32_t cur, std::uint32_t pre, std::uint32_t hi, std::uint32_t lo, std::uint8_t lvl)
{
    Bytes b(19);
    wire::PutU16BE(&b[0], n);
    wire::PutU32BE(&b[2], cur);
    wire::PutU32BE(&b[6], pre);
    wire::PutU32BE(&b[10], hi);
    wire::PutU32BE(&b[14], lo);
    b[18] = lvl;
    return b;
}

TEST(Blocks, EditBlockEntriesUpToTheFirstZeroEntry)
{
    // The block opens with two bytes that the parser passes over before the first entry.
    Bytes payload{0xAB, 0xCD};  // skipped
    const auto a = EditEntry(1, 1500, 1400, 1800, 1000, 3);
    const auto b = EditEntry(0, 7, 0, 0, 0, 2);  // number 0 with a value is a real entry
    // The list ends at the first entry whose number and values are all zero, whatever its level;
    // the entry after it is not read.
    const auto end = EditEntry(0, 0, 0, 0, 0, 9);  // level is not looked at
    const auto after = EditEntry(5, 5, 5, 5, 5, 5);
    for (const auto* e : {&a, &b, &end, &after}) payload.insert(payload.end(), e->begin(), e->end());
    // Zero padding up to the full block size only adds further end entries.
    payload.resize(wire::kEditBlockPayload, 0);

    const auto entries = wire::ParseEditBlock(payload);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (EditBlockEntry{1, 1500, 1400, 1800, 1000, 3}));
    EXPECT_EQ(entries[1].number, 0);
    EXPECT_EQ(entries[1].current, 7u);

    EXPECT_TRUE(wire::ParseEditBlock(Bytes(wire::kEditBlockPayload, 0)).empty());
    // A full block has ten entries and no end marker.
    Bytes full{0, 0};
    for (int i = 1; i <= 10; ++i) {
        const auto e = EditEntry(std::uint16_t(i), 1, 2, 3, 4, 9);
        full.insert(full.end(), e.begin(), e.end());
    }
    // Two head bytes and ten entries make 192 bytes, the reply payload of an edit block, so there
    // is no room for an end entry.
    EXPECT_EQ(wire::ParseEditBlock(full).size(), 10u);
    // Never past the bytes given: a cut payload yields only the whole entries in it.
    EXPECT_EQ(wire::ParseEditBlock(std::span(full).first(2 + 19 * 3 + 18)).size(), 3u);
    // The cut above is 2 + 19 times 3 + 18 = 77 bytes: three whole entries and a fourth one byte
    // short. A single byte does not even cover the two head bytes.
    EXPECT_TRUE(wire::ParseEditBlock(std::span(full).first(1)).empty());
}

TEST(Blocks, AlarmBlockEntriesUpToTheFirstZeroEntry)
{
    Bytes payload{0, 0};
    // A 17-byte alarm entry: number 00 C8 (200), state 1, six date bytes, six time bytes, then
    // tenths and hundredths.
    const Bytes first{0x00, 0xC8, 0x01, 2, 5, 0, 3, 2, 4, 1, 4, 0, 5, 0, 9, 1, 2};
    Bytes clear(17, 0);
    clear[1] = 0xC9;  // state 0, the rest zero: still an entry
    payload.insert(payload.end(), first.begin(), first.end());
    payload.insert(payload.end(), clear.begin(), clear.end());
    payload.resize(wire::kAlarmBlockPayload, 0);
    const auto entries = wire::ParseAlarmBlock(payload);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].number, 200);
    EXPECT_EQ(entries[0].state, 1);
    EXPECT_EQ(entries[0].date, (std::array<std::uint8_t, 6>{2, 5, 0, 3, 2, 4}));
    EXPECT_EQ(entries[0].time, (std::array<std::uint8_t, 6>{1, 4, 0, 5, 0, 9}));
    EXPECT_EQ(entries[0].tenths, 1);
    EXPECT_EQ(entries[0].hundredths, 2);
    EXPECT_EQ(entries[1].number, 201);
    EXPECT_EQ(entries[1].state, 0);
    // 2 + 17 + 16 bytes hold one whole entry and most of a second, and the partial one is dropped.
    EXPECT_EQ(wire::ParseAlarmBlock(std::span(payload).first(2 + 17 + 16)).size(), 1u);
}

TEST(Identity, PackingRoundTripsAndTextsAreCutAndPadded)
{
    ControllerIdentity id;
    // The first three packed bytes hold the version in the top 10 bits, the issue in the next 7
    // and then 7 zero bits. 412 is 0110011100 and 3 is 0000011, giving 0110 0111 0000 0001 1000
    // 0000, which is 67 01 80. The checksum follows as BE EF.
    id.SetSoftware(412, 3, 0xBEEF);
    EXPECT_EQ(id.packed, (std::array<std::uint8_t, 5>{0x67, 0x01, 0x80, 0xBE, 0xEF}));
    EXPECT_EQ(id.Version(), 412);
    EXPECT_EQ(id.Issue(), 3);
    EXPECT_EQ(id.CheckSum(), 0xBEEF);
    // 1023 and 127 are the largest values that 10 and 7 bits hold, so both ends of each range
    // round-trip.
    for (int v : {0, 1, 511, 1023})
        for (int i : {0, 1, 64, 127}) {
            id.SetSoftware(v, i, 1);
            ASSERT_EQ(id.Version(), v);
            ASSERT_EQ(id.Issue(), i);
        }

    id.SetSerialNumber("SN-12345678901234567");  // 20 characters: the first 16 go
    id.SetContractId("C1");
    EXPECT_EQ(std::string(id.serialNumber.begin(), id.serialNumber.end()), "SN-1234567890123");
    // The contract text is padded to 16 with spaces, and ContractId returns it without them.
    EXPECT_EQ(std::string(id.contractId.begin(), id.contractId.end()), "C1" + std::string(14, ' '));
    EXPECT_EQ(id.ContractId(), "C1");

    const Bytes frame = wire::BuildWriteIdentity(id);
    // Code, 5 packed bytes, two 16-byte texts and the check: 1 + 5 + 32 + 2 = 40.
    ASSERT_EQ(frame.size(), 40u);
    EXPECT_TRUE(wire::CheckCrc(frame.data(), frame.size()));
    // Bytes 1 to 37 are the identity without code and check, the same 37 bytes an identity reply
    // carries; one byte fewer is refused.
    const auto back = wire::ParseIdentity(std::span(frame).subspan(1, 37));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, id);
    EXPECT_FALSE(wire::ParseIdentity(std::span(frame).subspan(1, 36)).has_value());
}

TEST(Identity, ReportedSoftwareWordIsSentBackUnchanged)
{
    // Bits the packing rule would not produce (the seven "zero" bits) survive a round trip.
    Bytes payload{0x67, 0x01, 0xFF, 0x12, 0x34};
    // FF sets the low seven bits, which SetSoftware left zero above, while the issue bits still
    // read 3.
    payload.resize(37, ' ');
    const auto id = wire::ParseIdentity(payload);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->Issue(), 3);
    const Bytes frame = wire::BuildWriteIdentity(*id);
    // Bytes 1 to 5 of the write frame are exactly the five bytes as read.
    EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 6), (Bytes{0x67, 0x01, 0xFF, 0x12, 0x34}));
}

TEST(Passwords, TrailingWhiteSpaceRemoved)
{
    Bytes payload;
    // Each text is padded to 20 bytes with spaces, 100 bytes in all.
    for (const char* pw : {"ONE", "TWO  ", "", "FOUR\t", "FIVE FIVE"}) {
        std::string f(pw);
        f.resize(20, ' ');
        payload.insert(payload.end(), f.begin(), f.end());
    }
    const auto pw = wire::ParsePasswords(payload);
    ASSERT_TRUE(pw.has_value());
    // Trailing spaces and the tab go, while the space inside FIVE FIVE stays.
    EXPECT_EQ(*pw, (wire::Passwords{"ONE", "TWO", "", "FOUR", "FIVE FIVE"}));
    // 99 bytes are short of five whole fields.
    EXPECT_FALSE(wire::ParsePasswords(std::span(payload).first(99)).has_value());
}

} // namespace
