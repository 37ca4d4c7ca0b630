// Readers of the definition string that configures one graphic type: fields are
// separated by the byte 0xFF, an opening double quote became 0xFE and a closing
// one a blank. Each reader clears `error` on entry and sets it to 1 on failure,
// so a parser tests it after every call and stops at the first failure.
#pragma once

#include "platform/gui/gdi_objects.h"
#include "platform/gui/gdi_types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw {
class CDC;
}

namespace kw::plugin {

inline constexpr char kFieldSeparator = '\xFF';
inline constexpr char kOpenQuoteMark = '\xFE';

// A definition split into its fields in one pass, so that reading any field
// costs the same however many come before it (a definition may hold thousands
// of names). The readers below give the same results on it as on the string.
class DefinitionReader {
public:
    explicit DefinitionReader(std::string_view definition);
    // Field n as it stands between its separators; error 1 when there is none.
    std::string_view Raw(int n, int& error) const;
    size_t FieldCount() const { return fields_.size(); }

private:
    std::vector<std::string_view> fields_;
};

// Field n (from 0), with leading blanks and then leading 0xFE bytes removed;
// empty with error 1 when the string has fewer than n separators.
std::string GetDefinitionField(const DefinitionReader& definition, int n, int& error);
std::string GetDefinitionField(std::string_view definition, int n, int& error);

// A colour word (first letter in capitals) in one field, or "RGB(r" and the
// green and blue fields after it; each part taken modulo 256. Advances `index`
// past the fields read. Failure: white with error 1.
COLORREF ParseColourField(const DefinitionReader& definition, int& index, int& error);
COLORREF ParseColourField(std::string_view definition, int& index, int& error);

// Six fields joined with "," ("Arial,10,0,0,0,0"); empty with error 1 when any is missing.
std::string MakeFontDescription(const DefinitionReader& definition, int& index, int& error);
std::string MakeFontDescription(std::string_view definition, int& index, int& error);

// A font for drawing on `target` from a six-part description, turned by `angle`
// tenths of a degree and scaled on printers by the whole-number ratio of the
// target's vertical resolution to the screen's (at least 1). Null when it cannot be made.
std::unique_ptr<CFont> CreateDefinitionFont(CDC* target, std::string_view description, int angle);
// The same without an angle (horizontal text).
std::unique_ptr<CFont> CreateDefinitionFont(CDC* target, std::string_view description);

} // namespace kw::plugin
