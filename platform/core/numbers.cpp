/*
 * Reads and writes numbers as the C library does, but always in the C locale and without undefined
 * results. The integer readers share ReadInteger, which saturates at the caller's bounds. AtoF
 * finds the longest decimal prefix itself, parses it with from_chars, and falls back to strtod_l
 * only when from_chars gives no value. The double-to-integer conversions clamp before casting.
 * FormatC switches the thread to the C locale for the duration of one vsnprintf.
 */
#include "platform/core/numbers.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace kw {
namespace {

bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Created once and then shared by AtoF and FormatC; static initialisation makes the first call
// thread-safe.
locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Reads sign and digits; returns the saturated value within [lo, hi].
int64_t ReadInteger(std::string_view s, int64_t lo, int64_t hi) {
    size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    bool negative = false;
    // A sign is taken only directly before the digits; "- 5" reads as 0.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    bool saturated = false;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        // Digits past the point of overflow are still consumed but ignored, so the loop always
        // stops at the first non-digit.
        if (saturated) continue;
        int d = s[i] - '0';
        // Accumulate as a negative magnitude so INT64_MIN fits.
        if (v < (INT64_MIN + d) / 10) { saturated = true; continue; }
        v = v * 10 - d;
    }
    if (saturated) return negative ? lo : hi;
    if (!negative) {
        // v may be INT64_MIN here, which has no positive counterpart, so it is compared against
        // -hi before being negated. For example, AtoI("3000000000") gives v = -3000000000 <
        // -INT_MAX, so the result is INT_MAX.
        if (v < -hi) return hi;
        return -v;
    }
    return v < lo ? lo : v;
}

} // namespace

int AtoI(std::string_view text) {
    return static_cast<int>(ReadInteger(text, INT_MIN, INT_MAX));
}

int32_t AtoL(std::string_view text) {
    return static_cast<int32_t>(ReadInteger(text, INT32_MIN, INT32_MAX));
}

int64_t AtoLL(std::string_view text) {
    return ReadInteger(text, INT64_MIN, INT64_MAX);
}

double AtoF(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
    }
    // No digit on either side of the point, as in "." or "-e5", reads as 0 like atof.
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // An exponent without digits is left out of the prefix: "1e" and "1e+" both read as 1.
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) ++j;
            i = j;
        }
    }
    // from_chars reads the same text to the same nearest double, in a fraction of
    // strtod's time; out of range it gives no value, and strtod's infinity or
    // zero is kept for that case.
    const char* first = s.data() + start;
    // from_chars does not accept a leading '+', though the prefix may start with one.
    if (*first == '+') ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, s.data() + i, value);
    if (error == std::errc() && end == s.data() + i) return value;
    // strtod_l needs a NUL-terminated string, so only the prefix is copied; the fallback still
    // reads no more than the scan accepted.
    std::string prefix(s.substr(start, i - start));
    return strtod_l(prefix.c_str(), nullptr, CLocale());
}

int32_t DoubleToInt32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
    if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
    // Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
    return static_cast<int32_t>(v);
}

uint32_t DoubleToUInt32(double v) {
    if (std::isnan(v) || v <= 0.0) return 0;
    if (v >= static_cast<double>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}

int64_t DoubleToInt64(double v) {
    if (std::isnan(v)) return 0;
    // 2^63 is exactly representable; anything at or above it saturates.
    if (v >= 9223372036854775808.0) return INT64_MAX;
    // -2^63 equals INT64_MIN exactly, so that value itself also maps to INT64_MIN.
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(v);
}

std::string FormatC(const char* format, ...) {
    locale_t old = uselocale(CLocale());
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so the copy is kept for the second pass in case the text
    // exceeds the stack buffer.
    va_copy(copy, args);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    std::string out;
    if (n < 0) {
        out.clear();
    } else if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        out.assign(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
    uselocale(old);
    return out;
}

} // namespace kw
