// The OK/Cancel question asked when an entered value lies outside its limits.
#pragma once

// Text 213 (above its limit) when tooHigh, else text 212 (below its limit).
// Returns true when the operator pressed OK.
bool ConfirmOutOfRange(bool tooHigh);
