// Messages the link engine posts to windows (kw::PostMessage). The link's threads
// never call window code: every answer of the controller reaches the GUI thread as
// one of these.
//
// lParam kinds:
//   plain - a number carried in lParam itself;
//   copy  - the complete reply frame as received (status byte first, check bytes
//           last) in the message's payload vector, which the message owns; lParam 0;
//   none  - lParam 0.
// A message whose receiver is 0 (no reply window, no alarm banner) is not posted
// and its copy is freed at once.
#pragma once

#include "platform/core/messages.h"

enum LinkMessage : kw::UINT {
    WM_BOOT_SYNC = 0x8064,          // reply window; lParam plain: the byte answered to the sync
    WM_BOOT_REQUEST = 0x8065,       // reply window; "$REQ" in boot text mode (line or block)
    // 0x8066 is not assigned.
    WM_BOOT_FINISHED = 0x8067,      // reply window; "$FIN"
    WM_BOOT_ERROR = 0x8068,         // reply window; "$ERR", "B+", "B:" or "PROGFAIL"
    WM_PARAM_VALUE = 0x8069,        // main frame; wParam number, lParam plain: raw 32-bit value
    WM_COMMS_FAILED = 0x806A,       // reply window, else main frame; wParam the failed code, lParam why
    WM_ENGINE_STOP_ACK = 0x806B,    // alarm banner
    WM_PASSWORDS_FETCHED = 0x806C,  // reply window; copy (103 bytes)
    WM_PASSWORDS_SET = 0x806D,      // reply window
    WM_ID_FETCHED = 0x806E,         // reply window; copy (40 bytes)
    WM_SIGN_OFF_ACK = 0x806F,       // alarm banner
    WM_PARAM_SET_ACK = 0x8070,      // reply window
    WM_EDIT_BLOCK = 0x8071,         // reply window; copy (195 bytes)
    WM_EDIT_INFO = 0x8072,          // reply window; copy (5 bytes)
    WM_ALARM_BLOCK = 0x8073,        // main frame; copy (175 bytes)
    WM_ALARMS_DONE = 0x8074,        // main frame; after the last alarm block of a poll
    WM_ID_SET_ACK = 0x8075,         // reply window
    WM_TASKS_FETCHED = 0x8076,      // reply window; copy (task count + 3 bytes)
    WM_TASKS_SET = 0x8077,          // reply window
};

// lParam of WM_COMMS_FAILED when a keep-alive was answered with the wrong echo (a
// keep-alive that got no good answer at all fails with 0, as any request does).
inline constexpr kw::LPARAM COMMS_FAILED_WRONG_ECHO = 1;
// lParam of WM_COMMS_FAILED to the reply window when the request it waits for was
// answered with a status byte the protocol does not know. The link itself goes on:
// nothing is sent again and the queue is kept.
inline constexpr kw::LPARAM COMMS_FAILED_UNKNOWN_STATUS = 2;

// The first and last value of the link's range.
inline constexpr kw::UINT kFirstLinkMessage = WM_BOOT_SYNC;
inline constexpr kw::UINT kLastLinkMessage = WM_TASKS_SET;
