/*
 * Builds the simulator's state from a line-oriented text in which each line is a keyword followed
 * by tokens separated by blanks or tabs. Empty lines and lines whose first token starts with '#'
 * are skipped. Defaults parses the built-in text, and Load reads a whole file and hands it to
 * Parse. Parse fills a local SimState and assigns it to *out only after every line has passed its
 * range checks, so a rejected line leaves *out untouched and the error names that line. Find is a
 * linear search by parameter number; Parse uses it to reject a duplicate param and to attach a
 * move line to an earlier param, so a move must follow its param.
 */
#include "tests/sim/sim_state.h"

#include "platform/core/numbers.h"

#include <fstream>
#include <sstream>

namespace kwsim {

extern const char* const kDefaultStateText;

namespace {

// Runs of blanks and tabs collapse, so "  a\tb " gives {"a", "b"}. The views point into line and
// live only as long as the text they came from.
std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool IsInteger(std::string_view t)
{
    // Accepts an optional sign and then digits, at most 19 characters in all. A sign on its own,
    // like an empty token, is rejected.
    std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i >= t.size() || t.size() > 19) return false;
    for (; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// The rest of the line after the first n tokens, trailing blanks removed.
std::string_view Rest(std::string_view line, int n)
{
    std::size_t i = 0;
    for (int k = 0; k < n; ++k) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    }
    // Exactly one separator is skipped and the remaining leading blanks are kept. For example,
    // "serial  AB 12 " with n = 1 gives " AB 12".
    if (i < line.size()) ++i;  // the one separator after the last token
    std::string_view rest = line.substr(std::min(i, line.size()));
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return rest;
}

// Converts each character to its digit value, so "010203" gives {0,1,0,2,0,3}. On a bad character
// some of *out may already be written.
bool Digits6(std::string_view t, std::array<std::uint8_t, 6>* out)
{
    if (t.size() != 6) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        (*out)[i] = std::uint8_t(t[i] - '0');
    }
    return true;
}

} // namespace

// Returns a pointer into parameters, which a later push_back can invalidate.
SimParameter* SimState::Find(std::uint16_t number)
{
    for (auto& p : parameters)
        if (p.number == number) return &p;
    return nullptr;
}

const SimParameter* SimState::Find(std::uint16_t number) const
{
    return const_cast<SimState*>(this)->Find(number);
}

std::string_view SimState::DefaultText() { return kDefaultStateText; }

SimState SimState::Defaults()
{
    SimState s;
    std::string error;
    // The built-in text is checked by the simulator's own tests.
    Parse(DefaultText(), &s, &error);
    return s;
}

bool SimState::Load(const std::string& path, SimState* out, std::string* error)
{
    // Binary mode leaves any CR in the text, and Parse strips it at the end of each line.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), out, error);
}

