// Port map: the program names ports the way the controller tools always did
// ("COM n", "LPT n"); on Linux each name resolves to a device path. An environment
// variable per port points it elsewhere (a USB adapter, or a pseudo-terminal in
// tests and the demo).
#pragma once

#include <string>
#include <string_view>

namespace kw {

// "COM n": $KW_COM<n> when set and not empty, else /dev/ttyS(n-1). "" for n <= 0.
std::string ResolveComPort(int n);

// "LPT n": $KW_LPT<n> when set and not empty, else /dev/lp(n-1). "" for n <= 0.
std::string ResolveLptPort(int n);

// A port by name: "COM1", "LPT2", ... (letters in any case, no blanks). "" when the
// name is not one of those forms.
std::string ResolvePortName(std::string_view name);

} // namespace kw
