/*
 * Splits a definition string into its fields once, and reads those fields. GetDefinitionField
 * trims one field. ParseColourField and MakeFontDescription walk fields from the caller's `index`,
 * advancing it past each field they read and stopping at the first error. The string_view
 * overloads build a new DefinitionReader on every call, so each such call splits the whole string
 * again. CreateDefinitionFont passes a six-part description to the platform's font maker.
 */
#include "plugins/framework/definition.h"

#include "platform/core/numbers.h"
#include "platform/gui/fonts.h"

namespace kw::plugin {

// A string with k separators gives k+1 fields. The last one is pushed after the loop, so an empty
// definition still gives one empty field, and two adjacent separators give an empty field between
// them. The views point into `definition`, which must outlive the reader.
DefinitionReader::DefinitionReader(std::string_view definition) {
    size_t start = 0;
    for (;;) {
        const size_t separator = definition.find(kFieldSeparator, start);
        if (separator == std::string_view::npos) break;
        fields_.push_back(definition.substr(start, separator - start));
        start = separator + 1;
    }
    fields_.push_back(definition.substr(start));
}

std::string_view DefinitionReader::Raw(int n, int& error) const {
    error = 0;
    if (n < 0 || static_cast<size_t>(n) >= fields_.size()) {
        // A negative field number reads the first field, as counting no separators does.
        if (n < 0 && !fields_.empty()) return fields_.front();
        error = 1;
        return {};
    }
    return fields_[static_cast<size_t>(n)];
}

std::string GetDefinitionField(const DefinitionReader& definition, int n, int& error) {
    std::string_view field = definition.Raw(n, error);
    if (error) return {};
    // Blanks first, then quote marks: a blank inside the quotes is the field's own.
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.front() == kOpenQuoteMark) field.remove_prefix(1);
    return std::string(field);
}

std::string GetDefinitionField(std::string_view definition, int n, int& error) {
    return GetDefinitionField(DefinitionReader(definition), n, error);
}

// The colour field is counted as read before its word is checked, so a failed word still leaves
// `index` one further on. The RGB form moves it two more, past the green and blue fields.
COLORREF ParseColourField(const DefinitionReader& definition, int& index, int& error) {
    constexpr COLORREF kWhite = 0xFFFFFF;
    error = 0;
    const std::string field = GetDefinitionField(definition, index, error);
    if (error) return kWhite;
    ++index;
    // Short fields ("B", "R") are tested only as far as they reach.
    auto at = [&field](size_t i) { return i < field.size() ? field[i] : '\0'; };
    switch (at(0)) {
    // Only the third letter tells the two apart: "BLUE" gives blue, while "BLACK" or a bare "B"
    // gives black.
    case 'B': return at(2) == 'U' ? RGB(0, 0, 255) : RGB(0, 0, 0);
    case 'C': return RGB(0, 255, 255);
    case 'G': return RGB(0, 255, 0);
    case 'M': return RGB(255, 0, 255);
    case 'W': return kWhite;
    case 'Y': return RGB(255, 255, 0);
    // Any field starting with 'R' whose second letter is not 'E' falls through to the RGB form
    // below.
    case 'R':
        if (at(1) == 'E') return RGB(255, 0, 0);
        break;  // the RGB form
    default:
        error = 1;
        return kWhite;
    }
    // The red part shares the colour's own field: in "RGB(12", AtoI reads from just after the '('.
    const size_t open = field.find('(');
    if (open == std::string::npos) {
        error = 1;
        return kWhite;
    }
    const int red = AtoI(std::string_view(field).substr(open + 1));
    const std::string greenField = GetDefinitionField(definition, index, error);
    if (error) return kWhite;
    ++index;
    const std::string blueField = GetDefinitionField(definition, index, error);
    if (error) return kWhite;
    ++index;
    // RGB keeps the low byte of each part: -1 gives 255, 300 gives 44.
    return RGB(red, AtoI(greenField), AtoI(blueField));
}

// On failure the parts read so far are dropped, but `index` stays advanced past them.
std::string MakeFontDescription(const DefinitionReader& definition, int& index, int& error) {
    std::string description;
    for (int part = 0; part < 6; ++part) {
        const std::string field = GetDefinitionField(definition, index, error);
        if (error) return {};
        ++index;
        if (part > 0) description += ',';
        description += field;
    }
    return description;
}

COLORREF ParseColourField(std::string_view definition, int& index, int& error) {
    return ParseColourField(DefinitionReader(definition), index, error);
}

std::string MakeFontDescription(std::string_view definition, int& index, int& error) {
    return MakeFontDescription(DefinitionReader(definition), index, error);
}

std::unique_ptr<CFont> CreateDefinitionFont(CDC* target, std::string_view description, int angle) {
    auto font = std::make_unique<CFont>();
    if (!CreateFontFromDescription(*font, description, angle, target)) return nullptr;
    return font;
}

std::unique_ptr<CFont> CreateDefinitionFont(CDC* target, std::string_view description) {
    return CreateDefinitionFont(target, description, 0);
}

} // namespace kw::plugin
