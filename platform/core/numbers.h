// Number reading and writing the C way, in the C locale, whatever the user's locale.
// Readers skip leading blanks, take the longest valid decimal prefix and give 0 when
// there is none. Conversions from double saturate instead of being undefined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kw {

// atoi: optional sign and decimal digits; out-of-range saturates to INT_MIN/INT_MAX.
int AtoI(std::string_view text);
// atol with the 32-bit long of the controller's tools.
int32_t AtoL(std::string_view text);
int64_t AtoLL(std::string_view text);

// atof: decimal only (no hex, no "inf" or "nan" words); overflow gives +/-HUGE_VAL,
// underflow 0.
double AtoF(std::string_view text);

// Saturating conversions: NaN gives 0, values beyond the range give its end.
int32_t  DoubleToInt32(double value);
uint32_t DoubleToUInt32(double value);
int64_t  DoubleToInt64(double value);

// printf-style formatting in the C locale (decimal point, never a comma).
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kw
