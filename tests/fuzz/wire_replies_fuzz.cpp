// Controller replies of any bytes. The first byte picks the request code, the second
// the task count of the last task-count reply, the third whether the target seals
// the reply with a good check value (so the payload readers are reached, which a
// fuzzer would seldom do by finding the check value itself); the rest is what came
// down the line. Every payload reader also reads the raw bytes.
#include "app/link/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

void ReadPayload(std::span<const std::uint8_t> payload) {
    using namespace wire;
    if (const auto value = ParseParameterValue(payload); value && payload.size() < 6) __builtin_trap();
    (void)ParseBlockCount(payload);
    if (const auto id = ParseIdentity(payload)) {
        // What was reported writes back byte for byte.
        std::uint8_t again[ControllerIdentity::kSize];
        id->Encode(again);
        if (std::memcmp(again, payload.data(), sizeof again) != 0) __builtin_trap();
        if (id->SerialNumber().size() > ControllerIdentity::kTextSize) __builtin_trap();
        if (id->ContractId().size() > ControllerIdentity::kTextSize) __builtin_trap();
    }
    if (const auto passwords = ParsePasswords(payload))
        for (const auto& p : *passwords)
            if (p.size() > kPasswordSize) __builtin_trap();
    if (ParseEditBlock(payload).size() > kEntriesPerBlock) __builtin_trap();
    if (ParseAlarmBlock(payload).size() > kEntriesPerBlock) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int code = data[0] % 24;
    const int taskCount = data[1];
    const bool seal = data[2] & 1;
    std::vector<std::uint8_t> received(data + 3, data + size);

    const int length = wire::ReplyPayloadLength(code, taskCount);
    if (seal && length >= 0 && received.size() >= 1 + std::size_t(length)) {
        received.insert(received.begin() + 1 + length, {0, 0});
        wire::AppendCrc(received.data(), 1 + std::size_t(length));
    }

    const wire::Reply reply = wire::ParseReply(code, received, taskCount);
    if (reply.kind == wire::ReplyKind::Good) {
        if (length < 0 || reply.payload.size() != std::size_t(length)) __builtin_trap();
        if (reply.payload.data() != received.data() + 1) __builtin_trap();
        ReadPayload(reply.payload);
    } else if (!reply.payload.empty()) {
        __builtin_trap();
    }
    ReadPayload(received);
    return 0;
}
