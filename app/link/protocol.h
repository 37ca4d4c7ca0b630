// Wire protocol to the engine controller: request and reply frames, the 16-bit check
// value that guards every frame, and the records carried in the payloads.
//
// Request frame: code, payload, check value (high byte first).
// Reply frame:   status, payload (only after REPLY_ACK), check value.
// Numbers on the wire are big-endian. Nothing here touches a port: the link engine
// (CComms) writes the frames these builders make and hands what it read to the
// parsers, which never look past the bytes they were given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum RequestCode : std::uint8_t {
    REQ_ENGINE_STOP = 0,
    REQ_READ_PARAMETER = 1,
    REQ_EDIT_BLOCK_COUNT = 2,
    REQ_READ_EDIT_BLOCK = 3,
    REQ_WRITE_PARAMETER = 4,
    REQ_READ_ID = 5,
    REQ_WRITE_ID = 6,
    REQ_ALARM_BLOCK_COUNT = 7,
    REQ_READ_ALARM_BLOCK = 8,
    REQ_RESET_ALARMS = 9,
    REQ_KEEP_ALIVE = 12,
    REQ_READ_PASSWORDS = 14,
    REQ_WRITE_PASSWORDS = 15,
    REQ_TASK_COUNT = 16,
    REQ_READ_TASKS = 17,
    REQ_WRITE_TASKS = 18,
    REQ_SIGN_OFF = 19,
};

enum ReplyStatus : std::uint8_t {
    REPLY_NAK = 0x0A,
    REPLY_ACK = 0x0B,
    REPLY_NAK_CR = 0x0D,
};

// Payload of REQ_WRITE_PARAMETER (19 bytes). Values are the record's raw 32 bits (from
// its signed block when the record is signed); on the wire the high limit comes
// before the low limit.
struct WriteParameterPayload {
    std::uint16_t number = 0;
    std::uint32_t current = 0;
    std::uint32_t preset = 0;
    std::uint32_t lowLimit = 0;
    std::uint32_t highLimit = 0;
    std::uint8_t level = 0;
};

// One entry of an edit block (19 bytes on the wire: number, current, preset, high
// limit, low limit, level).
struct EditBlockEntry {
    std::uint16_t number = 0;
    std::uint32_t current = 0;
    std::uint32_t preset = 0;
    std::uint32_t highLimit = 0;
    std::uint32_t lowLimit = 0;
    std::uint8_t level = 0;  // as sent; the host caps it at 5 when it stores it
    bool operator==(const EditBlockEntry&) const = default;
};

// One entry of an alarm block (17 bytes). Date and time are digit values 0..9, one
// per byte (day day month month year year; hour hour minute minute second second).
struct AlarmBlockEntry {
    std::uint16_t number = 0;
    std::uint8_t state = 0;
    std::array<std::uint8_t, 6> date{};
    std::array<std::uint8_t, 6> time{};
    std::uint8_t tenths = 0;
    std::uint8_t hundredths = 0;
    bool operator==(const AlarmBlockEntry&) const = default;
};

// The controller's identity exactly as carried on the wire (37 bytes): the packed
// software word as received is kept whole, so writing back the identity the
// controller reported sends the same five bytes.
struct ControllerIdentity {
    static constexpr std::size_t kSize = 37;
    static constexpr std::size_t kTextSize = 16;

    std::array<std::uint8_t, 5> packed{};   // version 10 bits, issue 7, 7 zero bits, check sum 16
    std::array<char, kTextSize> serialNumber{};
    std::array<char, kTextSize> contractId{};

    ControllerIdentity();  // texts all spaces, software word zero

    int Version() const;   // 0..1023
    int Issue() const;     // 0..127
    int CheckSum() const;  // 0..65535
    // Packs version (low 10 bits), issue (low 7 bits) and check sum (low 16 bits).
    void SetSoftware(int version, int issue, int checkSum);

    // Texts with trailing blanks removed.
    std::string SerialNumber() const;
    std::string ContractId() const;
    // More than 16 characters are cut to 16; fewer are filled with spaces.
    void SetSerialNumber(std::string_view text);
    void SetContractId(std::string_view text);

    void Encode(std::uint8_t* out) const;  // writes kSize bytes
    static ControllerIdentity Decode(const std::uint8_t* in);  // reads kSize bytes

    bool operator==(const ControllerIdentity&) const = default;
};

namespace wire {

// Sizes on the wire.
constexpr std::size_t kCheckSize = 2;
constexpr std::size_t kEntriesPerBlock = 10;
constexpr std::size_t kBlockSkip = 2;  // bytes before the first entry of a block
constexpr std::size_t kEditEntrySize = 19;
constexpr std::size_t kAlarmEntrySize = 17;
constexpr std::size_t kEditBlockPayload = kBlockSkip + kEntriesPerBlock * kEditEntrySize;    // 192
constexpr std::size_t kAlarmBlockPayload = kBlockSkip + kEntriesPerBlock * kAlarmEntrySize;  // 172
constexpr std::size_t kWriteParameterSize = 19;
constexpr std::size_t kPasswordCount = 5;
constexpr std::size_t kPasswordSize = 20;
constexpr std::size_t kPasswordsPayload = kPasswordCount * kPasswordSize;  // 100
constexpr std::size_t kMaxTasks = 255;

using Frame = std::vector<std::uint8_t>;
using Passwords = std::array<std::string, kPasswordCount>;  // levels 1..5

// ---- Check value: polynomial 0x1021, start 0, no final XOR; the data byte enters
// the low byte after the shift (so it is not the usual table-driven CRC value).

// T[i]: i * 256 shifted eight times through the polynomial. T[1] = 0x1021, T[255] = 0x1EF0.
constexpr std::array<std::uint16_t, 256> BuildCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x8000) ? ((v << 1) & 0xFFFF) ^ 0x1021 : (v << 1) & 0xFFFF;
        table[i] = std::uint16_t(v);
    }
    return table;
}

