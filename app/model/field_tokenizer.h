// Field tokenizer for contract lines (and BOOTINFO.TXT). A line is marked in place:
// separators outside double quotes become 0xFF, an opening quote 0xFE and a closing
// quote a blank. Fields are then read by index. A literal 0xFF or 0xFE byte in a file
// is taken for a marker; no contract text uses them.
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr char kFieldMark = '\xFF';
inline constexpr char kQuoteMark = '\xFE';

// Marks `line` in place with `separator`; returns its length.
int MarkSeparators(std::string& line, char separator);

// Field n of a marked line, left-trimmed, with the 0xFE bytes at its start removed.
// Empty when the line holds fewer than n separators.
std::string GetField(std::string_view marked, int n);

// The same field as a view into `marked`, for callers that only compare or convert it.
std::string_view FieldView(std::string_view marked, int n);

// Everything from field n on (later 0xFF bytes included), left-trimmed only.
std::string GetRemainingFields(std::string_view marked, int n);

// Reads the fields of a marked line in order, walking the line once: the k-th
// call of Next() gives what GetField(marked, first + k) gives. Loops over many
// fields use it, since GetField walks from the start of the line every time.
class FieldReader {
public:
    explicit FieldReader(std::string_view marked, int first = 0);
    // The next field; empty once the line holds no more separators.
    std::string Next();
    // The same as a view into the line.
    std::string_view NextView();

private:
    std::string_view m_line;
    size_t m_pos = 0;   // start of the next field, npos past the last one
};

// The first fields of a marked line, each as FieldView gives it, found in one walk
// of the line: a parameter line reads its first nine fields, and FieldView walks
// from the start for every one of them.
class LeadingFields {
public:
    static constexpr int kCount = 9;
    explicit LeadingFields(std::string_view marked);
    // Field n (0 <= n < kCount); empty past the line's last field.
    std::string_view operator[](int n) const { return m_fields[static_cast<size_t>(n)]; }

private:
    std::array<std::string_view, kCount> m_fields{};
};

// Turns every 0xFF back into `separator`; returns the length.
int RestoreSeparators(std::string& line, char separator);

// Blank, tab, line feed, vertical tab, form feed or carriage return.
inline bool IsFieldSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
