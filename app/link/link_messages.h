// Messages the link engine posts to windows (kw::PostMessage). The link's threads
// never call window code: every answer of the controller reaches the GUI thread as
// one of these. Their numbers, receivers and lParam kinds are listed in
// platform/core/message_ids.h.
// A message whose receiver is 0 (no reply window, no alarm banner) is not posted
// and its copy is freed at once.
#pragma once

#include "platform/core/message_ids.h"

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