bool SimState::Parse(std::string_view text, SimState* out, std::string* error)
{
    SimState s;
    bool bootVersionGiven = false;
    int lineNo = 0;
    std::size_t pos = 0;
    // The loop runs while pos <= size, so a final line without a newline is still parsed; text
    // that ends in a newline yields one extra empty line, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto tok = Tokens(line);
        if (tok.empty() || tok[0][0] == '#') continue;

        auto bad = [&](const char* why) {
            if (error) *error = kw::FormatC("line %d: %s", lineNo, why);
            return false;
        };
        // The token count must match exactly, so a line with trailing extra numbers is rejected.
        auto ints = [&](std::size_t from, std::size_t count, std::int64_t* v) {
            if (tok.size() != from + count) return false;
            for (std::size_t i = 0; i < count; ++i) {
                if (!IsInteger(tok[from + i])) return false;
                v[i] = kw::AtoLL(tok[from + i]);
            }
            return true;
        };
        auto ranged = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; };
        // The range covers both signed and unsigned 32-bit values, from -2147483648 to 4294967295.
        constexpr std::int64_t kMin32 = -2147483648LL, kMax32 = 4294967295LL;

        const std::string_view key = tok[0];
        std::int64_t v[6] = {};
        if (key == "version" || key == "issue" || key == "checksum" || key == "hardware" || key == "bootvariant") {
            if (!ints(1, 1, v)) return bad("one number expected");
            // Upper bounds for each key; the lower bound is always 0, so bootvariant accepts only
            // 0 or 1.
            const std::int64_t hi = key == "version" ? 1023 : key == "issue" ? 127 : key == "checksum" ? 65535
                                  : key == "hardware" ? 255 : 1;
            if (!ranged(v[0], 0, hi)) return bad("number out of range");
            if (key == "version") s.version = int(v[0]);
            else if (key == "issue") s.issue = int(v[0]);
            else if (key == "checksum") s.checksum = int(v[0]);
            else if (key == "hardware") s.hardwareId = int(v[0]);
            else s.bootVariant = v[0] != 0;
        } else if (key == "serial" || key == "contract") {
            // The value is the rest of the line, cut to 16 characters. It may be empty, and that
            // is not an error.
            std::string value(Rest(line, 1).substr(0, 16));
            (key == "serial" ? s.serial : s.contract) = value;
        } else if (key == "bootversion") {
            // Any four non-blank characters are accepted. The flag stops the version-derived
            // default at the end from overwriting them.
            if (tok.size() != 2 || tok[1].size() != 4) return bad("four characters expected");
            s.bootVersion = std::string(tok[1]);
            bootVersionGiven = true;
        } else if (key == "password") {
            if (tok.size() < 2 || !IsInteger(tok[1])) return bad("level expected");
            const int level = kw::AtoI(tok[1]);
            if (level < 1 || level > 5) return bad("level 1..5 expected");
            // Levels 1..5 map to slots 0..4, and a later line for the same level replaces the
            // earlier one.
            s.passwords[std::size_t(level - 1)] = std::string(Rest(line, 2).substr(0, 20));
        } else if (key == "tasks") {
            if (tok.size() - 1 > 255) return bad("at most 255 tasks");
            // Each tasks line replaces the whole list, and a bare "tasks" line empties it.
            s.taskLevels.clear();
            for (std::size_t i = 1; i < tok.size(); ++i) {
                if (!IsInteger(tok[i]) || !ranged(kw::AtoLL(tok[i]), 0, 255)) return bad("task level 0..255 expected");
                s.taskLevels.push_back(std::uint8_t(kw::AtoI(tok[i])));
            }
        } else if (key == "param") {
            if (!ints(1, 6, v)) return bad("param NUMBER CURRENT PRESET LOW HIGH LEVEL expected");
            if (!ranged(v[0], 0, 65535) || !ranged(v[5], 0, 255)) return bad("number or level out of range");
            for (int i = 1; i <= 4; ++i)
                if (!ranged(v[i], kMin32, kMax32)) return bad("value beyond 32 bits");
            if (s.Find(std::uint16_t(v[0]))) return bad("parameter listed twice");
            SimParameter p;
            p.number = std::uint16_t(v[0]);
            p.current = v[1];
            p.preset = v[2];
            p.low = v[3];
            p.high = v[4];
            p.level = std::uint8_t(v[5]);
            s.parameters.push_back(p);
        } else if (key == "move") {
            if (!ints(1, 4, v)) return bad("move NUMBER MIN MAX PERIOD_MS expected");
            SimParameter* p = ranged(v[0], 0, 65535) ? s.Find(std::uint16_t(v[0])) : nullptr;
            if (!p) return bad("move names no listed parameter");
            // MIN must not exceed MAX, and the period must be between 1 ms and 86400000 ms.
            if (!ranged(v[1], kMin32, kMax32) || !ranged(v[2], v[1], kMax32) || !ranged(v[3], 1, 86400000))
                return bad("move range or period out of range");
            p->moving = true;
            p->moveMin = v[1];
            p->moveMax = v[2];
            p->periodMs = int(v[3]);
        } else if (key == "alarm") {
            SimAlarm a;
            // Tokens 3 and 4 are left to Digits6 below, which requires exactly six digits in each.
            if (tok.size() != 7 || !IsInteger(tok[1]) || !IsInteger(tok[2]) || !IsInteger(tok[5]) || !IsInteger(tok[6]))
                return bad("alarm NUMBER STATE DDMMYY HHMMSS TENTHS HUNDREDTHS expected");
            const auto number = kw::AtoLL(tok[1]), state = kw::AtoLL(tok[2]);
            const auto tenths = kw::AtoLL(tok[5]), hundredths = kw::AtoLL(tok[6]);
            if (!ranged(number, 0, 65535) || !ranged(state, 0, 255) || !ranged(tenths, 0, 9) || !ranged(hundredths, 0, 9))
                return bad("alarm value out of range");
            if (!Digits6(tok[3], &a.date) || !Digits6(tok[4], &a.time)) return bad("six digits expected");
            a.number = std::uint16_t(number);
            a.state = std::uint8_t(state);
            a.tenths = std::uint8_t(tenths);
            a.hundredths = std::uint8_t(hundredths);
            s.alarms.push_back(a);
        } else {
            return bad("unknown keyword");
        }
    }
    // Without its own line the load reports the software version it already has.
    if (!bootVersionGiven) s.bootVersion = kw::FormatC("%04d", s.version);
    *out = std::move(s);
    return true;
}

} // namespace kwsim
