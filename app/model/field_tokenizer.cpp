/*
 * Marks and reads separated fields. MarkSeparators rewrites a line in place. GetField, FieldView,
 * FieldReader and LeadingFields then cut out the text between 0xFF marks, left-trimmed and
 * stripped of leading 0xFE quote marks. GetRemainingFields returns the tail unsplit, and
 * RestoreSeparators undoes the marking.
 */
#include "app/model/field_tokenizer.h"

namespace {

// Offset just past the n-th mark, or npos when the line has fewer.
size_t SkipFields(std::string_view marked, int n) {
    // Example: for a, mark, b, mark, c and n = 2, the marks lie at offsets 1 and 3, so 4 is
    // returned; n = 0 gives 0.
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        size_t mark = marked.find(kFieldMark, pos);
        if (mark == std::string_view::npos) return std::string_view::npos;
        pos = mark + 1;
    }
    return pos;
}

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsFieldSpace(s[i])) ++i;
    return s.substr(i);
}

std::string_view CleanField(std::string_view field) {
    // Only blanks before the quote mark are trimmed. Blanks inside the quotes survive, as does the
    // blank left by the closing quote.
    field = TrimLeft(field);
    while (!field.empty() && field.front() == kQuoteMark) field.remove_prefix(1);
    return field;
}

} // namespace

int MarkSeparators(std::string& line, char separator) {
    bool quoted = false;
    for (char& c : line) {
        if (c == '"') {
            // A quoted field therefore ends in a blank, and separators inside the quotes stay as
            // they are. An unclosed quote makes the rest of the line one field.
            c = quoted ? ' ' : kQuoteMark;
            quoted = !quoted;
        } else if (c == separator && !quoted) {
            c = kFieldMark;
        }
    }
    return static_cast<int>(line.size());
}

std::string_view FieldView(std::string_view marked, int n) {
    if (n < 0) return {};
    size_t start = SkipFields(marked, n);
    if (start == std::string_view::npos) return {};
    std::string_view field = marked.substr(start);
    // The last field has no mark after it, so the npos from find makes substr take the rest of the
    // line.
    return CleanField(field.substr(0, field.find(kFieldMark)));
}

std::string GetField(std::string_view marked, int n) { return std::string(FieldView(marked, n)); }

FieldReader::FieldReader(std::string_view marked, int first)
    : m_line(marked), m_pos(first < 0 ? std::string_view::npos : SkipFields(marked, first)) {}

std::string_view FieldReader::NextView() {
    if (m_pos == std::string_view::npos) return {};
    const size_t mark = m_line.find(kFieldMark, m_pos);
    const size_t end = mark == std::string_view::npos ? m_line.size() : mark;
    const std::string_view field = CleanField(m_line.substr(m_pos, end - m_pos));
    // Past the last field the position becomes npos, so every later call returns empty.
    m_pos = mark == std::string_view::npos ? std::string_view::npos : mark + 1;
    return field;
}

LeadingFields::LeadingFields(std::string_view marked) {
    size_t pos = 0;
    for (std::string_view& field : m_fields) {
        const size_t mark = marked.find(kFieldMark, pos);
        // When no mark follows, npos as the length takes the rest of the line. Slots past the
        // line's last field stay empty views.
        field = CleanField(marked.substr(pos, mark == std::string_view::npos ? mark : mark - pos));
        if (mark == std::string_view::npos) break;
        pos = mark + 1;
    }
}

std::string FieldReader::Next() { return std::string(NextView()); }

std::string GetRemainingFields(std::string_view marked, int n) {
    if (n < 0) return {};
    size_t start = SkipFields(marked, n);
    if (start == std::string_view::npos) return {};
    // Unlike GetField, leading quote marks are kept and later 0xFF marks stay in the text.
    return std::string(TrimLeft(marked.substr(start)));
}

int RestoreSeparators(std::string& line, char separator) {
    for (char& c : line)
        if (c == kFieldMark) c = separator;
    return static_cast<int>(line.size());
}
