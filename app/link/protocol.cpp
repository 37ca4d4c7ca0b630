/*
 * Builds request frames and judges reply frames for the controller protocol. Each builder lays out
 * the code and a big-endian payload, and Finish appends the 16-bit check value. ParseReply checks
 * the status byte, then the length expected for the code (and task count), then the check value,
 * and hands a Good payload to one of the Parse* readers. ControllerIdentity keeps its five packed
 * software bytes and two blank-padded 16-character texts exactly as they sit on the wire.
 */
#include "app/link/protocol.h"

#include <algorithm>

// ---- ControllerIdentity

ControllerIdentity::ControllerIdentity()
{
    // The texts start as spaces, so an identity that was never set encodes as blanks, not NULs.
    serialNumber.fill(' ');
    contractId.fill(' ');
}

// Example: SetSoftware(517, 45, …) stores packed[0]=129 and packed[1]=86. Then 129*4 + (86>>6) =
// 516 + 1 = 517.
int ControllerIdentity::Version() const { return packed[0] * 4 + (packed[1] >> 6); }

// The issue's upper six bits sit in the low six bits of packed[1], and its lowest bit is the top
// bit of packed[2]. Example: ((86<<1)&0x7E) = 44, plus 128>>7 = 1, gives 45.
int ControllerIdentity::Issue() const { return ((packed[1] << 1) & 0x7E) + (packed[2] >> 7); }

int ControllerIdentity::CheckSum() const { return packed[3] * 256 + packed[4]; }

void ControllerIdentity::SetSoftware(int version, int issue, int checkSum)
{
    version &= 0x3FF;
    issue &= 0x7F;
    checkSum &= 0xFFFF;
    packed[0] = std::uint8_t(version >> 2);
    packed[1] = std::uint8_t(((version << 6) & 0xFF) + ((issue >> 1) & 0x3F));
    packed[2] = std::uint8_t((issue << 7) & 0x80);
    packed[3] = std::uint8_t(checkSum >> 8);
    packed[4] = std::uint8_t(checkSum & 0xFF);
}

namespace {

std::string Trimmed(const char* text, std::size_t size)
{
    std::size_t n = size;
    // Only trailing blanks, tabs, CR, LF and NUL are cut. Leading and inner characters stay.
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' ||
                     text[n - 1] == '\n' || text[n - 1] == '\0'))
        --n;
    return std::string(text, n);
}

// No terminator is written. Text longer than the field is cut to its size, and the rest of the
// field is filled with spaces.
void SetField(char* field, std::size_t size, std::string_view text)
{
    const std::size_t n = std::min(size, text.size());
    std::copy_n(text.data(), n, field);
    std::fill(field + n, field + size, ' ');
}

} // namespace

std::string ControllerIdentity::SerialNumber() const { return Trimmed(serialNumber.data(), kTextSize); }
std::string ControllerIdentity::ContractId() const { return Trimmed(contractId.data(), kTextSize); }
void ControllerIdentity::SetSerialNumber(std::string_view text) { SetField(serialNumber.data(), kTextSize, text); }
void ControllerIdentity::SetContractId(std::string_view text) { SetField(contractId.data(), kTextSize, text); }

// The layout is 5 packed bytes, the serial number at offset 5 and the contract id at offset 21,
// for 37 bytes in all.
void ControllerIdentity::Encode(std::uint8_t* out) const
{
    std::copy(packed.begin(), packed.end(), out);
    std::copy(serialNumber.begin(), serialNumber.end(), out + 5);
    std::copy(contractId.begin(), contractId.end(), out + 5 + kTextSize);
}

ControllerIdentity ControllerIdentity::Decode(const std::uint8_t* in)
{
    ControllerIdentity id;
    std::copy_n(in, 5, id.packed.begin());
    std::copy_n(in + 5, kTextSize, id.serialNumber.begin());
    std::copy_n(in + 5 + kTextSize, kTextSize, id.contractId.begin());
    return id;
}

namespace wire {

std::uint16_t CheckValue(const std::uint8_t* bytes, std::size_t count)
{
    // The running value starts at 0, so zero bytes give a check value of 0.
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < count; ++i) c = CrcStep(bytes[i], c);
    return c;
}

void AppendCrc(std::uint8_t* bytes, std::size_t count) { PutU16BE(bytes + count, CheckValue(bytes, count)); }

bool CheckCrc(const std::uint8_t* bytes, std::size_t count)
{
    if (count < kCheckSize) return false;
    return CheckValue(bytes, count - kCheckSize) == GetU16BE(bytes + count - kCheckSize);
}

// Codes 10, 11, 13 and everything above 19 are unused.
bool IsRequestCode(int code) { return (code >= 0 && code <= 9) || code == 12 || (code >= 14 && code <= 19); }