inline constexpr std::array<std::uint16_t, 256> kCrcTable = BuildCrcTable();

// One step: the running value after byte b.
constexpr std::uint16_t CrcStep(std::uint8_t b, std::uint16_t c)
{
    return std::uint16_t(kCrcTable[c >> 8] ^ ((c << 8) & 0xFFFF) ^ b);
}

std::uint16_t CheckValue(const std::uint8_t* bytes, std::size_t count);
inline std::uint16_t CheckValue(std::span<const std::uint8_t> bytes) { return CheckValue(bytes.data(), bytes.size()); }

// Writes the check value of count bytes right after them (bytes must hold count + 2).
void AppendCrc(std::uint8_t* bytes, std::size_t count);
// True when the first count - 2 bytes give the last two, high byte first. False below 2.
bool CheckCrc(const std::uint8_t* bytes, std::size_t count);

inline std::uint16_t GetU16BE(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t GetU32BE(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline void PutU16BE(std::uint8_t* p, std::uint16_t v) { p[0] = std::uint8_t(v >> 8); p[1] = std::uint8_t(v); }
inline void PutU32BE(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24); p[1] = std::uint8_t(v >> 16); p[2] = std::uint8_t(v >> 8); p[3] = std::uint8_t(v);
}

// ---- Lengths by request code. taskCount is the count of the last REQ_TASK_COUNT reply.

bool IsRequestCode(int code);
// Whole request frame (code, payload, check); -1 for codes that are not used.
int RequestFrameLength(int code, int taskCount = 0);
// Reply payload after REPLY_ACK (0 for codes answered by a bare reply); -1 for unused codes.
int ReplyPayloadLength(int code, int taskCount = 0);

// ---- Request frames.

Frame BuildCommand(std::uint8_t code);  // the code alone: a 3-byte frame
Frame BuildReadParameter(std::uint16_t number);
Frame BuildReadEditBlock(std::uint16_t index);
Frame BuildReadAlarmBlock(std::uint16_t index);
Frame BuildWriteParameter(const WriteParameterPayload& payload);
Frame BuildWriteIdentity(const ControllerIdentity& identity);
Frame BuildKeepAlive(std::uint8_t rolling);
// Each password's first 20 characters, the field filled with spaces.
Frame BuildWritePasswords(const Passwords& passwords);
// At most 255 levels are sent (the count byte of the controller's reply is one byte).
Frame BuildWriteTasks(std::span<const std::uint8_t> levels);

// ---- Keep-alive rolling byte: shifted left within 8 bits, 1 when that gives 0.

constexpr std::uint8_t NextRollingByte(std::uint8_t b)
{
    const std::uint8_t next = std::uint8_t(b << 1);
    return next == 0 ? 1 : next;
}
// The echo the controller must give to a keep-alive that carried b.
constexpr bool KeepAliveEchoGood(std::uint8_t sent, std::uint8_t echo) { return echo == NextRollingByte(sent); }

// ---- Replies.

enum class ReplyKind {
    None,         // nothing received
    Good,         // REPLY_ACK with its payload and a good check value
    Short,        // REPLY_ACK but fewer bytes than the code needs (a failed try)
    BadCheck,     // complete but the check value is wrong (a failed try)
    Nak,          // REPLY_NAK or REPLY_NAK_CR (a failed try whatever follows)
    OtherStatus,  // any other status byte: the request counts as answered
};

struct Reply {
    ReplyKind kind = ReplyKind::None;
    std::uint8_t status = 0;
    std::span<const std::uint8_t> payload;  // Good only: points into the received bytes
};

// Judges the bytes received for a request with this code. Bytes past the reply's
// length are not looked at.
Reply ParseReply(int code, std::span<const std::uint8_t> received, int taskCount = 0);

// Payload readers: each returns nothing when the payload is shorter than its record.
struct ParameterValue {
    std::uint16_t number = 0;
    std::uint32_t raw = 0;
};
std::optional<ParameterValue> ParseParameterValue(std::span<const std::uint8_t> payload);
std::optional<std::uint16_t> ParseBlockCount(std::span<const std::uint8_t> payload);
std::optional<ControllerIdentity> ParseIdentity(std::span<const std::uint8_t> payload);
// Five fields of 20 characters with trailing white space removed.
std::optional<Passwords> ParsePasswords(std::span<const std::uint8_t> payload);

// Entries up to the first all-zero one (number and four values zero for an edit entry,
// all 17 bytes zero for an alarm entry), at most ten, and only those wholly inside the
// payload. The two bytes before the first entry are skipped.
std::vector<EditBlockEntry> ParseEditBlock(std::span<const std::uint8_t> payload);
std::vector<AlarmBlockEntry> ParseAlarmBlock(std::span<const std::uint8_t> payload);

} // namespace wire
