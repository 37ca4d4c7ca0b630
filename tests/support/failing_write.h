// A full disk on demand for the saves: the write call of every atomic save is
// replaced by one that fails the chosen write with ENOSPC.
#pragma once

namespace kw::testing {

// Makes the n-th low-level write from now on (1 = the next one) fail as a full
// disk would; 0 switches it off. It disarms itself once it fired.
void FailNthAtomicWrite(int n);

} // namespace kw::testing
