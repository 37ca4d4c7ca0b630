/*
 * Maps the tools' port names to device paths: ResolvePortName checks the letters and digits and
 * passes the number to ResolveComPort or ResolveLptPort, and both go through Resolve, where an
 * environment override wins over the numbered device.
 */
#include "platform/core/port_map.h"

#include "platform/core/numbers.h"

#include <cstdlib>

namespace kw {

namespace {

std::string Resolve(const char* prefix, const char* device, int n)
{
    // For example n = 3 with prefix "COM" looks up KW_COM3 and, when it is unset or empty, gives
    // /dev/ttyS2.
    if (n <= 0) return {};
    const std::string var = FormatC("KW_%s%d", prefix, n);
    if (const char* override = std::getenv(var.c_str()); override && *override) return override;
    return FormatC("%s%d", device, n - 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace

std::string ResolveComPort(int n) { return Resolve("COM", "/dev/ttyS", n); }

std::string ResolveLptPort(int n) { return Resolve("LPT", "/dev/lp", n); }

std::string ResolvePortName(std::string_view name)
{
    // At least four characters means at least one digit, so "COM" alone is refused; "COM0" passes
    // here but Resolve returns "" for 0.
    if (name.size() < 4) return {};
    const std::string_view digits = name.substr(3);
    for (char c : digits)
        if (c < '0' || c > '9') return {};
    // Longer numbers are no port any machine has; refuse them instead of saturating.
    if (digits.size() > 3) return {};
    const int n = AtoI(digits);
    if (EqualNoCase(name.substr(0, 3), "COM")) return ResolveComPort(n);
    if (EqualNoCase(name.substr(0, 3), "LPT")) return ResolveLptPort(n);
    return {};
}

} // namespace kw
