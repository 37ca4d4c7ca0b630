// Parameter-set files (.PAR): the contract's version and issue, then one 96-byte
// record per Edit-mode parameter in list order (seven elements of unsigned raw,
// signed raw and no-value flag, the two steps and the access level), all
// little-endian 32-bit. The values go to the controller with the next save, so a
// file is taken whole or not at all; what a save writes is always taken back.
#pragma once

#include "app/model/parameter_list.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr size_t kParameterSetHeader = 8;
inline constexpr size_t kParameterSetRecord = 96;
inline constexpr int kMaxAccessLevel = 5;

enum class ParameterSetStatus {
    Ok,
    WrongVersion,   // `fileValue` holds the file's version
    WrongIssue,     // `fileValue` holds the file's issue
    WrongSize,      // not 8 + 96 x the list's count bytes
    OutOfRange,     // an access level outside 0 to 5
};

struct ParameterSetResult {
    ParameterSetStatus status = ParameterSetStatus::Ok;
    int32_t fileValue = 0;
    int recordIndex = -1;   // OutOfRange: the first refused record
};

// The file image of the list.
std::vector<uint8_t> BuildParameterSet(int32_t version, int32_t issue, const CParameterList& list);

// Checks a file image against the contract and, only when all of it is acceptable,
// takes it into the list: elements 0 to 3 marked changed, doubles recomputed. The
// factory elements (4 to 6) are read past and stay the contract's.
ParameterSetResult ApplyParameterSet(std::span<const uint8_t> bytes, int32_t version, int32_t issue,
                                     CParameterList& list);