namespace {

// A negative task count becomes 0, and anything above 255 becomes 255.
int ClampTasks(int taskCount) { return std::clamp(taskCount, 0, int(kMaxTasks)); }

// Request payload sizes; -1 for unused codes.
int RequestPayloadLength(int code, int taskCount)
{
    switch (code) {
    case REQ_READ_PARAMETER:
    case REQ_READ_EDIT_BLOCK:
    case REQ_READ_ALARM_BLOCK: return 2;
    case REQ_WRITE_PARAMETER: return int(kWriteParameterSize);
    case REQ_WRITE_ID: return int(ControllerIdentity::kSize);
    case REQ_KEEP_ALIVE: return 1;
    case REQ_WRITE_PASSWORDS: return int(kPasswordsPayload);
    // Example: with taskCount 300 the payload is 255 bytes, so the frame is 1 + 255 + 2 = 258
    // bytes.
    case REQ_WRITE_TASKS: return ClampTasks(taskCount);
    default: return IsRequestCode(code) ? 0 : -1;
    }
}

Frame Finish(Frame frame)
{
    const std::size_t n = frame.size();
    // The check value covers the code byte and the payload, and is written into the two bytes just
    // added.
    frame.resize(n + kCheckSize);
    AppendCrc(frame.data(), n);
    return frame;
}

Frame WithIndex(std::uint8_t code, std::uint16_t value)
{
    Frame f(3);
    f[0] = code;
    PutU16BE(&f[1], value);
    return Finish(std::move(f));
}

} // namespace

int RequestFrameLength(int code, int taskCount)
{
    const int n = RequestPayloadLength(code, taskCount);
    // Example: REQ_WRITE_PARAMETER gives 1 + 19 + 2 = 22 bytes, and a bare command gives 3.
    return n < 0 ? -1 : 1 + n + int(kCheckSize);
}

int ReplyPayloadLength(int code, int taskCount)
{
    switch (code) {
    case REQ_READ_PARAMETER: return 6;
    case REQ_EDIT_BLOCK_COUNT:
    case REQ_ALARM_BLOCK_COUNT: return 2;
    case REQ_READ_EDIT_BLOCK: return int(kEditBlockPayload);
    case REQ_READ_ID: return int(ControllerIdentity::kSize);
    case REQ_READ_ALARM_BLOCK: return int(kAlarmBlockPayload);
    case REQ_KEEP_ALIVE: return 1;
    case REQ_READ_PASSWORDS: return int(kPasswordsPayload);
    case REQ_TASK_COUNT: return 1;
    case REQ_READ_TASKS: return ClampTasks(taskCount);
    default: return IsRequestCode(code) ? 0 : -1;
    }
}

Frame BuildCommand(std::uint8_t code) { return Finish(Frame{code}); }
Frame BuildReadParameter(std::uint16_t number) { return WithIndex(REQ_READ_PARAMETER, number); }
Frame BuildReadEditBlock(std::uint16_t index) { return WithIndex(REQ_READ_EDIT_BLOCK, index); }
Frame BuildReadAlarmBlock(std::uint16_t index) { return WithIndex(REQ_READ_ALARM_BLOCK, index); }

Frame BuildWriteParameter(const WriteParameterPayload& p)
{
    Frame f(1 + kWriteParameterSize);
    f[0] = REQ_WRITE_PARAMETER;
    PutU16BE(&f[1], p.number);
    PutU32BE(&f[3], p.current);
    // The high limit goes at offset 11 and the low limit at 15, the opposite of the struct's
    // member order. The level sits at 19.
    PutU32BE(&f[7], p.preset);
    PutU32BE(&f[11], p.highLimit);
    PutU32BE(&f[15], p.lowLimit);
    f[19] = p.level;
    return Finish(std::move(f));
}

Frame BuildWriteIdentity(const ControllerIdentity& identity)
{
    Frame f(1 + ControllerIdentity::kSize);
    f[0] = REQ_WRITE_ID;
    identity.Encode(&f[1]);
    return Finish(std::move(f));
}

Frame BuildKeepAlive(std::uint8_t rolling) { return Finish(Frame{REQ_KEEP_ALIVE, rolling}); }

Frame BuildWritePasswords(const Passwords& passwords)
{
    // The frame starts filled with spaces, so a short password leaves its field blank-padded. A
    // 25-character password keeps only its first 20.
    Frame f(1 + kPasswordsPayload, ' ');
    f[0] = REQ_WRITE_PASSWORDS;
    for (std::size_t i = 0; i < kPasswordCount; ++i) {
        const std::string& pw = passwords[i];
        std::copy_n(pw.begin(), std::min(pw.size(), kPasswordSize), f.begin() + 1 + i * kPasswordSize);
    }
    return Finish(std::move(f));
}

Frame BuildWriteTasks(std::span<const std::uint8_t> levels)
{
    // More than 255 levels are cut to 255. An empty span gives a 3-byte frame.
    const std::size_t n = std::min(levels.size(), kMaxTasks);
    Frame f(1 + n);
    f[0] = REQ_WRITE_TASKS;
    std::copy_n(levels.begin(), n, f.begin() + 1);
    return Finish(std::move(f));
}

