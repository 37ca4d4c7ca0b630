// Every window message number of the program, in one table: the platform's own and
// the program's private range 0x8064 to 0x807B (0x8066 is not assigned). Each
// message has one name, used by its sender and its receiver. The table sits in the
// platform so that the link, the windows and the plug-ins can all reach it.
//
// lParam kinds of the link's messages:
//   plain - a number carried in lParam itself;
//   copy  - the complete reply frame as received (status byte first, check bytes
//           last) in the message's payload vector, which the message owns; lParam 0;
//   none  - lParam 0.
#pragma once

#include "platform/core/messages.h"

#include <array>
#include <cstddef>

namespace kw {

inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Sent by a plug-in to its host window after a drag changed a run-time value (lParam: the record).
inline constexpr UINT WM_GRAPHIC_VALUE_EDIT = 0x807A;

} // namespace kw

// Posted by the link engine.
inline constexpr kw::UINT WM_BOOT_SYNC = 0x8064;          // reply window; lParam plain: the byte answered to the sync
inline constexpr kw::UINT WM_BOOT_REQUEST = 0x8065;       // reply window; "$REQ" in boot text mode (line or block)
inline constexpr kw::UINT WM_BOOT_FINISHED = 0x8067;      // reply window; "$FIN"
inline constexpr kw::UINT WM_BOOT_ERROR = 0x8068;         // reply window; "$ERR", "B+", "B:" or "PROGFAIL"
inline constexpr kw::UINT WM_PARAM_VALUE = 0x8069;        // main frame; wParam number, lParam plain: raw 32-bit value
inline constexpr kw::UINT WM_COMMS_FAILED = 0x806A;       // reply window, else main frame; wParam the failed code, lParam why
inline constexpr kw::UINT WM_ENGINE_STOP_ACK = 0x806B;    // alarm banner
inline constexpr kw::UINT WM_PASSWORDS_FETCHED = 0x806C;  // reply window; copy (103 bytes)
inline constexpr kw::UINT WM_PASSWORDS_SET = 0x806D;      // reply window
inline constexpr kw::UINT WM_ID_FETCHED = 0x806E;         // reply window; copy (40 bytes)
inline constexpr kw::UINT WM_SIGN_OFF_ACK = 0x806F;       // alarm banner
inline constexpr kw::UINT WM_PARAM_SET_ACK = 0x8070;      // reply window
inline constexpr kw::UINT WM_EDIT_BLOCK = 0x8071;         // reply window; copy (195 bytes)
inline constexpr kw::UINT WM_EDIT_INFO = 0x8072;          // reply window; copy (5 bytes)
inline constexpr kw::UINT WM_ALARM_BLOCK = 0x8073;        // main frame; copy (175 bytes)
inline constexpr kw::UINT WM_ALARMS_DONE = 0x8074;        // main frame; after the last alarm block of a poll
inline constexpr kw::UINT WM_ID_SET_ACK = 0x8075;         // reply window
inline constexpr kw::UINT WM_TASKS_FETCHED = 0x8076;      // reply window; copy (task count + 3 bytes)
inline constexpr kw::UINT WM_TASKS_SET = 0x8077;          // reply window

// Posted by the grid frame to itself: lParam = column * 65536 + row.
inline constexpr kw::UINT WM_GRID_CELL_CLICK = 0x8078;

// Sent by a graphic window to its canvas (lParam: the graphic window).
inline constexpr kw::UINT WM_GRAPHIC_CLOSED = 0x8079;
inline constexpr kw::UINT WM_GRAPHIC_MOVED = 0x807B;

namespace kw {

// True when no two of the ids are equal.
template <std::size_t N>
constexpr bool AllDistinct(const std::array<UINT, N>& ids) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (ids[i] == ids[j]) return false;
    return true;
}

// A new message goes into this list too, so that the build refuses a number given twice.
inline constexpr std::array kAllMessageIds{
    WM_TIMER, WM_USER, WM_APP,
    ::WM_BOOT_SYNC, ::WM_BOOT_REQUEST, ::WM_BOOT_FINISHED, ::WM_BOOT_ERROR, ::WM_PARAM_VALUE,
    ::WM_COMMS_FAILED, ::WM_ENGINE_STOP_ACK, ::WM_PASSWORDS_FETCHED, ::WM_PASSWORDS_SET, ::WM_ID_FETCHED,
    ::WM_SIGN_OFF_ACK, ::WM_PARAM_SET_ACK, ::WM_EDIT_BLOCK, ::WM_EDIT_INFO, ::WM_ALARM_BLOCK,
    ::WM_ALARMS_DONE, ::WM_ID_SET_ACK, ::WM_TASKS_FETCHED, ::WM_TASKS_SET,
    ::WM_GRID_CELL_CLICK, ::WM_GRAPHIC_CLOSED, WM_GRAPHIC_VALUE_EDIT, ::WM_GRAPHIC_MOVED,
};
static_assert(AllDistinct(kAllMessageIds), "two window messages share a number");

} // namespace kw