Reply ParseReply(int code, std::span<const std::uint8_t> received, int taskCount)
{
    Reply r;
    // With nothing received the kind stays None and the status stays 0.
    if (received.empty()) return r;
    r.status = received[0];
    // NAK is judged before any length check, so a NAK with extra or missing bytes is still Nak.
    if (r.status == REPLY_NAK || r.status == REPLY_NAK_CR) {
        r.kind = ReplyKind::Nak;
        return r;
    }
    if (r.status != REPLY_ACK) {
        r.kind = ReplyKind::OtherStatus;
        return r;
    }
    const int m = ReplyPayloadLength(code, taskCount);
    if (m < 0) {
        // No reply layout for a code that is not used: nothing to trust.
        r.kind = ReplyKind::BadCheck;
        return r;
    }
    // Example: a REQ_READ_PARAMETER reply needs 1 + 6 + 2 = 9 bytes. The check covers the status
    // byte and the payload, and bytes after the ninth are ignored.
    const std::size_t total = 1 + std::size_t(m) + kCheckSize;
    if (received.size() < total) {
        r.kind = ReplyKind::Short;
        return r;
    }
    if (!CheckCrc(received.data(), total)) {
        r.kind = ReplyKind::BadCheck;
        return r;
    }
    r.kind = ReplyKind::Good;
    // The payload points into `received`, so that buffer must outlive the Reply.
    r.payload = received.subspan(1, std::size_t(m));
    return r;
}

std::optional<ParameterValue> ParseParameterValue(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 6) return std::nullopt;
    // The number comes from bytes 0–1 and the raw value from bytes 2–5.
    return ParameterValue{GetU16BE(&payload[0]), GetU32BE(&payload[2])};
}

std::optional<std::uint16_t> ParseBlockCount(std::span<const std::uint8_t> payload)
{
    if (payload.size() < 2) return std::nullopt;
    return GetU16BE(&payload[0]);
}

std::optional<ControllerIdentity> ParseIdentity(std::span<const std::uint8_t> payload)
{
    if (payload.size() < ControllerIdentity::kSize) return std::nullopt;
    return ControllerIdentity::Decode(payload.data());
}

std::optional<Passwords> ParsePasswords(std::span<const std::uint8_t> payload)
{
    if (payload.size() < kPasswordsPayload) return std::nullopt;
    Passwords out;
    for (std::size_t i = 0; i < kPasswordCount; ++i) {
        const char* field = reinterpret_cast<const char*>(payload.data() + i * kPasswordSize);
        std::size_t n = kPasswordSize;
        while (n > 0 && (field[n - 1] == ' ' || (field[n - 1] >= '\t' && field[n - 1] <= '\r'))) --n;
        out[i].assign(field, n);
    }
    return out;
}

std::vector<EditBlockEntry> ParseEditBlock(std::span<const std::uint8_t> payload)
{
    std::vector<EditBlockEntry> out;
    for (std::size_t i = 0; i < kEntriesPerBlock; ++i) {
        // Entry i starts at 2 + 19*i. The last entry, i=9, starts at 173 and ends at 192, the full
        // edit block payload.
        const std::size_t at = kBlockSkip + i * kEditEntrySize;
        if (at + kEditEntrySize > payload.size()) break;
        const std::uint8_t* p = &payload[at];
        EditBlockEntry e;
        e.number = GetU16BE(p);
        e.current = GetU32BE(p + 2);
        e.preset = GetU32BE(p + 6);
        e.highLimit = GetU32BE(p + 10);
        e.lowLimit = GetU32BE(p + 14);
        e.level = p[18];
        // The level is not part of the end test, so an entry whose only non-zero field is the
        // level also ends the list.
        if (e.number == 0 && e.current == 0 && e.preset == 0 && e.highLimit == 0 && e.lowLimit == 0) break;
        out.push_back(e);
    }
    return out;
}

std::vector<AlarmBlockEntry> ParseAlarmBlock(std::span<const std::uint8_t> payload)
{
    std::vector<AlarmBlockEntry> out;
    for (std::size_t i = 0; i < kEntriesPerBlock; ++i) {
        const std::size_t at = kBlockSkip + i * kAlarmEntrySize;
        if (at + kAlarmEntrySize > payload.size()) break;
        const std::uint8_t* p = &payload[at];
        // The end test looks at all 17 raw bytes before anything is decoded.
        if (std::all_of(p, p + kAlarmEntrySize, [](std::uint8_t b) { return b == 0; })) break;
        AlarmBlockEntry e;
        e.number = GetU16BE(p);
        e.state = p[2];
        // Date digits are at offsets 3–8 and time digits at offsets 9–14.
        std::copy_n(p + 3, 6, e.date.begin());
        std::copy_n(p + 9, 6, e.time.begin());
        e.tenths = p[15];
        e.hundredths = p[16];
        out.push_back(e);
    }
    return out;
}

} // namespace wire
